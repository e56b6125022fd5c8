// Bus value extraction and rounding.
#include "drawlib_fixture.h"
#include "reference.h"

TEST(BusData, KnownValues)
{
    struct Case {
        std::uint32_t word, mask, value;
    } cases[] = {
        {0x2, 0x3, 2},          {0x2, 0x6, 2},          {0x4, 0x6, 1},
        {0xFFFFFFFF, 0x0, 0},   {0x12345678, 0x0, 0},   {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x1, 0x3, 1},          {0x80000000, 0xFFFFFFFF, 0x80000000},
        {0x40000000, 0xFFFFFFFF, 0x8000}, // channel 30 (A15) is member 15
        {0x2, 0xFFFFFFFF, 0x10000},       // channel 1 (B0) is member 16
    };
    // Members are not numbered in plain bit order. Bit 30 becomes member 15 and bit 1 becomes
    // member 16, while an empty mask always yields 0.
    for (const Case& c : cases) EXPECT_EQ(QZGetBusData(c.word, c.mask), c.value) << std::hex << c.word << " " << c.mask;
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t mask = rng() & rng();
        // An all-ones word yields popcount(mask) low bits set, whatever the member order. 1ull
        // keeps the shift defined for 32 members.
        EXPECT_EQ(QZGetBusData(0xFFFFFFFF, mask), (1ull << __builtin_popcount(mask)) - 1);
    }
}

TEST(BusData, MatchesPlainReferenceOnRandomWords)
{
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t word = rng();
        std::uint32_t mask = rng();
        if (i % 3 == 1) mask &= rng(); // sparser masks
        // Every third word uses either a single-bit mask or a run of 16 ones shifted by 0..16.
        if (i % 3 == 2) mask = (rng() % 32 < 16) ? (1u << (rng() % 32)) : 0xFFFFu << (rng() % 17);
        ASSERT_EQ(QZGetBusData(word, mask), ref::busData(word, mask)) << std::hex << word << " " << mask;
    }
}

TEST(UserRoundTest, RoundsHalfAwayFromZero)
{
    struct Case {
        double v;
        std::int64_t r;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.4, 0}, {0.0, 0}, {1.49, 1}, {-1.5, -2}, {1e10, 10000000000}};
    for (const Case& c : cases) EXPECT_EQ(UserRound(c.v), c.r) << c.v;
    // Values beyond int64 saturate to INT64_MAX, and NaN rounds to 0.
    EXPECT_EQ(UserRound(1e300), INT64_MAX); // out of range saturates
    EXPECT_EQ(UserRound(std::nan("")), 0);
}
