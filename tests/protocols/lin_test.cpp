// LIN frames built from the standard: break, sync, protected identifier
// (parity P0, P1), response bytes and classic or enhanced checksum.
#include <nx/protocols/run.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace nx::protocols;

// The sample rate is also written as 1e6 inside Wire::level, so the two must change together.
constexpr double kPeriod = 1e-6; // 1 MS/s
constexpr int kBaud = 19200;     // about 52 samples a bit

// Builds a single-line UART waveform one sample per word, where 1 is recessive (high) and 0 is
// dominant (low).
struct Wire {
    std::vector<std::uint32_t> w;
    // Running end position in samples. It stays fractional so each 52.08-sample bit carries its
    // remainder forward instead of drifting.
    double pos = 0;
    void level(bool high, double bits)
    {
        // For example, one bit moves pos by 1e6 / 19200 = 52.08 samples. The loop then pads the
        // wire up to the first whole sample at or past pos.
        pos += bits * 1e6 / kBaud;
        while (static_cast<double>(w.size()) < pos)
            w.push_back(high ? 1u : 0u);
    }
    // Frames one byte: a low start bit, then eight data bits LSB first, then a stop bit. gapBits
    // adds extra high idle after the stop bit to model inter-byte space.
    void byte(std::uint32_t b, double gapBits = 0)
    {
        level(false, 1);
        for (int k = 0; k < 8; ++k)
            level(((b >> k) & 1u) != 0, 1);
        level(true, 1 + gapBits);
    }
    void header(std::uint32_t pid)
    {
        // Five idle bits, then a 13-bit low break, then a 1-bit high delimiter. After that come
        // the sync byte 0x55 and the protected identifier.
        level(true, 5);
        level(false, 13);
        level(true, 1);
        byte(0x55);
        byte(pid);
    }
};

// Worked by hand from the parity rules: P0 = ID0^ID1^ID2^ID4, P1 = !(ID1^ID3^ID4^ID5).
struct PidCase {
    std::uint32_t id, pid;
};
// For example, ID 0x01 gives P0 = 1 and P1 = !0 = 1, so the PID is 0xC1. For 0x3C both parities
// are 0, so the PID equals the ID.
constexpr PidCase kPids[] = {{0x00, 0x80}, {0x01, 0xC1}, {0x10, 0x50}, {0x3C, 0x3C}, {0x3D, 0x7D}};

// Sums with end-around carry, where subtracting 0xFF equals adding the carry back, then inverts
// the result. A start of 0 gives the classic sum; a start of the PID gives the enhanced sum. For
// example, start 0x80 with data {0x01} gives 0x81, which inverts to 0x7E.
std::uint32_t checksum(std::uint32_t start, const std::vector<std::uint32_t>& data)
{
    std::uint32_t sum = start;
    for (std::uint32_t b : data) {
        sum += b;
        if (sum > 0xFF)
            sum -= 0xFF;
    }
    return ~sum & 0xFF;
}

// Decodes one instance and renders each frame as its kind, value and flags, each ending in "; ".
// An empty capture yields an empty string.
std::string rowsText(const std::vector<std::uint32_t>& w, const std::string& spec = "lin:rx=A0,baud=19200")
{
    std::string error;
    auto inst = parseInstance(spec, error);
    EXPECT_TRUE(inst) << error;
    std::vector<Instance> list{*inst};
    EXPECT_TRUE(nameInstances(list, {}, error));
    auto result = decodeInstances(list, w, kPeriod);
    EXPECT_EQ(result[0].error, "");
    std::string out;
    for (const Frame& f : result[0].frames.rows) {
        out += list[0].protocol->kinds[f.kind];
        const std::string v = valueText(result[0].frames, f);
        if (!v.empty())
            out += " " + v;
        const std::string flags = flagsText(*list[0].protocol, f.flags);
        if (!flags.empty())
            out += " [" + flags + "]";
        out += "; ";
    }
    return out;
}

TEST(Lin, ProtectedIdentifiersAndChecksums)
{
    for (const PidCase& c : kPids) {
        Wire w;
        const std::vector<std::uint32_t> data = {0x12, 0xF0};
        w.header(c.pid);
        // Two idle bits of response space separate the header from the first data byte.
        w.level(true, 2);
        // Only IDs 0x3C and 0x3D are built with the classic checksum here.
        const bool classic = c.id == 0x3C || c.id == 0x3D;
        // A half-bit gap after the first byte checks that inter-byte space does not break the
        // response.
        w.byte(data[0], 0.5);
        w.byte(data[1]);
        w.byte(checksum(classic ? 0 : c.pid, data));
        w.level(true, 30);
        char pid[8];
        std::snprintf(pid, sizeof pid, "0x%02X", c.id);
        EXPECT_EQ(rowsText(w.w), "break; sync 0x55; pid " + std::string(pid) + "; data 0x12; data 0xF0; checksum 0x" +
                                     [&] {
                                         char b[4];
                                         std::snprintf(b, sizeof b, "%02X", checksum(classic ? 0 : c.pid, data));
                                         return std::string(b);
                                     }() + "; ")
            << c.id;
    }
}

TEST(Lin, FaultsAndTheEndsOfAResponse)
{
    struct Case {
        const char* name;
        void (*build)(Wire&);
        const char* spec;
        const char* expect;
    };
    const Case cases[] = {
        {"parity", [](Wire& w) { w.header(0x90); w.byte(0x01); w.byte(checksum(0x90, {0x01})); w.level(true, 30); },
         "lin:rx=A0,baud=19200", "break; sync 0x55; pid 0x10 [parity-error]; data 0x01; checksum 0x6E; "},
        {"classic setting, enhanced sum",
         [](Wire& w) { w.header(0x50); w.byte(0x01); w.byte(checksum(0x50, {0x01})); w.level(true, 30); },
         "lin:rx=A0,baud=19200,checksum=classic", "break; sync 0x55; pid 0x10; data 0x01; checksum 0xAE [checksum-error]; "},
        {"header only, then the next frame",
         [](Wire& w) { w.header(0x50); w.header(0xC1); w.byte(0x3E); w.level(true, 30); },
         "lin:rx=A0,baud=19200", "break; sync 0x55; pid 0x10; break; sync 0x55; pid 0x01; checksum 0x3E; "},
        {"idle of two bytes ends the response",
         [](Wire& w) { w.header(0x80); w.byte(0x7F); w.byte(0x80); w.level(true, 25); w.byte(0x33); w.level(true, 5); },
         "lin:rx=A0,baud=19200", "break; sync 0x55; pid 0x00; data 0x7F; checksum 0x80 [checksum-error]; "},
        {"end of the capture ends the response",
         [](Wire& w) { w.header(0x80); w.byte(0x01); w.byte(checksum(0x80, {0x01})); },
         "lin:rx=A0,baud=19200", "break; sync 0x55; pid 0x00; data 0x01; checksum 0x7E; "},
    };
    for (const Case& c : cases) {
        Wire w;
        c.build(w);
        EXPECT_EQ(rowsText(w.w, c.spec), c.expect) << c.name;
    }
}

TEST(Lin, SeededRandomFramesRoundTrip)
{
    std::mt19937 rng(35);
    Wire w;
    std::string expect;
    for (int i = 0; i < 100; ++i) {
        // IDs stay below 0x3C so every frame uses the enhanced checksum.
        const std::uint32_t id = rng() % 0x3C;
        std::uint32_t pid = id;
        const auto b = [id](int k) { return (id >> k) & 1u; };
        pid |= (b(0) ^ b(1) ^ b(2) ^ b(4)) << 6;
        pid |= ((b(1) ^ b(3) ^ b(4) ^ b(5)) ^ 1u) << 7;
        std::vector<std::uint32_t> data(1 + rng() % 8);
        for (auto& d : data)
            d = rng() & 0xFF;
        w.header(pid);
        char buf[40];
        std::snprintf(buf, sizeof buf, "break; sync 0x55; pid 0x%02X; ", id);
        expect += buf;
        for (auto d : data) {
            w.byte(d, (rng() % 3) * 0.5);
            std::snprintf(buf, sizeof buf, "data 0x%02X; ", d);
            expect += buf;
        }
        const std::uint32_t sum = checksum(pid, data);
        w.byte(sum);
        std::snprintf(buf, sizeof buf, "checksum 0x%02X; ", sum);
        expect += buf;
        // Idle runs from 1 to 40 bits, on top of the 5 idle bits that each header begins with.
        w.level(true, 1 + rng() % 40);
    }
    EXPECT_EQ(rowsText(w.w), expect);
}

} // namespace
