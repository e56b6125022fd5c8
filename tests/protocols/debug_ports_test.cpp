// SWD, JTAG and MDIO against clocked bit streams built here from the
// standards: requests with their parity, the TAP controller's state walk,
// clause 22 and 45 management frames.
#include "encoders.h"

#include <nx/protocols/registry.h>

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using nxtest::Wave;

// A clock on channel 0 and data lines: each bit sets the lines with the
// clock low, then raises the clock. Returns the sample of the rising edge.
struct Clocked {
    Wave wave{1.0};
    std::uint32_t bit(std::initializer_list<std::pair<int, bool>> lines)
    {
        wave.set(0, false);
        for (auto [ch, level] : lines)
            wave.set(ch, level);
        wave.wait(3);
        wave.set(0, true);
        const std::uint32_t edge = wave.now();
        wave.wait(3);
        return edge;
    }
};

// Rows as "kind value flags", the start sample after '@' when asked.
std::vector<std::string> rows(const char* protocol, const nx::protocols::Frames& frames, bool starts = false)
{
    const nx::protocols::Protocol* p = nx::protocols::findProtocol(protocol);
    std::vector<std::string> out;
    for (const auto& f : frames.rows) {
        std::string r = p->kinds[f.kind] + " " + nx::protocols::valueText(frames, f);
        const std::string flags = nx::protocols::flagsText(*p, f.flags);
        if (!flags.empty())
            r += " [" + flags + "]";
        if (starts)
            r += " @" + std::to_string(f.start);
        out.push_back(r);
    }
    return out;
}

// ---- SWD -------------------------------------------------------------------

constexpr int kIo = 2;

struct SwdHost {
    Clocked c;
    std::uint32_t bits(std::uint64_t v, int n)
    {
        std::uint32_t first = 0;
        for (int k = 0; k < n; ++k) {
            const std::uint32_t e = c.bit({{kIo, ((v >> k) & 1u) != 0}});
            if (k == 0)
                first = e;
        }
        return first;
    }
    // The request byte: start, APnDP, RnW, A[2:3], even parity of those four, stop, park.
    std::uint32_t request(bool ap, bool read, unsigned addr, bool badParity = false)
    {
        const unsigned a = (addr >> 2) & 3u;
        const unsigned body = (ap ? 1u : 0u) | (read ? 2u : 0u) | (a << 2);
        unsigned parity = static_cast<unsigned>(std::popcount(body) & 1);
        if (badParity)
            parity ^= 1u;
        return bits(1u | (body << 1) | (parity << 5) | (1u << 7), 8);
    }
    std::uint32_t data(std::uint32_t v, bool badParity = false)
    {
        const std::uint32_t first = bits(v, 32);
        bits(static_cast<unsigned>(std::popcount(v) & 1) ^ (badParity ? 1u : 0u), 1);
        return first;
    }
};

TEST(Swd, RequestsAcknowledgementsDataAndLineReset)
{
    SwdHost h;
    h.bits(0, 3);
    const std::uint32_t reset = h.bits(~0ull, 56);
    h.bits(0, 2);
    // IDCODE read: request 0xA5 as the standard gives it.
    const std::uint32_t read = h.request(false, true, 0x0);
    h.bits(0, 1);        // turnaround
    h.bits(0b001, 3);    // OK
    h.data(0x2BA01477);
    h.bits(0, 1);        // turnaround
    h.bits(0, 2);
    // A write to AP 0xC answered WAIT.
    h.request(true, false, 0xC);
    h.bits(1, 1);
    h.bits(0b010, 3);
    h.bits(0, 1);
    h.bits(0, 2);
    // A write with a bad request parity and bad data parity, then FAULT and no answer.
    h.request(false, false, 0x8, true);
    h.bits(1, 1);
    h.bits(0b001, 3);
    h.bits(0, 1);
    h.data(0x12345678, true);
    h.bits(0, 2);
    h.request(true, true, 0x4);
    h.bits(1, 1);
    h.bits(0b100, 3);
    h.bits(0, 1);
    h.request(false, true, 0x4);
    h.bits(1, 1);
    h.bits(0b111, 3); // nobody drives the line: it floats high
    h.bits(0, 4);
    const auto frames = nxtest::decode("swd:clk=A0,io=A1", h.c.wave.words, 1.0);
    const std::vector<std::string> expected = {
        "line-reset  @" + std::to_string(reset),
        "request DP R 0x0 @" + std::to_string(read),
        "turnaround  @" + std::to_string(read + 48),
        "ack OK @" + std::to_string(read + 54),
        "data 0x2BA01477 @" + std::to_string(read + 72),
        "turnaround  @" + std::to_string(read + 72 + 33 * 6),
        "request AP W 0xC @" + std::to_string(read + 72 + 36 * 6),
    };
    const auto got = rows("swd", frames, true);
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 7), expected);
    const auto plain = rows("swd", frames);
    EXPECT_EQ(std::vector<std::string>(plain.begin() + 7, plain.end()),
              (std::vector<std::string>{"turnaround ", "ack WAIT", "turnaround ",
                                        "request DP W 0x8 [parity-error]", "turnaround ", "ack OK", "turnaround ",
                                        "data 0x12345678 [parity-error]", "request AP R 0x4", "turnaround ",
                                        "ack FAULT", "turnaround ", "request DP R 0x4", "turnaround ", "ack none"}))
        << ::testing::PrintToString(got);
}

TEST(Swd, CaptureEndingInsideAPacketKeepsWhatArrived)
{
    SwdHost h;
    h.bits(0, 2);
    h.request(false, true, 0x0);
    h.bits(0, 1);
    h.bits(0b001, 3);
    h.bits(0x1234, 16); // the capture stops half way through the data
    const auto got = rows("swd", nxtest::decode("swd:clk=A0,io=A1", h.c.wave.words, 1.0));
    EXPECT_EQ(got, (std::vector<std::string>{"request DP R 0x0", "turnaround ", "ack OK"}));
}

// ---- JTAG ------------------------------------------------------------------

constexpr int kTms = 2, kTdi = 4, kTdo = 6;

struct JtagHost {
    Clocked c;
    std::uint32_t clock(bool tms, bool tdi = false, bool tdo = false)
    {
        return c.bit({{kTms, tms}, {kTdi, tdi}, {kTdo, tdo}});
    }
    // Shifts n bits (LSB first) in the Shift state, TMS high on the last.
    void shift(std::uint64_t in, std::uint64_t out, int n)
    {
        for (int k = 0; k < n; ++k)
            clock(k == n - 1, ((in >> k) & 1u) != 0, ((out >> k) & 1u) != 0);
    }
};

TEST(Jtag, TapStateWalkWithInstructionAndDataScans)
{
    JtagHost h;
    for (int k = 0; k < 3; ++k) // state unknown: nothing reported
        h.clock(false);
    for (int k = 0; k < 4; ++k)
        h.clock(true);
    const std::uint32_t reset = h.clock(true); // the fifth clock with TMS high
    h.clock(false);                            // Run-Test/Idle
    h.clock(true);                             // Select-DR-Scan
    h.clock(true);                             // Select-IR-Scan
    h.clock(false);                            // Capture-IR
    h.clock(false);                            // Shift-IR
    h.shift(0x0E, 0x01, 5);                    // ends in Exit1-IR
    h.clock(true);                             // Update-IR
    h.clock(false);                            // Run-Test/Idle
    h.clock(true);                             // Select-DR-Scan
    h.clock(false);                            // Capture-DR
    h.clock(false);                            // Shift-DR
    h.shift(0xDEADBEEF, 0x4BA00477, 32);       // Exit1-DR
    h.clock(false);                            // Pause-DR
    h.clock(false);
    h.clock(true);                             // Exit2-DR
    h.clock(false);                            // Shift-DR again
    h.shift(0b101, 0b010, 3);                  // Exit1-DR
    h.clock(true);                             // Update-DR
    h.clock(false);                            // Run-Test/Idle
    h.clock(false);

    const auto frames = nxtest::decode("jtag:tck=A0,tms=A1,tdi=A2,tdo=A3", h.c.wave.words, 1.0);
    const auto got = rows("jtag", frames);
    const std::vector<std::string> expected = {
        "state Test-Logic-Reset", "state Run-Test/Idle", "state Select-DR-Scan", "state Select-IR-Scan",
        "state Capture-IR",       "state Shift-IR",      "ir 0x0E/5",            "ir-out 0x01/5",
        "state Exit1-IR",         "state Update-IR",     "state Run-Test/Idle",  "state Select-DR-Scan",
        "state Capture-DR",       "state Shift-DR",      "dr 0xDEADBEEF/32",     "dr-out 0x4BA00477/32",
        "state Exit1-DR",         "state Pause-DR",      "state Exit2-DR",       "state Shift-DR",
        "dr 0x5/3",               "dr-out 0x2/3",        "state Exit1-DR",       "state Update-DR",
        "state Run-Test/Idle"};
    EXPECT_EQ(got, expected);
    ASSERT_FALSE(frames.rows.empty());
    EXPECT_EQ(frames.rows[0].start, reset);
    for (std::size_t k = 1; k < frames.rows.size(); ++k)
        EXPECT_LE(frames.rows[k - 1].start, frames.rows[k].start) << k;

    // Without TDO: no -out rows; the same walk.
    const auto noTdo = rows("jtag", nxtest::decode("jtag:tck=A0,tms=A1,tdi=A2", h.c.wave.words, 1.0));
    EXPECT_EQ(noTdo.size(), expected.size() - 3);
}

TEST(Jtag, StateStaysUnknownWithoutFiveTmsHighClocks)
{
    JtagHost h;
    for (int r = 0; r < 10; ++r) {
        for (int k = 0; k < 4; ++k)
            h.clock(true);
        h.clock(false);
    }
    EXPECT_TRUE(nxtest::decode("jtag:tck=A0,tms=A1,tdi=A2", h.c.wave.words, 1.0).rows.empty());
}

// ---- MDIO ------------------------------------------------------------------

struct MdioStation {
    Clocked c;
    std::uint32_t bits(std::uint32_t v, int n) // MSB first
    {
        std::uint32_t first = 0;
        for (int k = n - 1; k >= 0; --k) {
            const std::uint32_t e = c.bit({{2, ((v >> k) & 1u) != 0}});
            if (k == n - 1)
                first = e;
        }
        return first;
    }
    std::uint32_t frame(unsigned st, unsigned op, unsigned phy, unsigned reg, unsigned ta, unsigned data,
                        bool preamble = true)
    {
        if (preamble)
            bits(0xFFFFFFFF, 32);
        const std::uint32_t first = bits(st, 2);
        bits(op, 2);
        bits(phy, 5);
        bits(reg, 5);
        bits(ta, 2);
        bits(data, 16);
        return first;
    }
};

TEST(Mdio, Clause22And45FramesAndTurnaroundFaults)
{
    MdioStation m;
    m.bits(0xF, 4);
    const std::uint32_t first = m.frame(0b01, 0b10, 0x01, 0x02, 0b10, 0x0141); // read: Z (high), then 0
    m.frame(0b01, 0b01, 0x1F, 0x00, 0b10, 0x8000, false);                      // write right after it
    m.frame(0b00, 0b00, 0x03, 0x01, 0b10, 0x0007);                             // clause 45 address
    m.frame(0b00, 0b11, 0x03, 0x01, 0b10, 0xBEEF);                             // clause 45 read
    m.frame(0b00, 0b01, 0x03, 0x01, 0b10, 0x1234);                             // clause 45 write
    m.frame(0b01, 0b10, 0x05, 0x03, 0b11, 0xFFFF);                             // no PHY answers
    m.frame(0b01, 0b01, 0x05, 0x03, 0b01, 0x0001);                             // write with a bad turnaround
    m.bits(0xFFFF, 16);
    const auto frames = nxtest::decode("mdio:mdc=A0,mdio=A1", m.c.wave.words, 1.0);
    EXPECT_EQ(rows("mdio", frames), (std::vector<std::string>{
                                        "read phy=0x01 reg=0x02 data=0x0141",
                                        "write phy=0x1F reg=0x00 data=0x8000",
                                        "address phy=0x03 dev=0x01 addr=0x0007",
                                        "read phy=0x03 dev=0x01 data=0xBEEF",
                                        "write phy=0x03 dev=0x01 data=0x1234",
                                        "read phy=0x05 reg=0x03 data=0xFFFF [turnaround-error]",
                                        "write phy=0x05 reg=0x03 data=0x0001 [turnaround-error]",
                                    }));
    ASSERT_FALSE(frames.rows.empty());
    EXPECT_EQ(frames.rows[0].start, first);
    EXPECT_EQ(frames.rows[1].start, frames.rows[0].start + 32 * 6);
}

} // namespace
