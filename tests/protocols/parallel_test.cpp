// Clocked parallel data: the value on each chosen clock edge, bit k from the
// k-th data channel listed.
#include "encoders.h"

#include <nx/protocols/settings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace nxtest;
using nx::protocols::Frame;
using nx::protocols::Frames;

constexpr double kPeriod = 10e-9;

// Clock on A0 (channel 0); data listed out of channel order.
constexpr int kClk = 0;
const std::vector<int> kData = {7, 2, 14, 1}; // B3, A1, A7, B0
const char* const kDataText = "B3+A1+A7+B0";

void setData(Wave& w, unsigned value)
{
    for (std::size_t k = 0; k < kData.size(); ++k)
        w.set(kData[k], ((value >> k) & 1u) != 0);
}

TEST(Parallel, ValueOfTheListedChannelsAtEachRisingEdge)
{
    Wave w(kPeriod);
    w.set(kClk, true); // high from the start: sample 0 is no edge
    setData(w, 0xF);
    w.waitSamples(3);
    const unsigned values[] = {0x1, 0x2, 0x4, 0x8, 0x6};
    for (unsigned v : values) {
        w.set(kClk, false);
        setData(w, v); // data changes while the clock is low
        w.waitSamples(4);
        w.set(kClk, true);
        w.waitSamples(4);
    }
    const Frames f = decode(std::string("parallel:clk=A0,data=") + kDataText, w.words, kPeriod);
    ASSERT_EQ(f.rows.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.rows[k].value, values[k]);
        EXPECT_EQ(f.rows[k].bits, 4);
        EXPECT_EQ(f.rows[k].start, 3 + 4 + 8 * k);
        // Until the sample before the next rising edge; the last one until
        // the end of the capture.
        EXPECT_EQ(f.rows[k].end, k + 1 < 5 ? f.rows[k].start + 7 : w.words.size() - 1);
    }
    EXPECT_EQ(nx::protocols::valueText(f, f.rows[0]), "0x01");
}

struct EdgeCase {
    const char* edge;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint64_t> values;
};

class ParallelEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ParallelEdges, WordsOnTheChosenEdges)
{
    // Clock: low 0-4, high 5-9, low 10-14, high 15-19, low 20-22. The data
    // is the sample index, so each word shows the sample it was taken at.
    Wave w(kPeriod);
    const int clock[] = {0, 5, 10, 15, 20, 23};
    for (int k = 0; k + 1 < 6; ++k) {
        w.set(kClk, k % 2 == 1);
        for (int i = clock[k]; i < clock[k + 1]; ++i) {
            setData(w, static_cast<unsigned>(i) & 0xF);
            w.waitSamples(1);
        }
    }
    const EdgeCase& c = GetParam();
    const Frames f = decode(std::string("parallel:clk=A0,data=") + kDataText + ",edge=" + c.edge, w.words, kPeriod);
    ASSERT_EQ(f.rows.size(), c.starts.size());
    for (std::size_t k = 0; k < c.starts.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.rows[k].start, c.starts[k]);
        EXPECT_EQ(f.rows[k].value, c.values[k]);
        EXPECT_EQ(f.rows[k].end, k + 1 < c.starts.size() ? c.starts[k + 1] - 1 : 22u);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, ParallelEdges,
                         ::testing::Values(EdgeCase{"rise", {5, 15}, {5, 15}}, EdgeCase{"fall", {10, 20}, {10, 4}},
                                           EdgeCase{"both", {5, 10, 15, 20}, {5, 10, 15, 4}}));

// The plain reading: every sample looked at.
std::vector<Frame> reference(const std::vector<std::uint32_t>& w, int clk, const std::vector<int>& data, bool rise,
                             bool fall)
{
    std::vector<Frame> out;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const bool was = ((w[i - 1] >> clk) & 1u) != 0;
        const bool is = ((w[i] >> clk) & 1u) != 0;
        if (!((rise && is && !was) || (fall && was && !is)))
            continue;
        if (!out.empty())
            out.back().end = static_cast<std::uint32_t>(i - 1);
        Frame f;
        f.start = static_cast<std::uint32_t>(i);
        for (std::size_t k = 0; k < data.size(); ++k)
            f.value |= std::uint64_t{(w[i] >> data[k]) & 1u} << k;
        f.bits = static_cast<std::uint8_t>(data.size());
        out.push_back(f);
    }
    if (!out.empty())
        out.back().end = static_cast<std::uint32_t>(w.size() - 1);
    return out;
}

TEST(Parallel, RandomCapturesAgreeWithTheSampleBySampleReading)
{
    std::mt19937 rng(29);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // A clock channel and a random list of other channels, up to 31.
        std::vector<int> channels(32);
        for (int c = 0; c < 32; ++c)
            channels[static_cast<std::size_t>(c)] = c;
        std::shuffle(channels.begin(), channels.end(), rng);
        const int clk = channels[0];
        const auto count = std::uniform_int_distribution<std::size_t>(1, 31)(rng);
        const std::vector<int> data(channels.begin() + 1, channels.begin() + 1 + static_cast<std::ptrdiff_t>(count));
        // Random words; the clock toggles after runs of 1 to 40 samples, so
        // both dense clocks and quiet stretches are met.
        std::vector<std::uint32_t> w(std::uniform_int_distribution<std::size_t>(2, 20000)(rng));
        std::uniform_int_distribution<int> run(1, round % 2 == 0 ? 3 : 40);
        bool level = (rng() & 1u) != 0;
        int left = run(rng);
        for (auto& word : w) {
            if (--left == 0) {
                level = !level;
                left = run(rng);
            }
            word = (static_cast<std::uint32_t>(rng()) & ~(1u << clk)) | (level ? 1u << clk : 0u);
        }
        std::string text = "parallel:clk=" + nx::protocols::channelName(clk) + ",data=";
        for (std::size_t k = 0; k < data.size(); ++k)
            text += (k == 0 ? "" : "+") + nx::protocols::channelName(data[k]);
        const char* edges[] = {"rise", "fall", "both"};
        const int e = round % 3;
        const Frames f = decode(text + ",edge=" + edges[e], w, kPeriod);
        const std::vector<Frame> got(f.rows.begin(), f.rows.end());
        EXPECT_EQ(got, reference(w, clk, data, e != 1, e != 0));
    }
}

TEST(Parallel, DecodesACaptureOnAnExternalClock)
{
    Wave w(kPeriod);
    for (unsigned v = 0; v < 4; ++v) {
        w.set(kClk, false);
        setData(w, v);
        w.waitSamples(2);
        w.set(kClk, true);
        w.waitSamples(2);
    }
    const Frames f = decode(std::string("parallel:clk=A0,data=") + kDataText, w.words, 0.0);
    ASSERT_EQ(f.rows.size(), 4u);
    EXPECT_EQ(f.rows[3].value, 3u);
}

TEST(Parallel, StopsWhenCancelled)
{
    std::vector<std::uint32_t> w(1u << 16);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = (i / 2) & 1u; // a clock every four samples
    EXPECT_FALSE(decode("parallel:clk=A0,data=A1", w, kPeriod).rows.empty());
    EXPECT_TRUE(decodeCancelled("parallel:clk=A0,data=A1", w, kPeriod).rows.empty());
}

} // namespace
