// USB low and full speed against packets built here from the standard:
// NRZI, a stuffed 0 after six 1s, SYNC, PID and its complement, CRC5 and
// CRC16 computed from their polynomials, SE0 end of packet and bus reset.
#include "encoders.h"

#include <nx/protocols/registry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nxtest::Wave;

constexpr int kDp = 0, kDm = 2;

// The CRCs as the standard draws them: a shift register fed with the bits
// in the order sent, MSB of the register out first. Returned as the value a
// receiver assembles LSB first from the bits on the wire.
unsigned reflect(unsigned v, int n)
{
    unsigned r = 0;
    for (int k = 0; k < n; ++k)
        if ((v >> k) & 1u)
            r |= 1u << (n - 1 - k);
    return r;
}

unsigned crcOf(const std::vector<bool>& bits, int width, unsigned poly)
{
    const unsigned top = 1u << (width - 1), all = (1u << width) - 1;
    unsigned reg = all;
    for (bool b : bits) {
        const bool feedback = ((reg & top) != 0) != b;
        reg = (reg << 1) & all;
        if (feedback)
            reg ^= poly;
    }
    return reflect(~reg & all, width);
}

std::vector<bool> lsbFirst(std::uint64_t v, int n)
{
    std::vector<bool> out;
    for (int k = 0; k < n; ++k)
        out.push_back(((v >> k) & 1u) != 0);
    return out;
}

struct UsbHost {
    UsbHost(bool full, int samplesPerBit)
        : full(full), wave(1.0 / ((full ? 12e6 : 1.5e6) * samplesPerBit)), bit(1.0 / (full ? 12e6 : 1.5e6))
    {
        line(true);
        wave.wait(bit * 20);
    }
    void line(bool j)
    {
        level = j;
        wave.set(kDp, j == full);
        wave.set(kDm, j != full);
    }
    // SYNC, the packet's bits (NRZI, stuffed), EOP; `stuffing` false leaves
    // the stuffed bits out.
    std::uint32_t packet(const std::vector<bool>& bits, bool stuffing = true)
    {
        std::vector<bool> all = lsbFirst(0x80, 8);
        all.insert(all.end(), bits.begin(), bits.end());
        const std::uint32_t start = wave.now();
        int ones = 0;
        for (bool b : all) {
            send(b);
            ones = b ? ones + 1 : 0;
            if (ones == 6 && stuffing) {
                send(false);
                ones = 0;
            }
        }
        wave.set(kDp, false);
        wave.set(kDm, false);
        wave.wait(bit * 2);
        line(true);
        wave.wait(bit * 8);
        return start;
    }
    void send(bool one)
    {
        if (!one)
            line(!level);
        wave.wait(bit);
    }
    void reset(double seconds)
    {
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
    std::vector<bool> fields = lsbFirst(addr, 7);
    const std::vector<bool> e = lsbFirst(ep, 4);
    fields.insert(fields.end(), e.begin(), e.end());
    const unsigned crc = crcOf(fields, 5, 0x05) ^ (badCrc ? 1u : 0u);
    std::vector<bool> out = lsbFirst(pid | ((~pid & 15u) << 4), 8);
    out.insert(out.end(), fields.begin(), fields.end());
    const std::vector<bool> c = lsbFirst(crc, 5);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

std::vector<bool> sof(unsigned frame)
{
    std::vector<bool> fields = lsbFirst(frame, 11);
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
    const unsigned crc = crcOf(payload, 16, 0x8005) ^ (badCrc ? 0x8000u : 0u);
    std::vector<bool> out = lsbFirst(pid | ((~pid & 15u) << 4), 8);
    out.insert(out.end(), payload.begin(), payload.end());
    const auto c = lsbFirst(crc, 16);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

std::vector<bool> handshake(unsigned pid) { return lsbFirst(pid | ((~pid & 15u) << 4), 8); }

std::vector<std::string> rows(const nx::protocols::Frames& frames)
{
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
    std::vector<bool> digits;
    for (char c : std::string("123456789")) {
        const auto v = lsbFirst(static_cast<std::uint8_t>(c), 8);
        digits.insert(digits.end(), v.begin(), v.end());
    }
    EXPECT_EQ(crcOf(digits, 16, 0x8005), 0xB4C8u);
}

class UsbSpeeds : public ::testing::TestWithParam<std::pair<bool, int>> {};

TEST_P(UsbSpeeds, TokensDataHandshakesAndFaults)
{
    const auto [full, spb] = GetParam();
    UsbHost h(full, spb);
    const std::uint32_t setup = h.packet(token(0xD, 0, 0));
    h.packet(data(0x3, {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00}));
    h.packet(handshake(0x2));
    h.packet(token(0x9, 0x3A, 0xA));
    h.packet(data(0xB, {0xFF, 0xFF, 0x7E, 0x3F}, true)); // ones that need stuffing, and a bad CRC16
    h.packet(handshake(0xA));
    h.packet(sof(0x710));
    h.packet(token(0x1, 0x05, 0x1, true));
    h.packet(lsbFirst(0x52, 8)); // ACK whose check nibble is wrong
    h.packet(data(0x3, {0xFF, 0xFF}), false); // seven 1s: a stuff error
    h.reset(12e-6);
    h.packet(handshake(0xE));
    const auto frames = nxtest::decode(std::string("usb:dp=A0,dm=A1,speed=") + (full ? "full" : "low"), h.wave.words,
                                       h.wave.samplePeriod());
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
    for (std::size_t k = 0; k < std::max(all.size(), expected.size()); ++k)
        EXPECT_EQ(k < all.size() ? all[k] : "-", k < expected.size() ? expected[k] : "-") << k;
    EXPECT_EQ(frames.rows[0].start, setup);
    for (std::size_t k = 1; k < frames.rows.size(); ++k)
        EXPECT_LE(frames.rows[k - 1].start, frames.rows[k].start) << k;
}

INSTANTIATE_TEST_SUITE_P(LowAndFull, UsbSpeeds,
                         ::testing::Values(std::pair{true, 8}, std::pair{false, 8}, std::pair{true, 5},
                                           std::pair{false, 3}));

TEST(Usb, SeededRandomPacketsRoundTrip)
{
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    UsbHost h(true, 6);
    std::vector<std::vector<std::uint8_t>> sent;
    for (int k = 0; k < 40; ++k) {
        std::vector<std::uint8_t> bytes(next() % 12);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(next() >> 24 | ((next() & 1u) != 0 ? 0xF0 : 0)); // plenty of 1s
        sent.push_back(bytes);
        h.packet(data(k % 2 == 0 ? 0x3 : 0xB, bytes));
    }
    const auto frames = nxtest::decode("usb:dp=A0,dm=A1", h.wave.words, h.wave.samplePeriod());
    const nx::protocols::Protocol* p = nx::protocols::findProtocol("usb");
    std::vector<std::vector<std::uint8_t>> got;
    for (const auto& f : frames.rows) {
        if (p->kinds[f.kind] == "sync")
            got.emplace_back();
        else if (p->kinds[f.kind] == "data")
            got.back().push_back(static_cast<std::uint8_t>(f.value));
        EXPECT_EQ(f.flags, 0u) << p->kinds[f.kind];
    }
    EXPECT_EQ(got, sent);
}

TEST(Usb, TooFewSamplesABitIsRefused)
{
    std::string error;
    std::vector<std::uint32_t> words(100, 1);
    nxtest::decode("usb:dp=A0,dm=A1,speed=full", words, 1.0 / 12e6, &error);
    EXPECT_NE(error.find("two samples"), std::string::npos) << error;
}

} // namespace
