#include "nx/acquisition/SampleWordPool.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
constexpr std::size_t kLarge = 3u << 20; // 12 MiB of words
}

TEST(SampleWordPool, FreshArraysAreZeroedAndLargeOnesAreRecycled)
{
    auto pool = std::make_shared<nx::SampleWordPool>();
    auto small = pool->allocate(100);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(std::all_of(small.get(), small.get() + 100, [](std::uint32_t w) { return w == 0; }));

    auto large = pool->allocate(kLarge);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large[kLarge - 1], 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.get()) % (2u << 20), 0u);
    large[0] = 0xDEADBEEF;
    const std::uint32_t* words = large.get();
    large.reset();
    EXPECT_GT(pool->spareBytes(), 0u);

    auto again = pool->allocate(kLarge);
    EXPECT_EQ(again.get(), words);
    EXPECT_EQ(pool->spareBytes(), 0u);
    auto other = pool->allocate(kLarge * 2); // another size: a fresh array
    EXPECT_NE(other.get(), words);
    EXPECT_EQ(other[0], 0u);
}

TEST(SampleWordPool, ArraysMayOutliveThePool)
{
    auto pool = std::make_shared<nx::SampleWordPool>();
    auto large = pool->allocate(kLarge);
    auto spare = pool->allocate(kLarge);
    spare.reset(); // held as the spare, released with the pool
    pool.reset();
    large[5] = 1; // still valid
    large.reset();  // unmapped by its own deleter
    SUCCEED();
}

TEST(SampleWordPool, APreparedArrayIsTheNextOneOfItsSize)
{
    auto pool = std::make_shared<nx::SampleWordPool>();
    pool->prepare(100); // small arrays come from the heap: nothing kept
    EXPECT_EQ(pool->spareBytes(), 0u);
    pool->prepare(kLarge);
    EXPECT_EQ(pool->spareBytes(), kLarge * 4);
    pool->prepare(kLarge); // ready already: kept as it is
    auto first = pool->allocate(kLarge);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool->spareBytes(), 0u);
    EXPECT_TRUE(std::all_of(first.get(), first.get() + kLarge, [](std::uint32_t w) { return w == 0; }));

    // Another size replaces the spare; the array of the old size is a fresh one.
    first.reset();
    pool->prepare(kLarge * 2);
    EXPECT_EQ(pool->spareBytes(), kLarge * 8);
    auto other = pool->allocate(kLarge);
    EXPECT_EQ(pool->spareBytes(), kLarge * 8);
    auto wide = pool->allocate(kLarge * 2);
    EXPECT_EQ(pool->spareBytes(), 0u);
    EXPECT_EQ(wide[kLarge * 2 - 1], 0u);
}
