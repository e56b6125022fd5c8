#include "nx/view/reduction.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace nx::view;

namespace {

// Channel by channel, column by column, as the rule reads.
std::vector<std::uint32_t> referenceReduce(const std::vector<std::uint32_t>& s, std::uint32_t l)
{
    const std::size_t n = s.size() / l;
    std::vector<std::uint32_t> out(3 * n, 0);
    for (int b = 0; b < 32; ++b) {
        const std::uint32_t bit = 1u << b;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t first = j * l;
            const bool firstHigh = s[first] & bit;
            bool all = true, any = false;
            for (std::size_t k = first; k < first + l; ++k) {
                all = all && (s[k] & bit);
                any = any || (s[k] & bit);
            }
            if (firstHigh) out[3 * j] |= bit;
            if (s[first + l - 1] & bit) out[3 * j + 2] |= bit;
            if (firstHigh ? all : any) out[3 * j + 1] |= bit;
        }
    }
    return out;
}

} // namespace

TEST(Reduction, ColumnLength)
{
    EXPECT_EQ(columnLength(1.0 / 16), 16u);
    EXPECT_EQ(columnLength(0.1), 10u);
    EXPECT_EQ(columnLength(0.0), 0u);
    EXPECT_EQ(columnLength(-1.0), 0u);
    EXPECT_EQ(columnLength(1.0 / 4294967296.0), 0u); // 2^32: low 32 bits are 0
    EXPECT_EQ(columnLength(2.0), 0u);
}

TEST(Reduction, ColumnRules)
{
    // Bit 0 all high; bit 1 first high then one low; bit 2 first low then
    // one high; bit 3 low throughout; bit 4 high only in the last sample.
    std::vector<std::uint32_t> s(16, 0x3);
    s[7] &= ~0x2u;
    s[9] |= 0x4;
    s[15] |= 0x10;
    std::vector<std::uint32_t> out(3);
    ASSERT_EQ(reduceColumns(s.data(), 16, 16, out.data()), 3u);
    EXPECT_EQ(out[0], 0x3u);              // first sample
    EXPECT_EQ(out[1], 0x1u | 0x4 | 0x10); // all-high stays, dip drops, pulse rises
    EXPECT_EQ(out[2], 0x3u | 0x10);       // last sample
}

TEST(Reduction, MatchesTheReferenceOnRandomData)
{
    std::mt19937 rng(7316);
    for (std::uint32_t l : {1u, 2u, 10u, 15u, 16u, 17u, 64u, 100u, 1000u}) {
        std::vector<std::uint32_t> s(5000 + l / 2);
        for (auto& w : s) {
            // Sparse activity, so columns are often constant in some bits.
            w = rng() & rng() & rng();
            if (rng() % 4 == 0) w = 0xFFFFFFFFu;
        }
        const auto expected = referenceReduce(s, l);
        std::vector<std::uint32_t> out(expected.size() + 3, 0xDEADBEEF);
        ASSERT_EQ(reduceColumns(s.data(), static_cast<std::uint32_t>(s.size()), l, out.data()),
                  expected.size());
        out.resize(expected.size());
        EXPECT_EQ(out, expected) << "column length " << l;
    }
}

TEST(Reduction, PreparedDataAtOneSixteenth)
{
    std::vector<std::uint32_t> s(2048 + 5);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint32_t>(i * 2654435761u);
    const std::uint32_t masks[] = {0xFFFFFFFFu, 0x0000000Fu};
    auto p = prepareReduction(s.data(), 2048 + 5, 1.0 / 16, masks);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->samplesPerPixel, 16u);
    EXPECT_EQ(p->reducedCount, 384u); // 128 columns; the 5 trailing samples dropped
    ASSERT_EQ(p->reducedBusWords.size(), 2u);
    for (std::uint32_t i = 0; i < 384; ++i) {
        EXPECT_EQ(p->reducedBusWords[0][i], p->reducedWords[i]);
        EXPECT_EQ(p->reducedBusWords[1][i], p->reducedWords[i] & 0xF);
    }
    EXPECT_EQ(p->reducedWords[383], s[2047]); // last word: last sample of the last whole column

    ReducedDisplay d;
    d.reducedBusWords.resize(3);
    installReduction(d, *p, 1000, 1.0 / 16);
    EXPECT_EQ(d.samplesPerPixel, 16u);
    EXPECT_EQ(d.reducedCount, 384u);
    EXPECT_EQ(d.reducedCentre, 187u); // 1000 * 3 / 16
    EXPECT_DOUBLE_EQ(d.reducedStep, 1.0 / 3);
    EXPECT_EQ(d.reducedBusWords.size(), 2u);

    recentreReduction(d, 2047);
    EXPECT_EQ(d.reducedCentre, 383u); // 383.8 truncated, within the data
    recentreReduction(d, 5000);
    EXPECT_EQ(d.reducedCentre, 383u); // limited to the last word
}

TEST(Reduction, NothingToReduce)
{
    std::vector<std::uint32_t> s(100, 1);
    EXPECT_FALSE(prepareReduction(nullptr, 100, 0.05, {}));
    EXPECT_FALSE(prepareReduction(s.data(), 0, 0.05, {}));
    EXPECT_FALSE(prepareReduction(s.data(), 100, 0.0, {}));
    auto p = prepareReduction(s.data(), 5, 0.05, {}); // fewer samples than one column
    ASSERT_TRUE(p);
    EXPECT_EQ(p->reducedCount, 0u);
    EXPECT_EQ(reducedCentreFor(100, 20, 0), 0u);
}

TEST(Reduction, RawOrReducedChoice)
{
    ReducedDisplay d;
    d.samplesPerPixel = 8;
    EXPECT_FALSE(drawsReduced(d, 0.125));
    d.samplesPerPixel = 16;
    EXPECT_TRUE(drawsReduced(d, 0.0625));
    EXPECT_FALSE(drawsReduced(d, 0.125)); // reduced data left over from before, zoomed in since
    d.samplesPerPixel = 10;
    EXPECT_TRUE(drawsReduced(d, 0.1));
}
