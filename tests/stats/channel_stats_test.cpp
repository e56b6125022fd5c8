// The statistics pass against a walk over every sample, on seeded random
// captures of many densities, ranges and channels.
#include <nx/stats/ChannelStats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using nx::stats::ChannelStats;
using nx::stats::channelStats;

// What the statistics should be, found one sample at a time.
struct Reference {
    // Every level change after the first sample of the range counts, whether or not it opens or
    // closes a whole pulse.
    std::uint64_t edges = 0;
    // A pulse counts only between two edges, under the level it held before the closing edge.
    // Pulses cut by either end of the range are never recorded.
    std::vector<std::uint64_t> widths[2]; // [level]
    // Distances between consecutive rising edges. A single rise gives no period.
    std::vector<std::uint64_t> periods;
};

// `to` is clamped to the capture's length, and an empty or backward range returns all zeros. For
// example, levels 0,0,1,1,1,0 give edges at 2 and 5, one high width of 3, and no period.
Reference walk(const std::vector<std::uint32_t>& words, int channel, std::uint32_t from, std::uint32_t to)
{
    Reference r;
    to = std::min<std::uint32_t>(to, static_cast<std::uint32_t>(words.size()));
    if (from >= to)
        return r;
    auto level = [&](std::uint32_t s) { return (words[s] >> channel) & 1u; };
    bool haveEdge = false;
    std::uint32_t lastEdge = 0;
    bool haveRise = false;
    std::uint32_t lastRise = 0;
    // The walk starts at from + 1, so a change between samples from - 1 and from lies outside the
    // range and is not an edge.
    for (std::uint32_t s = from + 1; s < to; ++s) {
        if (level(s) == level(s - 1))
            continue;
        ++r.edges;
        // The first edge only opens a pulse; nothing before it is known.
        if (haveEdge)
            r.widths[level(s - 1)].push_back(s - lastEdge);
        haveEdge = true;
        lastEdge = s;
        if (level(s) == 1) {
            if (haveRise)
                r.periods.push_back(s - lastRise);
            haveRise = true;
            lastRise = s;
        }
    }
    return r;
}

// Count, min, max, sum and sum of squares must match exactly. Mean and population deviation
// (divided by n, not n - 1) must match within a tolerance. For an empty set only NaN is required
// of the mean and deviation.
void expectWidths(const nx::stats::WidthSet& got, const std::vector<std::uint64_t>& want, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(got.count, want.size());
    if (want.empty()) {
        EXPECT_TRUE(std::isnan(got.mean()));
        EXPECT_TRUE(std::isnan(got.stddev()));
        return;
    }
    std::uint64_t sum = 0;
    std::uint64_t squares = 0;
    for (auto w : want) {
        sum += w;
        squares += w * w;
    }
    EXPECT_EQ(got.min, *std::min_element(want.begin(), want.end()));
    EXPECT_EQ(got.max, *std::max_element(want.begin(), want.end()));
    EXPECT_EQ(got.sum, sum);
    EXPECT_EQ(got.sumSquares, squares);
    const double mean = static_cast<double>(sum) / static_cast<double>(want.size());
    double var = 0;
    for (auto w : want)
        var += (static_cast<double>(w) - mean) * (static_cast<double>(w) - mean);
    var /= static_cast<double>(want.size());
    EXPECT_NEAR(got.mean(), mean, 1e-9 * mean);
    // The 1 + keeps the tolerance above zero when every width is equal and the deviation is 0.
    EXPECT_NEAR(got.stddev(), std::sqrt(var), 1e-6 * (1 + std::sqrt(var)));
}

void expectMatches(const std::vector<std::uint32_t>& words, int channel, std::uint32_t from, std::uint32_t to,
                   int bins = nx::stats::kDefaultHistogramBins)
{
    SCOPED_TRACE(::testing::Message() << "channel " << channel << " from " << from << " to " << to);
    const ChannelStats got = channelStats(words, channel, from, to, bins);
    const Reference want = walk(words, channel, from, to);
    EXPECT_EQ(got.channel, channel);
    // The result reports the clamped end, not the one asked for.
    EXPECT_EQ(got.to, std::min<std::uint32_t>(to, static_cast<std::uint32_t>(words.size())));
    EXPECT_EQ(got.edges, want.edges);
    expectWidths(got.high, want.widths[1], "high");
    expectWidths(got.low, want.widths[0], "low");
    // Periods are checked for count, min, max and sum only.
    ASSERT_EQ(got.period.count, want.periods.size());
    if (!want.periods.empty()) {
        EXPECT_EQ(got.period.min, *std::min_element(want.periods.begin(), want.periods.end()));
        EXPECT_EQ(got.period.max, *std::max_element(want.periods.begin(), want.periods.end()));
        std::uint64_t sum = 0;
        for (auto p : want.periods)
            sum += p;
        EXPECT_EQ(got.period.sum, sum);
    }

    // The histogram: every pulse in its bin, the bins spanning min to max.
    const auto& h = got.histogram;
    // Both levels share one histogram, so the bins start at the narrowest pulse of either level.
    std::vector<std::uint64_t> all = want.widths[0];
    all.insert(all.end(), want.widths[1].begin(), want.widths[1].end());
    if (all.empty()) {
        EXPECT_TRUE(h.high.empty());
        EXPECT_TRUE(h.low.empty());
        return;
    }
    const std::uint64_t lo = *std::min_element(all.begin(), all.end());
    const std::uint64_t hi = *std::max_element(all.begin(), all.end());
    EXPECT_EQ(h.first, lo);
    ASSERT_EQ(h.high.size(), h.low.size());
    ASSERT_LE(h.high.size(), static_cast<std::size_t>(bins));
    ASSERT_GE(h.binWidth, 1u);
    // For example, with lo 2, hi 9 and width 3, the bins start at 2, 5 and 8. 8 ≤ 9 holds here,
    // and 2 + 9 - 1 = 10 ≥ 9 holds on the next line.
    EXPECT_LE(h.first + h.binWidth * (h.high.size() - 1), hi); // no empty bin past the widest
    EXPECT_GE(h.first + h.binWidth * h.high.size() - 1, hi);
    for (int level = 0; level < 2; ++level) {
        std::vector<std::uint64_t> bins_(h.high.size(), 0);
        for (auto w : want.widths[level])
            ++bins_[(w - lo) / h.binWidth];
        EXPECT_EQ(level ? h.high : h.low, bins_) << "level " << level;
    }
}

// Each channel toggles with its own chance a sample, from 1/2 to about
// 1/100000; `constant` channels never change.
std::vector<std::uint32_t> randomCapture(std::uint32_t seed, std::uint32_t count)
{
    std::mt19937 rng(seed);
    std::vector<double> chance(32);
    for (int c = 0; c < 32; ++c)
        chance[static_cast<std::size_t>(c)] = c >= 30 ? 0.0 : 0.5 / std::pow(1.6, c);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::uint32_t> words(count);
    // The starting word is random, so the two constant channels hold random levels.
    std::uint32_t w = rng();
    for (auto& word : words) {
        for (int c = 0; c < 30; ++c)
            if (u(rng) < chance[static_cast<std::size_t>(c)])
                w ^= 1u << c;
        word = w;
    }
    return words;
}

TEST(ChannelStats, MatchesTheSampleWalkOnRandomCaptures)
{
    for (std::uint32_t seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        // Lengths such as 20131 and 20917 are not multiples of 64, so the last step is partial.
        const auto words = randomCapture(seed, 20000 + seed * 131);
        std::mt19937 rng(seed * 977);
        const auto n = static_cast<std::uint32_t>(words.size());
        for (int channel = 0; channel < 32; ++channel) {
            expectMatches(words, channel, 0, n);
            // Ranges starting and ending at any place around the 64-sample steps.
            for (int k = 0; k < 4; ++k) {
                const std::uint32_t a = rng() % n;
                // b may reach up to 99 samples past the end, which exercises the clamp on `to`.
                // min and max then order the pair.
                const std::uint32_t b = rng() % (n + 100);
                expectMatches(words, channel, std::min(a, b), std::max(a, b));
            }
        }
    }
}

TEST(ChannelStats, RangesOfEveryShortLengthAndBinCount)
{
    const auto words = randomCapture(3, 400);
    // Starts sit on both sides of the 64-sample steps. Length 0 tests an empty range, and the bin
    // count cycles 1 to 9, so a single bin is tried too. The last range ends at 270, inside the
    // 400 samples.
    for (std::uint32_t from : {0u, 1u, 63u, 64u, 65u, 130u})
        for (std::uint32_t len = 0; len <= 140; ++len)
            expectMatches(words, 2, from, from + len, 1 + static_cast<int>(len % 9));
}

// Pulses of 70000 samples and more are kept apart from the narrow ones.
TEST(ChannelStats, WidePulsesAndPulsesCutByTheRange)
{
    // Channel 5 rises at 10, 70013 and 200001 and falls at 70010, 200000 and 350000. That gives
    // high pulses of 70000, 129987 and 149999, low pulses of 3 and 1, and periods of 70003 and
    // 129988.
    std::vector<std::uint32_t> words(400000, 0);
    const std::uint32_t edges[] = {10, 70010, 70013, 200000, 200001, 350000};
    std::uint32_t level = 0;
    std::size_t next = 0;
    for (std::uint32_t s = 0; s < words.size(); ++s) {
        if (next < std::size(edges) && s == edges[next]) {
            level ^= 1;
            ++next;
        }
        words[s] = level << 5;
    }
    expectMatches(words, 5, 0, 400000);
    // Starting at 11 misses the rise at 10. Ending at 350000 leaves out the fall at sample 350000,
    // since the walk stops below `to`. Both outer high pulses therefore go uncounted.
    expectMatches(words, 5, 11, 350000);  // the first and last pulse cut
    expectMatches(words, 5, 10, 350001);  // an edge at FROM is not counted
    expectMatches(words, 5, 9, 350001);
    const ChannelStats all = channelStats(words, 5, 0, 400000);
    EXPECT_EQ(all.edges, 6u);
    EXPECT_EQ(all.high.count, 3u);
    EXPECT_EQ(all.high.max, 350000u - 200001u);
    EXPECT_EQ(all.low.count, 2u);
    EXPECT_EQ(all.period.count, 2u);
    EXPECT_EQ(all.period.max, 200001u - 70013u);
}

TEST(ChannelStats, AChannelWithoutEdgesOrWithOneEdge)
{
    // Bit 20 of 0xFFFF0000 is set, so channel 20 is always high and the duty cycle has nothing to
    // divide by.
    std::vector<std::uint32_t> words(1000, 0xFFFF0000u);
    ChannelStats s = channelStats(words, 20, 0, 1000);
    EXPECT_EQ(s.edges, 0u);
    EXPECT_EQ(s.high.count, 0u);
    EXPECT_EQ(s.period.count, 0u);
    EXPECT_TRUE(std::isnan(s.duty()));
    EXPECT_TRUE(s.histogram.high.empty());

    // One low sample gives a fall at 500 and a rise at 501. The result is a low width of 1, two
    // high pulses cut by the range, and a single rise, so no period.
    words[500] = 0;
    s = channelStats(words, 20, 0, 1000);
    EXPECT_EQ(s.edges, 2u);
    EXPECT_EQ(s.low.count, 1u);
    EXPECT_EQ(s.low.min, 1u);
    EXPECT_EQ(s.high.count, 0u);
    EXPECT_EQ(s.period.count, 0u);
}

TEST(ChannelStats, OutOfRangeArgumentsGiveAnEmptyRange)
{
    // In 0x5 only channels 0 and 2 are set, and both are constant.
    const std::vector<std::uint32_t> words(100, 0x5u);
    for (int channel : {-1, 32, 1000})
        EXPECT_EQ(channelStats(words, channel, 0, 100).edges, 0u);
    // A backward range collapses to from == to rather than being swapped.
    const ChannelStats backwards = channelStats(words, 0, 80, 20);
    EXPECT_EQ(backwards.edges, 0u);
    EXPECT_EQ(backwards.from, backwards.to);
    // Both ends clamp to the capture's length of 100.
    const ChannelStats past = channelStats(words, 0, 500, 900);
    EXPECT_EQ(past.to, 100u);
    EXPECT_EQ(past.from, 100u);
    EXPECT_EQ(channelStats({}, 0, 0, 10).edges, 0u);
}

} // namespace
