// The word-parallel transition count against a plain per-sample walk.
#include "nx/measure/TransitionCount.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using nx::measure::countTransitions;

namespace {

// The rule as written: levels outside the capture are 0; pairs lo..hi-2.
std::int64_t reference(const std::vector<std::uint32_t>& w, int c, std::int64_t a, std::int64_t b)
{
    const std::int64_t lo = std::min(a, b), hi = std::max(a, b);
    auto level = [&](std::int64_t i) -> int {
        return i >= 0 && i < static_cast<std::int64_t>(w.size()) ? (w[static_cast<std::size_t>(i)] >> c) & 1 : 0;
    };
    std::int64_t t = 0;
    for (std::int64_t i = lo; i < hi - 1; ++i)
        t += level(i) != level(i + 1);
    return a > b ? -t : t;
}

} // namespace

TEST(TransitionCount, MatchesThePlainWalkOnSeededRandomData)
{
    std::mt19937 rng(7316);
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 700)(rng);
        std::vector<std::uint32_t> w(n);
        // Sparse and dense activity alike: each word keeps or flips random bits.
        const std::uint32_t flipMask = rng();
        std::uint32_t x = rng();
        for (auto& v : w) {
            x ^= rng() & flipMask;
            v = x;
        }
        const auto len = static_cast<std::int64_t>(n);
        std::uniform_int_distribution<std::int64_t> pos(-20, len + 20);
        for (int k = 0; k < 8; ++k) {
            const int c = std::uniform_int_distribution<int>(0, 31)(rng);
            const std::int64_t a = pos(rng), b = pos(rng);
            ASSERT_EQ(countTransitions(w, c, a, b), reference(w, c, a, b))
                << "n=" << n << " c=" << c << " a=" << a << " b=" << b;
        }
    }
}

TEST(TransitionCount, ToggleEverySampleCountsNinePairsFromZeroToTen)
{
    std::vector<std::uint32_t> w(64);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = (i & 1) ? 0x1u : 0x0u; // A0 toggles
    EXPECT_EQ(countTransitions(w, 0, 0, 10), 9);
    EXPECT_EQ(countTransitions(w, 0, 10, 0), -9);
    EXPECT_EQ(countTransitions(w, 1, 0, 10), 0);
    EXPECT_EQ(countTransitions(w, 0, 5, 5), 0);
    EXPECT_EQ(countTransitions(w, 0, 5, 6), 0); // the pair (hi - 1, hi) is left out
}

TEST(TransitionCount, HighLastSampleGivesOneMoreChangePastTheEnd)
{
    const std::vector<std::uint32_t> w{0, 0, 0, 1u << 5};
    EXPECT_EQ(countTransitions(w, 5, 0, 4), 1);  // pairs up to (2, 3)
    EXPECT_EQ(countTransitions(w, 5, 0, 5), 2);  // (3, 4): past the end reads 0
    EXPECT_EQ(countTransitions(w, 5, 0, 1000), 2);
    EXPECT_EQ(countTransitions({}, 5, 0, 1000), 0);
    EXPECT_EQ(countTransitions(w, 32, 0, 5), 0); // no such channel
}
