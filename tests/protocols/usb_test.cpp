// USB low and full speed against packets built here from the standard:
// NRZI, a stuffed 0 after six 1s, SYNC, PID and its complement, CRC5 and
// CRC16 computed from their polynomials, SE0 end of packet and bus reset.
#include "encoders.h"

#include <nx/protocols/registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using nxtest::Wave;

// Bit positions of D+ and D- within each sample word; the host sets them through Wave and
// PlainUsb::state reads them back.
constexpr int kDp = 0, kDm = 2;

// The CRCs as the standard draws them: a shift register fed with the bits
// in the order sent, MSB of the register out first. Returned as the value a
// receiver assembles LSB first from the bits on the wire.
unsigned reflect(unsigned v, int n)
{
    // Reverses the low n bits, moving bit k to bit n-1-k, so reflect(0b00011, 5) is 0b11000.
    unsigned r = 0;
    for (int k = 0; k < n; ++k)
        if ((v >> k) & 1u)
            r |= 1u << (n - 1 - k);
    return r;
}

unsigned crcOf(const std::vector<bool>& bits, int width, unsigned poly)
{
    // The register starts all ones; `all` masks it to width bits, and `top` is the bit shifted out
    // next.
    const unsigned top = 1u << (width - 1), all = (1u << width) - 1;
    unsigned reg = all;
    for (bool b : bits) {
        // Feedback is the outgoing register bit XOR the incoming data bit; when it is set, the
        // polynomial is XORed in after the shift.
        const bool feedback = ((reg & top) != 0) != b;
        reg = (reg << 1) & all;
        if (feedback)
            reg ^= poly;
    }
    // The final register is inverted and bit-reversed, giving the value whose LSB-first bits are
    // what the sender transmits after the data.
    return reflect(~reg & all, width);
}

std::vector<bool> lsbFirst(std::uint64_t v, int n)
{
    // Element k is bit k of v, so lsbFirst(0x80, 8) is seven 0s then a 1, the SYNC pattern.
    std::vector<bool> out;
    for (int k = 0; k < n; ++k)
        out.push_back(((v >> k) & 1u) != 0);
    return out;
}

struct UsbHost {
    // The wave's sample period is one bit time divided by samplesPerBit; the bus starts idle in J
    // for 20 bit times.
    UsbHost(bool full, int samplesPerBit)
        : full(full), wave(1.0 / ((full ? 12e6 : 1.5e6) * samplesPerBit)), bit(1.0 / (full ? 12e6 : 1.5e6))
    {
        line(true);
        wave.wait(bit * 20);
    }
    void line(bool j)
    {
        // J drives D+ high at full speed and D- high at low speed, and K is the reverse; `level`
        // remembers the state so NRZI can toggle it.
        level = j;
        wave.set(kDp, j == full);
        wave.set(kDm, j != full);
    }
    // SYNC, the packet's bits (NRZI, stuffed), EOP; `stuffing` false leaves
    // the stuffed bits out.
    std::uint32_t packet(const std::vector<bool>& bits, bool stuffing = true)
    {
        // The run of 1s is counted from SYNC's final 1 onward, so it carries into the PID.
        std::vector<bool> all = lsbFirst(0x80, 8);
        all.insert(all.end(), bits.begin(), bits.end());
        // The returned sample is where SYNC's first bit begins; the test compares it with the
        // first row's start.
        const std::uint32_t start = wave.now();
        int ones = 0;
        for (bool b : all) {
            send(b);
            ones = b ? ones + 1 : 0;
            // After six 1s in a row a 0 is inserted, which toggles the line; with stuffing off,
            // longer runs of 1s go out unbroken.
            if (ones == 6 && stuffing) {
                send(false);
                ones = 0;
            }
        }
        // End of packet: both lines low (SE0) for two bit times, then J for eight.
        wave.set(kDp, false);
        wave.set(kDm, false);
        wave.wait(bit * 2);
        line(true);
        wave.wait(bit * 8);
        return start;
    }
    void send(bool one)
    {
        // NRZI: a 0 toggles between J and K and a 1 keeps the line; either way the state lasts one
        // bit time.
        if (!one)
            line(!level);
        wave.wait(bit);
    }
    void reset(double seconds)
    {
        // Holds SE0 for the given seconds and then returns to J; PlainUsb reports an SE0 of at
        // least 2.5 microseconds as a reset.
        wave.set(kDp, false);
        wave.set(kDm, false);
        wave.wait(seconds);
        line(true);
        wave.wait(bit * 8);
    }

    bool full;
    Wave wave;
    double bit;
    bool level = true;
};

std::vector<bool> token(unsigned pid, unsigned addr, unsigned ep, bool badCrc = false)
{
    // The 11 token fields are the address (7 bits) then the endpoint (4 bits), both LSB first, and
    // CRC5 covers exactly these bits.
    std::vector<bool> fields = lsbFirst(addr, 7);
    const std::vector<bool> e = lsbFirst(ep, 4);
    fields.insert(fields.end(), e.begin(), e.end());
    // badCrc flips the CRC's lowest bit, the first CRC bit sent.
    const unsigned crc = crcOf(fields, 5, 0x05) ^ (badCrc ? 1u : 0u);
    // The PID byte holds the PID in its low nibble and its complement in the high one, so SETUP
    // 0xD becomes 0x2D.
    std::vector<bool> out = lsbFirst(pid | ((~pid & 15u) << 4), 8);
    out.insert(out.end(), fields.begin(), fields.end());
    const std::vector<bool> c = lsbFirst(crc, 5);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

std::vector<bool> sof(unsigned frame)
{
    std::vector<bool> fields = lsbFirst(frame, 11);
    // 0xA5 is PID 5 (SOF) with complement 0xA; an 11-bit frame number takes the place of address
    // and endpoint under the same CRC5.
    std::vector<bool> out = lsbFirst(0xA5, 8);
    out.insert(out.end(), fields.begin(), fields.end());
    const std::vector<bool> c = lsbFirst(crcOf(fields, 5, 0x05), 5);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

std::vector<bool> data(unsigned pid, const std::vector<std::uint8_t>& bytes, bool badCrc = false)
{
    std::vector<bool> payload;
    for (std::uint8_t b : bytes) {
        const auto v = lsbFirst(b, 8);
        payload.insert(payload.end(), v.begin(), v.end());
    }
    // CRC16 covers only the payload bytes, not the PID; badCrc flips bit 15, the last CRC bit
    // sent.
    const unsigned crc = crcOf(payload, 16, 0x8005) ^ (badCrc ? 0x8000u : 0u);
    std::vector<bool> out = lsbFirst(pid | ((~pid & 15u) << 4), 8);
    out.insert(out.end(), payload.begin(), payload.end());
    const auto c = lsbFirst(crc, 16);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

// A handshake is the PID byte alone, for example ACK 0x2, NAK 0xA and STALL 0xE in the expected
// rows.
std::vector<bool> handshake(unsigned pid) { return lsbFirst(pid | ((~pid & 15u) << 4), 8); }

std::vector<std::string> rows(const nx::protocols::Frames& frames)
{
    // Each row reads as kind, a space, value, and any flags in brackets; an empty value leaves a
    // trailing space, as in "eop ".
    const nx::protocols::Protocol* p = nx::protocols::findProtocol("usb");
    std::vector<std::string> out;
    for (const auto& f : frames.rows) {
        std::string r = p->kinds[f.kind] + " " + nx::protocols::valueText(frames, f);
        const std::string flags = nx::protocols::flagsText(*p, f.flags);
        if (!flags.empty())
            r += " [" + flags + "]";
        out.push_back(r);
    }
    return out;
}

TEST(Usb, KnownCrcsOfTheStandardsExamples)
{
    // SETUP to address 0 endpoint 0 goes out as 2D 00 10; a CRC16 check value.
    EXPECT_EQ(token(0xD, 0, 0), lsbFirst(0x10002D, 24));
    // Address 0x3A endpoint 0xA: CRC5 11100 as sent, 0x07 read LSB first.
    EXPECT_EQ(crcOf(lsbFirst(0x3A | (0xA << 7), 11), 5, 0x05), 0x07u);
    // Each character is fed LSB first, in the same way data bytes are sent.
    std::vector<bool> digits;
    for (char c : std::string("123456789")) {
        const auto v = lsbFirst(static_cast<std::uint8_t>(c), 8);
        digits.insert(digits.end(), v.begin(), v.end());
    }
    EXPECT_EQ(crcOf(digits, 16, 0x8005), 0xB4C8u);
}

// Each parameter is (full speed, samples per bit).
class UsbSpeeds : public ::testing::TestWithParam<std::pair<bool, int>> {};

TEST_P(UsbSpeeds, TokensDataHandshakesAndFaults)
{
    const auto [full, spb] = GetParam();
    UsbHost h(full, spb);
    const std::uint32_t setup = h.packet(token(0xD, 0, 0));
    h.packet(data(0x3, {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00}));
    h.packet(handshake(0x2));
    // IN to address 0x3A, endpoint 0xA, whose CRC5 of 0x07 the first test checks.
    h.packet(token(0x9, 0x3A, 0xA));
    h.packet(data(0xB, {0xFF, 0xFF, 0x7E, 0x3F}, true)); // ones that need stuffing, and a bad CRC16
    h.packet(handshake(0xA));
    h.packet(sof(0x710));
    // OUT with its first CRC5 bit flipped.
    h.packet(token(0x1, 0x05, 0x1, true));
    // 0x52 has PID 2 in its low nibble but 5 instead of 0xD in its high one, so it reads as ACK
    // with pid-error.
    h.packet(lsbFirst(0x52, 8)); // ACK whose check nibble is wrong
    // The DATA0 PID byte 0xC3 ends in two 1s, so the fifth payload 1 is the seventh in a row; only
    // four payload bits are kept, which is no whole byte, so the stuff error lands on the PID row.
    h.packet(data(0x3, {0xFF, 0xFF}), false); // seven 1s: a stuff error
    // An SE0 of 12 microseconds, long enough to count as a reset.
    h.reset(12e-6);
    h.packet(handshake(0xE));
    const auto frames = nxtest::decode(std::string("usb:dp=A0,dm=A1,speed=") + (full ? "full" : "low"), h.wave.words,
                                       h.wave.samplePeriod());
    // Zero-pads to the given number of hex digits, as the rows do, so hex(0x7, 2) gives 0x07.
    auto hex = [](unsigned v, int digits) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%0*X", digits, v);
        return std::string(b);
    };
    auto crc16Of = [&](std::vector<unsigned> bytes) {
        std::vector<bool> p;
        for (unsigned v : bytes) {
            auto x = lsbFirst(v, 8);
            p.insert(p.end(), x.begin(), x.end());
        }
        return crcOf(p, 16, 0x8005);
    };
    auto tokenCrc = [&](unsigned addr, unsigned ep) { return crcOf(lsbFirst(addr | (ep << 7), 11), 5, 0x05); };
    // The SETUP's CRC5 over a zero address and endpoint is 0x02, the 0x10 third byte of the first
    // test's packet.
    const std::vector<std::string> expected = {
        "sync ", "pid SETUP", "address 0x00", "endpoint 0x00", "crc5 0x02", "eop ",
        "sync ", "pid DATA0", "data 0x80", "data 0x06", "data 0x00", "data 0x01", "data 0x00", "data 0x00",
        "data 0x40", "data 0x00", "crc16 " + hex(crc16Of({0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00}), 4),
        "eop ", "sync ", "pid ACK", "eop ",
        "sync ", "pid IN", "address 0x3A", "endpoint 0x0A", "crc5 0x07", "eop ",
        "sync ", "pid DATA1", "data 0xFF", "data 0xFF", "data 0x7E", "data 0x3F",
        "crc16 " + hex(crc16Of({0xFF, 0xFF, 0x7E, 0x3F}) ^ 0x8000u, 4) + " [crc-error]",
        "eop ", "sync ", "pid NAK", "eop ",
        "sync ", "pid SOF", "frame 0x710", "crc5 " + hex(crcOf(lsbFirst(0x710, 11), 5, 0x05), 2), "eop ",
        "sync ", "pid OUT", "address 0x05", "endpoint 0x01", "crc5 " + hex(tokenCrc(5, 1) ^ 1u, 2) + " [crc-error]",
        "eop ",
        "sync ", "pid ACK [pid-error]", "eop ",
        "sync ", "pid DATA0 [stuff-error]", "eop ",
        "reset ",
        "sync ", "pid STALL", "eop "};
    const auto all = rows(frames);
    // Compares position by position and pads the shorter list with "-", so a missing or extra row
    // shows up at its index.
    for (std::size_t k = 0; k < std::max(all.size(), expected.size()); ++k)
        EXPECT_EQ(k < all.size() ? all[k] : "-", k < expected.size() ? expected[k] : "-") << k;
    // The first row starts where the host began SYNC.
    EXPECT_EQ(frames.rows[0].start, setup);
    // Row starts never go backwards.
    for (std::size_t k = 1; k < frames.rows.size(); ++k)
        EXPECT_LE(frames.rows[k - 1].start, frames.rows[k].start) << k;
}

// Full speed at 8 and 5 samples per bit, low speed at 8 and 3.
INSTANTIATE_TEST_SUITE_P(LowAndFull, UsbSpeeds,
                         ::testing::Values(std::pair{true, 8}, std::pair{false, 8}, std::pair{true, 5},
                                           std::pair{false, 3}));

TEST(Usb, SeededRandomPacketsRoundTrip)
{
    std::uint32_t seed = 12345;
    // A linear congruential generator modulo 2^32, so the traffic is the same on every run.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    UsbHost h(true, 6);
    std::vector<std::vector<std::uint8_t>> sent;
    for (int k = 0; k < 40; ++k) {
        // Each packet carries 0 to 11 bytes.
        std::vector<std::uint8_t> bytes(next() % 12);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(next() >> 24 | ((next() & 1u) != 0 ? 0xF0 : 0)); // plenty of 1s
        sent.push_back(bytes);
        // DATA0 and DATA1 alternate.
        h.packet(data(k % 2 == 0 ? 0x3 : 0xB, bytes));
    }
    const auto frames = nxtest::decode("usb:dp=A0,dm=A1", h.wave.words, h.wave.samplePeriod());
    const nx::protocols::Protocol* p = nx::protocols::findProtocol("usb");
    std::vector<std::vector<std::uint8_t>> got;
    // Each sync row starts a new packet and data rows fill the latest one; at six clean samples a
    // bit, no row may carry a flag.
    for (const auto& f : frames.rows) {
        if (p->kinds[f.kind] == "sync")
            got.emplace_back();
        else if (p->kinds[f.kind] == "data")
            got.back().push_back(static_cast<std::uint8_t>(f.value));
        EXPECT_EQ(f.flags, 0u) << p->kinds[f.kind];
    }
    EXPECT_EQ(got, sent);
}

// ---- Against a plain receiver on random traffic ----------------------------

// A receiver written plainly, a bit at a time, with the decoder's rules: the
// bit clock reads a bit in its middle, counted from the edge it follows; a
// bit read in a new state makes the clock follow that state's first sample
// (a state it never reads in, a glitch shorter than the rest of a bit,
// changes nothing). A 0 after six 1s is stuffing and a seventh 1 a stuff
// error (the packet then ends at the next SE0); a bit read in SE0 ends the
// packet, one read in SE1 (both lines high) drops it, and the capture's last
// sample is never read.
class PlainUsb {
public:
    // state() packs D+ as bit 0 and D- as bit 1, so J is 1 at full speed and 2 at low speed; L_ is
    // samples per bit and reset_ is the number of samples in 2.5 microseconds.
    PlainUsb(const std::vector<std::uint32_t>& w, bool full, double samplePeriod)
        : w_(w), n_(static_cast<std::uint32_t>(w.size())), j_(full ? 1u : 2u), k_(full ? 2u : 1u),
          L_(1.0 / ((full ? 12e6 : 1.5e6) * samplePeriod)), reset_(2.5e-6 / samplePeriod)
    {
    }

    std::vector<std::string> run()
    {
        rows_.clear();
        for (std::uint32_t pos = 0; pos < n_;) {
            std::uint32_t p = pos;
            // Idle J is skipped.
            while (p < n_ && state(p) == j_)
                ++p;
            // A capture that ends in idle has nothing more to read.
            if (p >= n_)
                break;
            // An SE0 run gives a reset row across its whole length only if it lasts at least
            // reset_ samples; shorter runs are passed over.
            if (state(p) == 0) {
                const std::uint32_t q = runEnd(p);
                if (q - p >= reset_)
                    row("reset", "", p, q - 1);
                pos = q;
            } else if (state(p) == k_ && p > 0) {
                // A K at any sample after the first starts a packet; packet() takes the sample
                // before it as the last one read.
                pos = packet(p);
            } else {
                // SE1, or a K at sample 0, is skipped as a whole run.
                pos = runEnd(p);
            }
        }
        std::vector<std::string> out;
        for (const Row& r : rows_)
            out.push_back(r.text());
        return out;
    }

private:
    // 0 is SE0 and 3 is SE1 (both lines high); J and K are 1 and 2 in the order the speed sets.
    unsigned state(std::uint32_t i) const { return ((w_[i] >> kDp) & 1u) | ((w_[i] >> kDm) & 1u) << 1; }
    std::uint32_t runStart(std::uint32_t i) const
    {
        while (i > 0 && state(i - 1) == state(i))
            --i;
        return i;
    }
    std::uint32_t runEnd(std::uint32_t i) const
    {
        const unsigned s = state(i);
        while (i < n_ && state(i) == s)
            ++i;
        return i;
    }
    // Rounds half up, so 4.5 becomes 5.
    static std::uint32_t nearest(double t) { return static_cast<std::uint32_t>(std::floor(t + 0.5)); }

    std::uint32_t packet(std::uint32_t p)
    {
        bits_.clear();
        starts_.clear();
        // The bit clock counts from `edge`: bit k of the current state is read at nearest(edge +
        // (k + 0.5) * L_), so with L_ = 8 and edge = 100 the reads fall on samples 104, 112 and
        // 120.
        double edge = p;
        // `last` is the most recent sample read; last + 1 becomes the packet's end when it stops
        // without an SE0.
        std::uint32_t k = 0, last = p - 1;
        // The line was in J before the packet, so the first K reads as a 0.
        unsigned prev = j_;
        int ones = 0;
        for (;;) {
            const std::uint32_t c = nearest(edge + (k + 0.5) * L_);
            // A read at or past the final sample ends the packet there, so the last sample is
            // never read.
            if (c + 1 >= n_) {
                emit(last + 1, false);
                return n_;
            }
            const unsigned s = state(c);
            if (s == 0) {
                // An SE0 read ends the packet at the start of that SE0 run, which also begins the
                // EOP row.
                emit(runStart(c), false);
                return eop(runStart(c));
            }
            if (s == 3) {
                // An SE1 read emits rows for the bits read so far, with no EOP, and scanning
                // resumes at the start of that SE1 run.
                emit(last + 1, false);
                return runStart(c);
            }
            bool one = true;
            // A 1 starts where its bit slot starts; a 0 starts at the first sample of the new
            // state, and the clock restarts from there.
            std::uint32_t start = nearest(edge + k * L_);
            if (s != prev) {
                one = false;
                start = runStart(c);
                edge = start;
                k = 0;
                prev = s;
            }
            ++k;
            // After six 1s the next bit is stuffing: a 0 is dropped and bits_ and starts_ stay
            // unchanged, while a 1 is a stuff error and everything up to the next SE0 is ignored.
            if (ones == 6) {
                if (one) {
                    emit(last + 1, true);
                    std::uint32_t se0 = c + 1;
                    while (se0 < n_ && state(se0) != 0)
                        ++se0;
                    // Without a later SE0 the scan ends with the capture.
                    return se0 < n_ ? eop(se0) : n_;
                }
                ones = 0;
                last = c;
                continue;
            }
            ones = one ? ones + 1 : 0;
            bits_.push_back(one);
            starts_.push_back(start);
            last = c;
        }
    }

    std::uint32_t eop(std::uint32_t se0)
    {
        // The EOP row runs from the SE0 to one bit into the idle that follows, capped at the
        // capture's last sample; an SE0 from 500 to 515 with L_ = 8 ends the row at 523.
        const std::uint32_t idle = runEnd(se0);
        std::uint32_t end = n_ - 1;
        if (idle < n_)
            end = std::min(end, std::min(n_ - 1, nearest(idle + L_)) - 1);
        row("eop", "", se0, std::max(se0, end));
        // Scanning resumes at the first sample after the SE0.
        return idle;
    }

    unsigned field(std::size_t from, std::size_t count) const
    {
        // Bit b of the field is bits_[from + b], so fields read LSB first, as sent.
        unsigned v = 0;
        for (std::size_t b = 0; b < count; ++b)
            v |= (bits_[from + b] ? 1u : 0u) << b;
        return v;
    }
    enum Flag : unsigned { kCrc = 1, kStuff = 2, kPid = 4 };
    struct Row {
        std::string kind, value;
        std::uint32_t start, end;
        unsigned flags;
        // Matches the form that rowsWithSpans gives the decoder's frames, with flags in the order
        // crc, stuff, pid.
        std::string text() const
        {
            std::string f;
            for (const auto& [bit, name] : {std::pair{kCrc, "crc-error"}, {kStuff, "stuff-error"}, {kPid, "pid-error"}})
                if ((flags & bit) != 0)
                    f += (f.empty() ? "" : " ") + std::string(name);
            return kind + " " + value + (f.empty() ? "" : " [" + f + "]") + " @" + std::to_string(start) + "-" +
                   std::to_string(end);
        }
    };
    void span(const char* kind, std::size_t from, std::size_t count, const std::string& value, unsigned flags = 0)
    {
        // A span ends one sample before the next bit's start; emit appends the packet's end to
        // starts_ so the final span has an end too, and a zero-length span ends at its own start.
        const std::uint32_t s = starts_[from], e = starts_[from + count];
        row(kind, value, s, e > s ? e - 1 : s, flags);
    }
    void row(const char* kind, const std::string& value, std::uint32_t start, std::uint32_t end, unsigned flags = 0)
    {
        rows_.push_back({kind, value, start, end, flags});
    }
    static std::string hex(unsigned v, int digits)
    {
        char b[16];
        std::snprintf(b, sizeof b, "0x%0*X", digits, v);
        return b;
    }
    bool crcOk(std::size_t from, std::size_t count, int width, unsigned poly, std::size_t at) const
    {
        const std::vector<bool> payload(bits_.begin() + static_cast<std::ptrdiff_t>(from),
                                        bits_.begin() + static_cast<std::ptrdiff_t>(from + count));
        // Recomputes the CRC over the covered bits and compares it with the field read at `at`.
        return crcOf(payload, width, poly) == field(at, static_cast<std::size_t>(width));
    }

    // The packet's rows; `end` is where its last bit ends.
    void emit(std::uint32_t end, bool stuffError)
    {
        // Pushing the end after the kept bits leaves starts_ one entry longer than bits_.
        starts_.push_back(end);
        const std::size_t first = rows_.size();
        const std::size_t n = bits_.size();
        // Without the SYNC pattern in the first eight bits, the packet yields no rows.
        if (n >= 8 && field(0, 8) == 0x80) {
            span("sync", 0, 8, "");
            if (n >= 16) {
                static const char* const names[16] = {"0x0",   "OUT", "ACK", "DATA0", "PING",  "SOF",   "NYET",  "DATA2",
                                                      "SPLIT", "IN",  "NAK", "DATA1", "PRE",   "SETUP", "STALL", "MDATA"};
                // The name comes from the low nibble; a high nibble that is not its complement
                // flags pid-error, as with 0x52.
                const unsigned pid = field(8, 4);
                span("pid", 8, 8, names[pid], field(12, 4) == (~pid & 15u) ? 0u : kPid);
                const std::size_t rest = n - 16;
                // OUT, IN, SETUP, PING and SOF need 16 bits after the PID, 11 field bits plus
                // CRC5; with fewer bits there are no further rows.
                if ((pid == 0x1 || pid == 0x9 || pid == 0xD || pid == 0x4 || pid == 0x5) && rest >= 16) {
                    if (pid == 0x5) {
                        span("frame", 16, 11, hex(field(16, 11), 3));
                    } else {
                        span("address", 16, 7, hex(field(16, 7), 2));
                        span("endpoint", 23, 4, hex(field(23, 4), 2));
                    }
                    span("crc5", 27, 5, hex(field(27, 5), 2), crcOk(16, 11, 5, 0x05, 27) ? 0u : kCrc);
                } else if ((pid & 3u) == 3u && rest / 8 >= 2) {
                    // PIDs whose low two bits are 3 are data PIDs: the last two whole bytes are
                    // CRC16, any earlier bytes are data, and trailing bits short of a byte are
                    // ignored; with four whole bytes that makes two data rows and crc16 at bit 32.
                    const std::size_t bytes = rest / 8;
                    for (std::size_t b = 0; b + 2 < bytes; ++b)
                        span("data", 16 + 8 * b, 8, hex(field(16 + 8 * b, 8), 2));
                    const std::size_t at = 16 + 8 * (bytes - 2);
                    span("crc16", at, 16, hex(field(at, 16), 4), crcOk(16, at - 16, 16, 0x8005, at) ? 0u : kCrc);
                } else if ((pid & 3u) == 3u && rest / 8 == 1) {
                    // A single whole byte cannot hold a CRC16, so it shows as data with crc-error.
                    span("data", 16, 8, hex(field(16, 8), 2), kCrc);
                }
            }
        }
        // A stuff error marks only the last row the packet produced, and nothing if it produced
        // none.
        if (stuffError && rows_.size() > first)
            rows_.back().flags |= kStuff;
    }

    // Refers to the caller's samples, which must outlive the receiver.
    const std::vector<std::uint32_t>& w_;
    std::uint32_t n_;
    unsigned j_, k_;
    double L_, reset_;
    std::vector<bool> bits_;
    // The start sample of each kept bit, followed by the packet's end.
    std::vector<std::uint32_t> starts_;
    std::vector<Row> rows_;
};

// Traffic a real bus and a poor probe give: bits of uneven length, lines
// that change a sample apart, packets without their stuffing, packets cut
// by an SE0 in the middle of a byte, resets long and short, and glitches on
// either line or both.
std::vector<std::uint32_t> roughTraffic(std::mt19937& rng, bool full, double samplesPerBit, int packets,
                                        std::size_t samplesAGlitch)
{
    const double period = 1.0 / ((full ? 12e6 : 1.5e6) * samplesPerBit);
    const double bit = 1.0 / (full ? 12e6 : 1.5e6);
    Wave wave(period);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    bool j = true;
    auto line = [&](bool toJ) {
        j = toJ;
        // One change in five, a randomly chosen line takes a random level for one sample before
        // both lines settle.
        if (unit(rng) < 0.2) { // one line a sample before the other
            wave.set(unit(rng) < 0.5 ? kDp : kDm, toJ ? unit(rng) < 0.5 : unit(rng) < 0.5);
            wave.waitSamples(1);
        }
        wave.set(kDp, toJ == full);
        wave.set(kDm, toJ != full);
    };
    // Holds SE0 for a given number of bit times, which may be fractional.
    auto se0 = [&](double bits) {
        wave.set(kDp, false);
        wave.set(kDm, false);
        wave.wait(bit * bits);
    };
    line(true);
    wave.wait(bit * 10);
    for (int k = 0; k < packets; ++k) {
        std::vector<bool> body;
        switch (rng() % 5) {
        // Token PIDs OUT, IN, SETUP and PING; one token in eight has a bad CRC5.
        case 0: body = token(std::vector<unsigned>{0x1, 0x9, 0xD, 0x4}[rng() % 4], rng() & 0x7F, rng() & 15u, rng() % 8 == 0); break;
        case 1: body = sof(rng() & 0x7FF); break;
        // ACK, NAK, STALL and NYET.
        case 2: body = handshake(std::vector<unsigned>{0x2, 0xA, 0xE, 0x6}[rng() % 4]); break;
        default: {
            std::vector<std::uint8_t> bytes(rng() % 12);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF : rng()); // runs of 1s that need stuffing
            body = data(rng() % 2 == 0 ? 0x3 : 0xB, bytes, rng() % 8 == 0);
        }
        }
        if (rng() % 10 == 0)
            body[rng() % body.size()] = !body[rng() % body.size()]; // a flipped bit anywhere
        std::vector<bool> all = lsbFirst(0x80, 8);
        all.insert(all.end(), body.begin(), body.end());
        // One packet in twelve goes out without stuffing.
        const bool stuffing = rng() % 12 != 0;
        // One packet in eight stops at a random bit and goes straight to SE0.
        const std::size_t cut = rng() % 8 == 0 ? rng() % all.size() : all.size(); // an SE0 mid-byte
        int ones = 0;
        for (std::size_t b = 0; b < cut; ++b) {
            // Each bit, and the stuffed bit after it, lasts between 0.94 and 1.06 bit times.
            const double length = bit * (1.0 + (unit(rng) - 0.5) * 0.12); // up to 6 % off
            if (!all[b])
                line(!j);
            wave.wait(length);
            ones = all[b] ? ones + 1 : 0;
            if (ones == 6 && stuffing) {
                line(!j);
                wave.wait(length);
                ones = 0;
            }
        }
        // End of packet: SE0 for 1.5 to 2.5 bit times, then 2 to 22 bit times of idle J.
        se0(1.5 + unit(rng));
        line(true);
        wave.wait(bit * (2 + 20 * unit(rng)));
        if (rng() % 15 == 0) { // a bus reset, or an SE0 too short for one
            // An SE0 of up to 4 microseconds falls on either side of PlainUsb's 2.5 microsecond
            // reset threshold.
            se0(unit(rng) * 4e-6 / bit);
            line(true);
            wave.wait(bit * 10);
        }
    }
    std::vector<std::uint32_t> w = std::move(wave.words);
    // Glitches of one to three samples on D+, D- or both.
    const std::uint32_t lines[3] = {1u << kDp, 1u << kDm, (1u << kDp) | (1u << kDm)};
    // One glitch per samplesAGlitch samples; `at` stays four below the size so a three-sample
    // glitch fits, and XOR inverts the chosen lines.
    for (std::size_t g = 0, count = w.size() / samplesAGlitch; g < count && w.size() > 8; ++g) {
        const std::size_t at = rng() % (w.size() - 4);
        const std::uint32_t flip = lines[rng() % 3];
        for (std::size_t d = 0, len = 1 + rng() % 3; d < len; ++d)
            w[at + d] ^= flip;
    }
    return w;
}

std::vector<std::string> rowsWithSpans(const nx::protocols::Frames& frames)
{
    // Appends the span in the same " @start-end" form that PlainUsb's rows use.
    std::vector<std::string> out = rows(frames);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] += " @" + std::to_string(frames.rows[k].start) + "-" + std::to_string(frames.rows[k].end);
    return out;
}

TEST(Usb, RoughTrafficDecodesAsAPlainReceiverReadsIt)
{
    struct Case {
        bool full;
        double samplesPerBit;
    };
    // Few samples a bit (a glitch there is most of a bit) to many.
    const Case cases[] = {{true, 3.0}, {true, 4.7}, {false, 8.0}, {false, 5.5}, {true, 12.3}, {false, 2.2}};
    // A fixed seed makes the traffic the same on every run.
    std::mt19937 rng(20261216);
    std::size_t packets = 0, eops = 0;
    for (const Case& c : cases) {
        for (int round = 0; round < 4; ++round) {
            // Rounds place glitches about 100, 400, 2000 and 10000 samples apart.
            const auto whole =
                roughTraffic(rng, c.full, c.samplesPerBit, 60, std::vector<std::size_t>{100, 400, 2000, 10000}[round]);
            const double period = 1.0 / ((c.full ? 12e6 : 1.5e6) * c.samplesPerBit);
            // The whole capture, then (in every other round) captures that
            // end somewhere in the last packets.
            for (int cut = 0; cut < (round % 2 == 1 ? 16 : 1); ++cut) {
                // Cut 0 keeps the whole capture; every other cut drops between 1 sample and a
                // tenth of the samples from the end.
                const std::vector<std::uint32_t> w(whole.begin(),
                                                   whole.end() - (cut == 0 ? 0 : 1 + rng() % (whole.size() / 10)));
                const auto want = PlainUsb(w, c.full, period).run();
                const auto got = rowsWithSpans(
                    nxtest::decode(std::string("usb:dp=A0,dm=A1,speed=") + (c.full ? "full" : "low"), w, period));
                // k stops at the first differing row, which is reported in both versions.
                std::size_t k = 0;
                while (k < got.size() && k < want.size() && got[k] == want[k])
                    ++k;
                ASSERT_TRUE(k == got.size() && k == want.size())
                    << (c.full ? "full " : "low ") << c.samplesPerBit << " round " << round << " cut " << cut
                    << ": row " << k << " is " << (k < got.size() ? got[k] : "-") << ", a plain receiver reads "
                    << (k < want.size() ? want[k] : "-");
                // Only whole captures are counted, so a cut capture does not count a packet twice.
                for (const std::string& r : cut == 0 ? want : std::vector<std::string>{}) {
                    packets += r.rfind("sync", 0) == 0 ? 1 : 0;
                    eops += r.rfind("eop", 0) == 0 ? 1 : 0;
                }
            }
        }
    }
    // The faults leave most packets readable.
    EXPECT_GT(packets, 6u * 4 * 60 / 2);
    // More than 720 of the 1440 packets sent across all cases and rounds must show a sync row, and
    // more than half of those counted syncs must be matched by EOP rows.
    EXPECT_GT(eops, packets / 2);
}

TEST(Usb, TooFewSamplesABitIsRefused)
{
    std::string error;
    // At full speed, a sample period of one bit time gives one sample a bit, and the error must
    // mention two samples.
    std::vector<std::uint32_t> words(100, 1);
    nxtest::decode("usb:dp=A0,dm=A1,speed=full", words, 1.0 / 12e6, &error);
    EXPECT_NE(error.find("two samples"), std::string::npos) << error;
}

} // namespace
