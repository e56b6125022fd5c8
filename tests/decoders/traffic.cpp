/*
 * Generates made-up I2C, UART and SPI sample streams together with the frames a decoder should
 * report in them, plus random noise for the decoders to reject. Each generator drives a Trace: it
 * sets channel levels, holds them for some samples, and reads now() to stamp frame starts, ends
 * and part boundaries as sample indexes. Every random choice comes from the caller's mt19937, so a
 * fixed seed gives the same traffic. At the end the trace's words are moved into the returned
 * Traffic next to the expected frames.
 */
#include "traffic.h"

namespace nxtest {

using namespace nx::decode;

namespace {

// Both bounds are inclusive, so uniform(rng, 1, 5) can return 5; a new distribution is built on
// each call.
int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Zero-length frame for START, repeated START and STOP: start, end and all three parts sit on the
// same sample, and value and flags keep the Frame defaults.
Frame condition(FrameKind k, std::uint32_t at)
{
    Frame f;
    f.kind = k;
    f.start = f.end = at;
    f.parts = {at, at, at};
    return f;
}

} // namespace

Traffic i2cTraffic(std::mt19937& rng, const I2cSettings& s, int transactions)
{
    Trace t;
    Traffic out;
    // Quarter-bit length in samples: each bit below is q low with the old SDA, q low with the new
    // bit, then 2q high, so 4q samples per bit.
    const std::uint32_t q = static_cast<std::uint32_t>(uniform(rng, 1, 5));
    // Last driven SDA level, so that SCL can fall while SDA is left as it was; data then changes
    // only while SCL is low.
    bool sda = true;
    auto level = [&](bool scl, bool d, std::uint32_t n) {
        t.set(s.scl, scl);
        t.set(s.sda, d);
        sda = d;
        t.hold(n);
    };
    // Bus idle, both lines high, before the first START.
    level(true, true, static_cast<std::uint32_t>(uniform(rng, 2, 40)));
    Frame* open = nullptr; // the byte whose clock pulse is still high
    // Ends the pending byte one sample before `at`, the sample where SCL falls, so the frame's
    // last sample is the last high sample of its ACK clock pulse.
    auto closeOpen = [&](std::uint32_t at) {
        if (open) {
            open->end = at - 1;
            open = nullptr;
        }
    };
    // Sends eight bits MSB first, then the ACK bit, with `nack` true leaving SDA high. Frame start
    // is the SCL rise of the first bit, parity the rise of bit 7 (the R/W bit of an address), and
    // stop the rise of the ACK bit.
    auto byte = [&](std::uint32_t value8, bool address, bool nack) {
        Frame f;
        f.kind = address ? FrameKind::Address : FrameKind::Data;
        for (int b = 0; b < 9; ++b) {
            const bool bit = b < 8 ? ((value8 >> (7 - b)) & 1) != 0 : nack;
            level(false, sda, q);
            // The previous byte's ACK pulse stays high until this byte's first falling edge, so it
            // can only be closed here.
            if (b == 0) closeOpen(t.now() - q);
            level(false, bit, q);
            const std::uint32_t rise = t.now();
            level(true, bit, 2 * q);
            if (b == 0) f.start = rise;
            if (b == 7) f.parts.parity = rise;
            if (b == 8) f.parts.stop = rise;
        }
        f.parts.data = f.start;
        // A data byte has no R/W bit, so its parity part equals its stop part.
        if (!address) f.parts.parity = f.parts.stop;
        // An address keeps the upper seven bits, and bit 0 picks the direction: 0xA5 gives value
        // 0x52 with kRead.
        f.value = address ? value8 >> 1 : value8;
        f.flags = (address ? ((value8 & 1) ? kRead : kWrite) : 0) | (nack ? kNack : kAck);
        out.expected.push_back(f);
        open = &out.expected.back();
    };
    // A transaction adds at most 13 frames (START, STOP, one repeated START, two groups of an
    // address and up to four data bytes), so 16 per transaction keeps every push within the
    // reserved room and `open` keeps pointing at a live frame.
    out.expected.reserve(static_cast<std::size_t>(transactions) * 16);
    for (int k = 0; k < transactions; ++k) {
        // START
        level(true, false, q);
        // START is SDA falling while SCL is high; it is stamped at the first sample of that low
        // SDA.
        out.expected.push_back(condition(FrameKind::Start, t.now() - q));
        level(false, false, q);
        // One or two address groups; the second is preceded by a repeated START.
        const int parts = uniform(rng, 1, 2);
        for (int p = 0; p < parts; ++p) {
            if (p > 0) {
                // Repeated START: close the pending byte on SCL's fall, raise SDA while SCL is
                // low, raise SCL, then drop SDA while SCL is high, stamping the drop.
                level(false, sda, q);
                closeOpen(t.now() - q);
                level(false, true, q);
                level(true, true, q);
                level(true, false, q);
                out.expected.push_back(condition(FrameKind::RepeatedStart, t.now() - q));
                level(false, false, q);
            }
            // Addresses are NACKed when the draw from 0..5 is 0, data bytes when the draw from
            // 0..3 is 0; each group has 0 to 4 data bytes.
            byte(static_cast<std::uint32_t>(uniform(rng, 0, 255)), true, uniform(rng, 0, 5) == 0);
            for (int d = uniform(rng, 0, 4); d > 0; --d) {
                byte(static_cast<std::uint32_t>(uniform(rng, 0, 255)), false, uniform(rng, 0, 3) == 0);
            }
        }
        // STOP
        level(false, sda, q);
        // STOP: close the last byte, pull SDA low under a low SCL, raise SCL, then raise SDA while
        // SCL is high; stopAt is the first sample of high SDA.
        closeOpen(t.now() - q);
        level(false, false, q);
        level(true, false, q);
        const std::uint32_t stopAt = t.now();
        level(true, true, static_cast<std::uint32_t>(uniform(rng, 1, 30)));
        out.expected.push_back(condition(FrameKind::Stop, stopAt));
    }
    out.words = std::move(t.words);
    return out;
}

Traffic uartTraffic(std::mt19937& rng, const UartSettings& s, int words)
{
    Trace t;
    Traffic out;
    // Bits per word: start, data, optional parity and stop; 8 data bits with parity and one stop
    // bit give 11.
    const int parityBits = s.parity == Parity::None ? 0 : 1;
    const int total = 1 + s.dataBits + parityBits + s.stopBits;
    std::vector<bool> bits;
    // Idle is high, or low when the line is inverted.
    t.set(s.channel, !s.inverted);
    t.hold(static_cast<std::uint32_t>(uniform(rng, 1, 50)));
    for (int k = 0; k < words; ++k) {
        const std::uint32_t value = static_cast<std::uint32_t>(uniform(rng, 0, (1 << s.dataBits) - 1));
        // The start bit is a logical 0.
        bits.assign(1, false);
        int ones = 0;
        for (int b = 0; b < s.dataBits; ++b) {
            const int pos = s.msbFirst ? s.dataBits - 1 - b : b;
            const bool v = ((value >> pos) & 1) != 0;
            ones += v;
            bits.push_back(v);
        }
        // Parity is corrupted in one word in eight when parity is on, and the stop bit in one in
        // ten.
        const bool badParity = parityBits && uniform(rng, 0, 7) == 0;
        const bool badStop = uniform(rng, 0, 9) == 0;
        if (parityBits) {
            // Odd sets p so the total count of ones is odd: ones = 3 gives p = 0, while Even gives
            // p = 1. Mark gives 1 and any other setting gives 0.
            bool p = s.parity == Parity::Odd    ? ones % 2 == 0
                     : s.parity == Parity::Even ? ones % 2 == 1
                                                : s.parity == Parity::Mark;
            bits.push_back(badParity ? !p : p);
        }
        // A framing error drives only the last stop bit low.
        for (int b = 0; b < s.stopBits; ++b) bits.push_back(!(badStop && b == s.stopBits - 1));
        const std::uint32_t s0 = t.now();
        // Sample i carries bit (i - s0) / samplesPerBit: with 16 samples per bit, samples 0..15
        // hold the start bit.
        for (std::uint32_t i = s0; i < s0 + static_cast<std::uint32_t>(total * s.samplesPerBit); ++i) {
            const int b = static_cast<int>((i - s0) / s.samplesPerBit);
            t.set(s.channel, bits[static_cast<std::size_t>(b)] != s.inverted);
            t.hold(1);
        }
        Frame f;
        f.start = s0;
        // The frame ends on the last sample of the last stop bit.
        f.end = t.now() - 1;
        f.value = value;
        auto boundary = [&](int b) { return s0 + static_cast<std::uint32_t>(b * s.samplesPerBit); };
        // Data begins after the start bit, parity after the data bits, and stop after the parity
        // bit; without parity the last two are equal.
        f.parts = {boundary(1), boundary(1 + s.dataBits), boundary(1 + s.dataBits + parityBits)};
        f.flags = (badParity ? kParityError : 0) | (badStop ? kFramingError : 0);
        out.expected.push_back(f);
        // Back to rest: after a low stop bit the line must rest a while.
        t.set(s.channel, !s.inverted);
        // After a bad stop the gap draws from 1 and adds one more sample, so at least two idle
        // samples follow and the next start bit begins with a fresh falling edge.
        t.hold(static_cast<std::uint32_t>(uniform(rng, badStop ? 1 : 0, 3 * static_cast<int>(s.samplesPerBit))) +
               (badStop ? 1 : 0));
    }
    // Two idle samples at the end, after the last stop bit.
    t.hold(2);
    out.words = std::move(t.words);
    return out;
}

Traffic spiTraffic(std::mt19937& rng, const SpiSettings& s, int transfers)
{
    Trace t;
    Traffic out;
    // Bit 1 of the mode is CPOL and bit 0 is CPHA: mode 3 sets both.
    const bool cpol = (s.mode >> 1) & 1, cpha = s.mode & 1;
    // A channel outside 0..31 has no bit in the 32-bit trace word, so chip select is then left
    // undriven and no word is cut.
    const bool hasCs = s.chipSelect >= 0 && s.chipSelect < 32;
    const std::uint32_t h = static_cast<std::uint32_t>(uniform(rng, 1, 4));
    auto cs = [&](bool active) {
        if (hasCs) t.set(s.chipSelect, active == s.csActiveHigh);
    };
    t.set(s.clock, cpol);
    cs(false);
    t.hold(static_cast<std::uint32_t>(uniform(rng, 1, 10)));
    for (int k = 0; k < transfers; ++k) {
        cs(true);
        t.hold(h);
        const int words = uniform(rng, 1, 3);
        // With chip select, one transfer in five has its last word cut to 1..frameBits-1 bits.
        const bool cut = hasCs && uniform(rng, 0, 4) == 0;
        for (int wd = 0; wd < words; ++wd) {
            const int bits = (cut && wd == words - 1) ? uniform(rng, 1, s.frameBits - 1) : s.frameBits;
            const std::uint64_t value = std::uniform_int_distribution<std::uint64_t>(
                0, (std::uint64_t{1} << s.frameBits) - 1)(rng);
            Frame f;
            std::uint64_t got = 0;
            for (int b = 0; b < bits; ++b) {
                const int pos = s.msbFirst ? s.frameBits - 1 - b : b;
                const bool v = ((value >> pos) & 1) != 0;
                // Leading edge, then trailing edge; data set up half a clock before the sampling edge.
                t.set(s.data, v);
                // CPHA 0 samples on the edge that leaves idle, after data has been set up for a
                // half period; CPHA 1 leaves idle at once and samples on the return to idle.
                if (!cpha) {
                    t.hold(h);
                    t.set(s.clock, !cpol); // sampling edge
                    // A frame runs from the first to the last sampling edge.
                    if (b == 0) f.start = t.now();
                    f.end = t.now();
                    t.hold(h);
                    t.set(s.clock, cpol);
                } else {
                    t.set(s.clock, !cpol);
                    t.hold(h);
                    t.set(s.clock, cpol); // sampling edge
                    if (b == 0) f.start = t.now();
                    f.end = t.now();
                    t.hold(h);
                }
                // got holds only the bits sent: MSB first with frameBits 8, value 0xB4 cut to
                // three bits sends 1, 0, 1 and got becomes 5.
                got = s.msbFirst ? (got << 1) | v : got | (std::uint64_t{v} << b);
            }
            f.value = static_cast<std::uint32_t>(got);
            // A cut word ends with chip select going inactive half a period later; the frame ends
            // one sample before that and is flagged incomplete.
            if (bits < s.frameBits) {
                t.hold(h);
                cs(false);
                f.end = t.now() - 1;
                f.flags = kIncomplete;
            }
            // SPI has no parity or stop, so both parts sit just after the frame's end.
            f.parts = {f.start, f.end + 1, f.end + 1};
            out.expected.push_back(f);
        }
        t.hold(h);
        cs(false);
        t.hold(static_cast<std::uint32_t>(uniform(rng, 1, 12)));
    }
    out.words = std::move(t.words);
    return out;
}

// Repeats one word for a random run of 1..maxRun samples, then flips the bits set in two ANDed
// draws, about a quarter of the channels each time; the resize trims the last run's overshoot.
std::vector<std::uint32_t> noise(std::mt19937& rng, std::size_t count, int maxRun)
{
    std::vector<std::uint32_t> w;
    w.reserve(count);
    std::uint32_t word = rng();
    while (w.size() < count) {
        const int run = uniform(rng, 1, maxRun);
        w.insert(w.end(), static_cast<std::size_t>(run), word);
        word ^= rng() & rng(); // a few channels change
    }
    w.resize(count);
    return w;
}

} // namespace nxtest
