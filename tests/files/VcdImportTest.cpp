// Reading value change dumps: this program's own back identically, a dump
// written by hand with other names, vectors and timescale, and faulty dumps.
#include "nx/files/VcdExport.h"
#include "nx/files/VcdImport.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/model/Channels.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <unistd.h>

using namespace nx::files;

namespace {

class VcdImportTest : public ::testing::Test {
protected:
    VcdImportTest()
    {
        char tmpl[] = "/tmp/nxvcdinXXXXXX";
        dir_ = ::mkdtemp(tmpl);
        for (int c = 0; c < 32; ++c)
            names_[c] = channelLabel(c);
    }
    ~VcdImportTest() override { std::filesystem::remove_all(dir_); }

    // Writes the text as hand.vcd in the test's directory and reads it against names_.
    VcdImport read(const std::string& text)
    {
        const auto p = dir_ / "hand.vcd";
        std::ofstream(p, std::ios::binary) << text;
        return readVcd(p, names_);
    }

    std::filesystem::path dir_;
    std::array<std::u16string, 32> names_;
};

std::vector<std::uint32_t> words(std::size_t n, unsigned seed, int quiet)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> w(n);
    std::uint32_t cur = rng();
    for (auto& x : w) {
        if (quiet == 0 || rng() % quiet == 0)
            cur ^= rng();
        x = cur;
    }
    return w;
}

} // namespace

TEST_F(VcdImportTest, OwnDumpsReadBackIdentically)
{
    names_[0] = u"clk in";  // written as clk_in
    names_[7] = u"SDA";
    names_[30] = u"";       // written as its label
    struct Case {
        int rate;
        long long trigger;
        std::size_t count;
        int quiet;
    };
    // Fast and odd periods, an external clock, changes every sample and rarely.
    const Case cases[] = {{0, 5, 4000, 0}, {3, 0, 2500, 7}, {18, 1999, 2000, 30}, {32, 1, 300, 3}, {36, 10, 1000, 0},
                          {17, 0, 1, 0}};
    for (const Case& k : cases) {
        // The rate index doubles as the seed, so each case has its own data.
        const auto w = words(k.count, static_cast<unsigned>(k.rate), k.quiet);
        VcdInput in;
        // Period and clock type come from the rate tables. rateIndex is passed too, and the reader
        // must return that exact index, not only a matching period.
        in.samplePeriod = samplePeriod(static_cast<unsigned>(k.rate));
        in.externalClock = isExternalClock(static_cast<unsigned>(k.rate));
        in.triggerSample = k.trigger;
        in.names = &names_;
        in.samples = w;
        in.rateIndex = k.rate;
        const auto p = dir_ / "own.vcd";
        ASSERT_TRUE(writeVcdFile(p, in));
        LoadControl control;
        const VcdImport r = readVcd(p, names_, &control);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.capture.rateIndex, k.rate);
        EXPECT_EQ(r.capture.triggerSample, static_cast<std::uint32_t>(k.trigger));
        ASSERT_EQ(r.capture.sampleCount, k.count) << "rate " << k.rate;
        EXPECT_TRUE(std::equal(w.begin(), w.end(), r.capture.samples.get())) << "rate " << k.rate;
        EXPECT_TRUE(r.warnings.empty());
        ASSERT_EQ(r.signals.size(), 32u);
        // All 32 signals come from this program's own names, so each must be matched by name
        // rather than placed in a free channel.
        for (const auto& s : r.signals)
            EXPECT_TRUE(s.byName) << s.name;
        // After the read, bytesDone must equal the file's size, so progress covers every byte.
        EXPECT_EQ(control.bytesDone.load(), std::filesystem::file_size(p));
    }
}

TEST_F(VcdImportTest, OwnDumpWithoutTheRateCommentFindsTheRateFromTheTimes)
{
    // Older dumps carry no rate comment: 2.5 ns steps in 100 ps units give 400MS/s back.
    const auto w = words(500, 1, 0);
    const auto p = dir_ / "old.vcd";
    // This aggregate form leaves rateIndex unset. The reader must derive 400MS/s (index 0) from
    // steps of 25 × 100 ps.
    ASSERT_TRUE(writeVcdFile(p, VcdInput{2.5e-9, false, 3, &names_, w}));
    const VcdImport r = readVcd(p, names_);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.capture.rateIndex, 0);
    ASSERT_EQ(r.capture.sampleCount, 500u);
    EXPECT_TRUE(std::equal(w.begin(), w.end(), r.capture.samples.get()));
}

TEST_F(VcdImportTest, HandWrittenDumpWithOtherNamesVectorsAndTimescale)
{
    names_[9] = u"cs";
    // The var declarations are clk, a 4-bit data vector, b3, a real named volts, and CS and cs in
    // a nested scope. Eight signals come back: clk, data[0..3], b3, CS and cs; volts is not among
    // them.
    const VcdImport r = read("$date today $end\n$version other tool 2.1 $end\n"
                             "$timescale 1ns $end\n$scope module top $end\n"
                             "$var wire 1 ! clk $end\n"
                             "$var wire 4 \" data [3:0] $end\n"
                             "$var wire 1 # b3 $end\n"
                             "$var real 64 $ volts $end\n"
                             "$scope module inner $end\n$var wire 1 % CS $end\n$var wire 1 & cs $end\n$upscope $end\n"
                             "$upscope $end\n$enddefinitions $end\n"
                             "#0\n$dumpvars\n0!\nb0101 \"\nx#\nr1.5 $\n0&\n1%\n$end\n"
                             "#100\n1!\n"
                             "#200\n0!\nb1 \"\n1#\n1&\n"
                             "#300\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.capture.rateIndex, 11); // 100 ns: 10MS/s
    EXPECT_EQ(r.capture.triggerSample, 0u);
    ASSERT_EQ(r.capture.sampleCount, 3u);
    // b3 -> B3 (channel 7) by label, cs -> channel 9 by name (CS is not it);
    // clk, data[0..3] and CS take A0..A5 (channels 0, 2, 4, 6, 8, 10).
    const std::uint32_t expected[] = {0x44 | 1u << 10, 0x45 | 1u << 10, 0x84 | 1u << 9 | 1u << 10};
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(r.capture.word(static_cast<std::uint32_t>(s)), expected[s]) << "sample " << s;
    ASSERT_EQ(r.signals.size(), 8u);
    EXPECT_EQ(r.signals[1].name, "data[0]");
    EXPECT_EQ(r.signals[1].channel, 2);
    EXPECT_EQ(r.signals[5].channel, 7);
    EXPECT_TRUE(r.signals[5].byName);
    EXPECT_EQ(r.signals[6].name, "CS");
    EXPECT_EQ(r.signals[6].channel, 10);
    EXPECT_FALSE(r.signals[6].byName);
    EXPECT_EQ(r.signals[7].channel, 9);
    EXPECT_TRUE(r.signals[7].byName);
}

TEST_F(VcdImportTest, TimesTurnIntoTheNearestRateAndTheLastChangeCounts)
{
    struct Case {
        const char* timescale;
        const char* body;
        int rate;
        std::vector<std::uint32_t> samples;
    };
    // Each case is a timescale, a body read as whitespace-separated words with no line breaks, the
    // expected rate index and the expected samples.
    const Case cases[] = {
        // 3 us and 7 us: the greatest common step is 1 us (1MS/s); a change at the end adds its sample.
        {"1 us", "#0 1! #3 0! #7 1!", 20, {1, 1, 1, 0, 0, 0, 0, 1}},
        // 333 ns spacing: 3.125MS/s (320 ns) is the slowest rate with no shared samples.
        {"1 ns", "#1000 1! #1333 0! #1666 1! #1999", 15, {1, 0, 1}},
        // 7 ps spacing is finer than any rate: the fastest; two changes share a sample, the later wins.
        {"1ps", "#0 1! #7 0! #2500 1! #5000", 0, {0, 1}},
        // No time stamps at all: one instant.
        {"1 s", "1!", 17, {1}},
    };
    for (const Case& k : cases) {
        const VcdImport r = read(std::string("$timescale ") + k.timescale +
                                 " $end $var wire 1 ! x $end $enddefinitions $end " + k.body);
        ASSERT_TRUE(r.ok) << k.body << ": " << r.error;
        EXPECT_EQ(r.capture.rateIndex, k.rate) << k.body;
        ASSERT_EQ(r.capture.sampleCount, k.samples.size()) << k.body;
        for (std::size_t s = 0; s < k.samples.size(); ++s)
            EXPECT_EQ(r.capture.word(static_cast<std::uint32_t>(s)), k.samples[s]) << k.body << " sample " << s;
    }
}

TEST_F(VcdImportTest, FaultyDumpsAreRefusedWithTheirLine)
{
    const std::string head = "$timescale 1 ns $end\n$var wire 1 ! x $end\n$enddefinitions $end\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "line 1: the file ends before $enddefinitions"},
        {"$timescale 1 ns $end\n$var wire 1 ! x $end\n", "line 3: the file ends before $enddefinitions"},
        {"$timescale 3 ns $end", "line 1: timescale '3ns' is not 1, 10 or 100 of s, ms, us, ns, ps or fs"},
        {"$var wire 1 ! $end", "line 1: $var needs a type, a size, an identifier and a name"},
        {"$var wire 9999 ! x $end", "line 1: variable size '9999' is not 0..4096"},
        {"$comment never ends", "line 1: the file ends inside $comment"},
        {"hello", "line 1: expected a declaration keyword, found 'hello'"},
        {"$comment " + std::string(5000, 'a') + " $end", "line 1: a word longer than 4 KiB"},
        {head + "#0\n1?\n", "line 5: unknown identifier '?'"},
        {head + "#10\n1!\n#5\n", "line 6: time stamp '#5' goes back"},
        {head + "#1x\n", "line 4: time stamp '#1x' is not a whole number that fits 64 bits"},
        {head + "#99999999999999999999\n", "line 4: time stamp '#99999999999999999999' is not a whole number that fits 64 bits"},
        {head + "b10q !\n", "line 4: vector value '10q' holds other than 0, 1, x and z"},
        {head + "b101\n", "line 5: a value without its identifier"},
        {head + "#0 1! #1 0! #99999999999999999\n",
         "the dump spans 100000000000 samples at 1KS/s, more than the deepest capture"},
        {head + "@1!\n", "line 4: unexpected '@1!'"},
    };
    for (const Case& k : cases) {
        const VcdImport r = read(k.text);
        EXPECT_FALSE(r.ok) << k.text.substr(0, 80);
        EXPECT_EQ(r.error, k.error) << k.text.substr(0, 80);
        // No case may leave samples behind in the failed result.
        EXPECT_FALSE(r.capture.hasSamples());
    }
    const VcdImport missing = readVcd(dir_ / "none.vcd", names_);
    // The message pairs "cannot open" with the system's error text.
    EXPECT_EQ(missing.error, "cannot open: No such file or directory");
}
