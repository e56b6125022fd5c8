/*
 * Decodes I2C, UART and SPI from 32-bit sample words that hold one bit per channel, walking every
 * sample in order. Each decoder keeps its state in local variables that its lambdas capture. Each
 * returns nothing for unusable settings or an empty capture. Otherwise it emits frames that carry
 * start and end sample indices and three part boundaries, and at the end of input it closes any
 * word taken only in part as incomplete. I2C and SPI find edges by comparing each sample with the
 * one before it. UART reads each bit at its middle, counted from the falling edge of the start
 * bit.
 */
#include "reference.h"

namespace nx::decode::reference {

namespace {

bool bitOf(std::uint32_t w, int c) { return ((w >> c) & 1u) != 0; }

// A zero-length frame for a bus condition, with its start, end and every part boundary on the same
// sample.
Frame condition(FrameKind k, std::uint32_t at)
{
    Frame f;
    f.kind = k;
    f.start = f.end = at;
    f.parts = {at, at, at};
    return f;
}

} // namespace

Frames i2c(Samples w, const I2cSettings& s)
{
    Frames out;
    if (!usable(s) || w.empty()) {
        return out;
    }
    // busy is true between START and STOP, and address marks that the next byte is the address
    // byte. pending holds a bit seen on rising SCL that is not taken until SCL falls, so a START
    // or STOP during the high phase can drop it.
    bool busy = false, address = false, nack = false, pending = false, pendingSda = false;
    std::uint32_t pendingAt = 0;
    int bits = 0;
    std::uint32_t byte = 0, first = 0, rw = 0, ack = 0;
    // Records the sample of the first bit, of the eighth bit (R/W) and of the ninth bit (ACK).
    // Bits 0..7 shift into byte MSB first, and a high ninth bit means NACK.
    auto commit = [&] {
        if (!pending) return;
        pending = false;
        if (bits == 0) first = pendingAt;
        if (bits == 7) rw = pendingAt;
        if (bits == 8) ack = pendingAt;
        if (bits < 8) byte = byte << 1 | (pendingSda ? 1 : 0);
        else nack = pendingSda;
        ++bits;
    };
    // For an address byte the value is byte>>1 and bit 0 gives read or write: 0xA1 gives 0x50 with
    // kRead. With fewer than 8 bits the raw partial byte is kept. Any byte without its ninth bit
    // is flagged incomplete. address is cleared so that later bytes become data.
    auto close = [&](std::uint32_t at) {
        if (bits == 0) {
            return;
        }
        Frame f;
        f.kind = address ? FrameKind::Address : FrameKind::Data;
        f.start = first;
        // The guard keeps end from going below first.
        f.end = at > first ? at - 1 : first;
        f.parts = {first, f.end + 1, f.end + 1};
        if (bits >= 8) {
            f.value = address ? byte >> 1 : byte;
            if (address) {
                f.flags |= (byte & 1) ? kRead : kWrite;
                f.parts.parity = rw;
            } else if (bits == 9) {
                f.parts.parity = ack;
            }
            if (bits == 9) {
                f.parts.stop = ack;
            }
        } else {
            f.value = byte;
        }
        f.flags |= bits == 9 ? (nack ? kNack : kAck) : kIncomplete;
        out.push_back(f);
        bits = 0;
        byte = 0;
        address = false;
    };
    for (std::uint32_t i = 1; i < w.size(); ++i) {
        const bool scl0 = bitOf(w[i - 1], s.scl), scl1 = bitOf(w[i], s.scl);
        const bool sda0 = bitOf(w[i - 1], s.sda), sda1 = bitOf(w[i], s.sda);
        // SDA falls while SCL stays high, which is a START, or a RepeatedStart when busy. The
        // pending bit is dropped and any partial byte is closed before the condition frame.
        if (scl0 && scl1 && sda0 && !sda1) {
            pending = false;
            close(i);
            out.push_back(condition(busy ? FrameKind::RepeatedStart : FrameKind::Start, i));
            busy = true;
            address = true;
        } else if (scl0 && scl1 && !sda0 && sda1) {
            if (busy) {
                pending = false;
                close(i);
                out.push_back(condition(FrameKind::Stop, i));
                busy = false;
            }
        } else if (!scl0 && scl1) {
            // bits < 9 caps a byte at nine bits until it is closed.
            if (busy && bits < 9) {
                pending = true;
                pendingAt = i;
                pendingSda = sda1;
            }
        } else if (scl0 && !scl1) {
            commit();
            // The frame ends as SCL falls after the ACK bit, so its end is the sample before that
            // edge.
            if (bits == 9) close(i);
        }
    }
    // At the end of the capture, a bit seen on rising SCL is still taken, and any leftover byte is
    // closed at w.size().
    commit();
    close(static_cast<std::uint32_t>(w.size()));
    return out;
}

Frames uart(Samples w, const UartSettings& s)
{
    Frames out;
    if (!usable(s) || w.empty()) {
        return out;
    }
    const int parityBits = s.parity == Parity::None ? 0 : 1;
    // This is the bit count per word: 8 data bits, a parity bit and 1 stop bit give 11.
    const int total = 1 + s.dataBits + parityBits + s.stopBits;
    const auto n = static_cast<std::uint64_t>(w.size());
    auto high = [&](std::uint64_t i) { return bitOf(w[i], s.channel) != s.inverted; };
    // WaitRest waits for the line at rest (high after inversion). Rest waits for a fall, which
    // marks the start bit at s0. InWord reads bits.
    enum { WaitRest, Rest, InWord } state = WaitRest;
    std::uint64_t s0 = 0;
    int k = 0; // next bit to take
    std::vector<bool> got;
    // This gives the sample at the middle of a bit. With s0=100 and 8.5 samples per bit, bit 2 is
    // at 100+(int)21.25 = 121.
    auto at = [&](int bit) { return s0 + static_cast<std::uint64_t>((bit + 0.5) * s.samplesPerBit); };
    auto boundary = [&](int bit) {
        const std::uint64_t b = s0 + static_cast<std::uint64_t>(bit * s.samplesPerBit);
        return static_cast<std::uint32_t>(b < n ? b : n);
    };
    // got[0] is the start bit, so data bit b is got[1+b]. LSB-first places it at bit b, and
    // MSB-first shifts it in.
    auto word = [&](int count) {
        std::uint32_t v = 0;
        for (int b = 0; b < count; ++b) {
            v = s.msbFirst ? (v << 1) | (got[1 + b] ? 1 : 0) : v | ((got[1 + b] ? 1u : 0u) << b);
        }
        return v;
    };
    for (std::uint64_t i = 0; i < n; ++i) {
        if (state == WaitRest) {
            if (high(i)) state = Rest;
            continue;
        }
        if (state == Rest) {
            if (!high(i)) {
                state = InWord;
                s0 = i;
                k = 0;
                got.clear();
            }
            continue;
        }
        if (i != at(k)) {
            continue;
        }
        got.push_back(high(i));
        // A start bit read high at its middle is a glitch, and this sample is taken as rest.
        if (k == 0 && got[0]) {
            state = Rest; // glitch; this sample is at rest
            continue;
        }
        if (++k < total) {
            continue;
        }
        Frame f;
        f.start = static_cast<std::uint32_t>(s0);
        // For 11 bits at 8.5 samples each, 93.5 truncates to 93, so end is s0+92.
        const std::uint64_t end = s0 + static_cast<std::uint64_t>(total * s.samplesPerBit) - 1;
        f.parts = {boundary(1), boundary(1 + s.dataBits), boundary(1 + s.dataBits + parityBits)};
        // A word that runs past the capture leaves the state at InWord, and the block after the
        // loop reports it.
        if (end >= n) {
            break; // handled as a cut word below
        }
        f.end = static_cast<std::uint32_t>(end);
        f.value = word(s.dataBits);
        int ones = 0;
        for (int b = 0; b < s.dataBits; ++b) ones += got[1 + b] ? 1 : 0;
        if (parityBits) {
            const bool p = got[1 + s.dataBits];
            // Odd and Even count the ones in the data bits plus the parity bit. Mark needs the bit
            // high, and any other non-None value needs it low.
            const bool ok = s.parity == Parity::Odd    ? (ones + p) % 2 == 1
                            : s.parity == Parity::Even ? (ones + p) % 2 == 0
                            : s.parity == Parity::Mark ? p
                                                       : !p;
            if (!ok) f.flags |= kParityError;
        }
        // Every stop bit has to be high, or the frame gets a framing error.
        for (int b = 1 + s.dataBits + parityBits; b < total; ++b) {
            if (!got[b]) f.flags |= kFramingError;
        }
        out.push_back(f);
        state = WaitRest;
        // The sample just read is the middle of the last stop bit. If it is high, the next fall
        // can start a word at once.
        if (high(i)) state = Rest;
    }
    if (state == InWord) {
        Frame f;
        f.start = static_cast<std::uint32_t>(s0);
        f.end = static_cast<std::uint32_t>(n - 1);
        f.parts = {boundary(1), boundary(1 + s.dataBits), boundary(1 + s.dataBits + parityBits)};
        // got also holds the start bit, and parity and stop bits are not part of the value, so the
        // count is got.size()-1 capped at dataBits.
        const int dataGot = std::min<int>(static_cast<int>(got.size()) - 1, s.dataBits);
        f.value = dataGot > 0 ? word(dataGot) : 0;
        f.flags = kIncomplete;
        out.push_back(f);
    }
    return out;
}

Frames spi(Samples w, const SpiSettings& s)
{
    Frames out;
    if (!usable(s) || w.empty()) {
        return out;
    }
    // Without a usable chip select, every sample counts as active.
    const bool hasCs = s.chipSelect >= 0 && s.chipSelect < 32 && s.chipSelect != s.clock;
    auto active = [&](std::uint32_t x) { return !hasCs || bitOf(x, s.chipSelect) == s.csActiveHigh; };
    // Modes 0 and 3 take data on the rising clock edge, and modes 1 and 2 on the falling edge.
    const bool onRising = (s.mode == 0 || s.mode == 3);
    int got = 0;
    std::uint64_t value = 0;
    std::uint32_t first = 0;
    auto emit = [&](std::uint32_t end, std::uint16_t flags) {
        Frame f;
        f.start = first;
        f.end = end;
        f.value = static_cast<std::uint32_t>(value);
        f.flags = flags;
        f.parts = {first, end + 1, end + 1};
        out.push_back(f);
        got = 0;
        value = 0;
    };
    for (std::uint32_t i = 1; i < w.size(); ++i) {
        const bool a0 = active(w[i - 1]), a1 = active(w[i]);
        // When chip select goes inactive mid-frame, the partial frame ends on the last active
        // sample.
        if (a0 && !a1 && got) emit(i - 1 >= first ? i - 1 : first, kIncomplete);
        // A new chip select assertion throws away whatever was gathered before it.
        if (!a0 && a1) got = 0, value = 0;
        const bool c0 = bitOf(w[i - 1], s.clock), c1 = bitOf(w[i], s.clock);
        if (c0 != c1 && a1 && c1 == onRising) {
            if (got == 0) first = i;
            const bool b = bitOf(w[i], s.data);
            // The value is held in 64 bits, and emit keeps its low 32 bits.
            value = s.msbFirst ? (value << 1) | (b ? 1 : 0) : value | (std::uint64_t{b} << got);
            if (++got == s.frameBits) emit(i, 0);
        }
    }
    if (got) {
        const auto n = static_cast<std::uint32_t>(w.size());
        emit(n - 1 >= first ? n - 1 : first, kIncomplete);
    }
    return out;
}

} // namespace nx::decode::reference
