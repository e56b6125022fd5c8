// Pulses of a channel, found a block at a time, against a walk over every
// sample: seeded random levels, runs cut by both ends, channels without an
// edge, and captures of every length around the block size.
#include <nx/filter/Pulses.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace nx::filter;

Pulses walk(const std::vector<std::uint32_t>& w, int channel, bool high, Op op, double seconds,
                        double period)
{
    Pulses out;
    std::int64_t since = -1;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const bool before = (w[i - 1] >> channel) & 1u;
        if (before == static_cast<bool>((w[i] >> channel) & 1u))
            continue;
        if (since >= 0 && before == high && widthHolds(static_cast<std::uint32_t>(i - since), op, seconds, period))
            out.push_back({static_cast<std::uint32_t>(since), static_cast<std::uint32_t>(i - 1)});
        since = static_cast<std::int64_t>(i);
    }
    return out;
}

std::vector<std::uint32_t> randomLevels(std::mt19937& rng, std::size_t n, int maxRun)
{
    std::vector<std::uint32_t> w(n);
    std::uint32_t word = rng();
    for (std::size_t i = 0; i < n;) {
        const std::size_t run = 1 + rng() % static_cast<std::uint32_t>(maxRun);
        for (std::size_t k = 0; k < run && i < n; ++k)
            w[i++] = word;
        word ^= 1u << (rng() % 32);
    }
    return w;
}

TEST(FilterPulses, MatchAWalkOverEverySample)
{
    std::mt19937 rng(31);
    const double period = 1e-6;
    for (int round = 0; round < 200; ++round) {
        const std::size_t n = round < 140 ? static_cast<std::size_t>(round) : 1000 + rng() % 5000;
        const auto w = randomLevels(rng, n, 1 + static_cast<int>(rng() % 40));
        const int channel = static_cast<int>(rng() % 32);
        const bool high = rng() % 2 != 0;
        const Op op = std::array{Op::Lt, Op::Le, Op::Gt, Op::Ge}[rng() % 4];
        const double seconds = static_cast<double>(rng() % 30) * period;
        EXPECT_EQ(findPulses(w, channel, high, op, seconds, period), walk(w, channel, high, op, seconds, period))
            << "round " << round << " n " << n;
    }
}

TEST(FilterPulses, RunsCutByTheEndsAreNoPulses)
{
    // Low for 70 samples, high 3, low 60, high to the end.
    std::vector<std::uint32_t> w(70, 0);
    w.insert(w.end(), 3, 1u << 5);
    w.insert(w.end(), 60, 0);
    w.insert(w.end(), 100, 1u << 5);
    EXPECT_EQ(findPulses(w, 5, true, Op::Gt, 0, 1), (Pulses{{70, 72}}));
    EXPECT_EQ(findPulses(w, 5, false, Op::Gt, 0, 1), (Pulses{{73, 132}}));
    EXPECT_TRUE(findPulses(w, 4, false, Op::Gt, 0, 1).empty()); // no edge at all
    EXPECT_TRUE(findPulses({}, 5, true, Op::Gt, 0, 1).empty());
}

TEST(FilterPulses, WidthsCompareInSecondsAtTheBoundary)
{
    // A high pulse of 4 samples at 50 ns: 200 ns.
    std::vector<std::uint32_t> w = {0, 0, 1, 1, 1, 1, 0, 0};
    EXPECT_TRUE(findPulses(w, 0, true, Op::Lt, 200e-9, 50e-9).empty());
    EXPECT_EQ(findPulses(w, 0, true, Op::Le, 200e-9, 50e-9).size(), 1u);
    EXPECT_EQ(findPulses(w, 0, true, Op::Ge, 200e-9, 50e-9).size(), 1u);
    EXPECT_TRUE(findPulses(w, 0, true, Op::Gt, 200e-9, 50e-9).empty());
}

} // namespace

// Long captures, where the list of pulses is sized from the rate of its first
// million samples: pulses at a steady rate, a burst at the start only, and a
// rate that rises after the first million.
TEST(FilterPulses, LongCapturesWithSteadyBurstAndRisingRates)
{
    struct Case {
        const char* name;
        std::size_t busyFrom, busyTo; // samples where channel 3 toggles often
    };
    const std::size_t n = 3'000'000 + 17;
    const Case cases[] = {{"steady", 0, n}, {"burst", 0, 1'100'000}, {"rising", 900'000, n}};
    for (const Case& c : cases) {
        std::mt19937 rng(5);
        std::vector<std::uint32_t> w(n);
        std::uint32_t level = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t chance = i >= c.busyFrom && i < c.busyTo ? 3 : 20000;
            if (rng() % chance == 0)
                level ^= 1u << 3;
            w[i] = level;
        }
        for (const Op op : {Op::Lt, Op::Gt}) {
            const Pulses got = findPulses(w, 3, true, op, 4e-6, 1e-6);
            EXPECT_EQ(got, walk(w, 3, true, op, 4e-6, 1e-6)) << c.name;
            EXPECT_LE(got.capacity(), std::max<std::size_t>(2 * got.size(), 65536)) << c.name;
        }
    }
}
