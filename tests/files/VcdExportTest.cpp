/*
 * Tests the value change dump writer in two ways: vcdTimescale's choice of unit, multiplier and
 * per-sample step for a sample period, and the text that writeVcdFile produces. That text is read
 * back as a string from a temporary file. The cases cover the header declarations, the initial
 * $dumpvars block, output of changes only, and an external sample clock where time counts samples.
 */
#include "nx/files/VcdExport.h"
#include "nx/model/Channels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace nx::files;

namespace {

std::string writeToString(const VcdInput& in)
{
    char tmpl[] = "/tmp/nxvcdXXXXXX";
    // mkstemp creates a unique empty file; its descriptor is closed at once so writeVcdFile opens
    // it by name, and the file is removed after its text is read.
    const int fd = ::mkstemp(tmpl);
    ::close(fd);
    EXPECT_TRUE(writeVcdFile(tmpl, in));
    std::ifstream f(tmpl, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    std::filesystem::remove(tmpl);
    return s.str();
}

} // namespace

TEST(VcdExport, TimescaleIsTheCoarsestWholeUnit)
{
    struct Case { double period; int mult; std::string unit; std::uint64_t step; };
    // Each case is the period, then the expected multiplier, unit and step. For example, 2.5 ns is
    // 25 steps of 100 ps, and 1.28 µs is 128 steps of 10 ns.
    for (const auto& c : {Case{2.5e-9, 100, "ps", 25}, Case{3.125e-9, 1, "ps", 3125}, Case{6e-9, 1, "ns", 6},
                          Case{5e-7, 100, "ns", 5}, Case{6.24e-7, 1, "ns", 624}, Case{1.28e-6, 10, "ns", 128},
                          Case{1e-3, 1, "ms", 1}, Case{1.0, 1, "s", 1}}) {
        const auto ts = vcdTimescale(c.period);
        EXPECT_EQ(ts.multiplier, c.mult) << c.period;
        EXPECT_EQ(std::string(ts.unit), c.unit) << c.period;
        EXPECT_EQ(ts.step, c.step) << c.period;
    }
}

TEST(VcdExport, DumpsInitialValuesThenChangesOnly)
{
    std::array<std::u16string, 32> names;
    for (int c = 0; c < 32; ++c)
        names[c] = channelLabel(c);
    names[0] = u"clk in"; // spaces cannot be part of a reference
    const std::uint32_t words[] = {0x1, 0x1, 0x6, 0x6};
    // The aggregate is period, external clock flag, trigger sample, names and samples.
    VcdInput in{2.5e-9, false, 2, &names, words};
    const std::string vcd = writeToString(in);
    EXPECT_NE(vcd.find("$timescale 100 ps $end\n"), std::string::npos);
    EXPECT_NE(vcd.find("$comment trigger sample 2 $end\n"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 ! clk_in $end\n"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 \" B0 $end\n"), std::string::npos);
    // Channel order in the header: A0..A15 then B0..B15.
    EXPECT_LT(vcd.find(" A15 $end"), vcd.find(" B0 $end"));
    const auto body = vcd.substr(vcd.find("#0\n"));
    EXPECT_EQ(body.substr(0, 15), "#0\n$dumpvars\n1!");
    const auto changes = body.substr(body.find("$end\n") + 5);
    // Identifiers run '!', '"', '#' for channels 0, 1, 2. Sample 1 equals sample 0, so no #25
    // appears. Sample 2 (0x6) is at 2 × 25 = #50: channel 0 falls, and channels 1 and 2 rise. #100
    // closes the fourth sample.
    EXPECT_EQ(changes, "#50\n0!\n1\"\n1#\n#100\n");
}

TEST(VcdExport, ExternalClockCountsSamples)
{
    const std::uint32_t words[] = {0, 0x80000000};
    // A trigger of -1 writes no trigger comment. With an external clock the time is the sample
    // index at 1 s, and bit 31 is channel 31, whose identifier is '!' + 31, that is '@'.
    VcdInput in{1.0, true, -1, nullptr, words};
    const std::string vcd = writeToString(in);
    EXPECT_NE(vcd.find("$timescale 1 s $end"), std::string::npos);
    EXPECT_NE(vcd.find("external sample clock"), std::string::npos);
    EXPECT_EQ(vcd.find("trigger sample"), std::string::npos);
    EXPECT_NE(vcd.find("#1\n1@\n#2\n"), std::string::npos);
}
