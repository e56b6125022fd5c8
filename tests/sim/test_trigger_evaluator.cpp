// Trigger rules on hand-made sample words.
#include "trigger_evaluator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nx::sim;

namespace {

TriggerBlock none()
{
    return TriggerBlock{};
}

TriggerBlock range(unsigned mode, std::uint32_t min, std::uint32_t max, std::uint32_t mask = 0xFF)
{
    TriggerBlock b;
    b.rangeEnabled = true;
    b.rangeMode = mode;
    b.rangeMin = min;
    b.rangeMax = max;
    b.rangeMask = mask;
    return b;
}

// First firing sample of words[1 .. n-2] (words[0] and the last word are
// context only), accepting from `acceptFrom`.
std::int64_t fire(const Configuration& c, const std::vector<std::uint32_t>& words, std::int64_t acceptFrom = 0)
{
    TriggerEvaluator e(c);
    return e.scan(words.data() + 1, words.size() - 2, 0, acceptFrom);
}

Configuration withA(const TriggerBlock& a)
{
    Configuration c;
    c.enableA = true;
    c.blocks[0] = a;
    return c;
}

} // namespace

TEST(SimTriggerEvaluator, RangeModes)
{
    //                     ctx  0  1  2  3  4  5  ctx
    const std::vector<std::uint32_t> w{0, 4, 6, 2, 9, 5, 7, 0};
    EXPECT_EQ(fire(withA(range(0, 0, 5)), w), 4);     // equal to max
    EXPECT_EQ(fire(withA(range(1, 2, 5)), w), 2);     // min or max
    EXPECT_EQ(fire(withA(range(2, 3, 7)), w), 2);     // outside 3..7
    EXPECT_EQ(fire(withA(range(3, 8, 10)), w), 3);    // inside 8..10
    EXPECT_EQ(fire(withA(range(0, 0, 1, 0x1)), w), 3); // masked: 9 & 1 == 1
}

TEST(SimTriggerEvaluator, EdgesLookAtThePreviousSample)
{
    TriggerBlock b;
    b.clockChannel = 1;
    const std::vector<std::uint32_t> w{2, 2, 0, 0, 2, 2, 0, 0};
    b.edge = 0;
    EXPECT_EQ(fire(withA(b), w), 3);
    b.edge = 1;
    EXPECT_EQ(fire(withA(b), w), 1);
    b.edge = 2;
    EXPECT_EQ(fire(withA(b), w, 2), 3);
    b.edge = 3; // no edge condition and nothing else: holds at once
    EXPECT_EQ(fire(withA(b), w), 0);
}

TEST(SimTriggerEvaluator, DurationCountsConsecutiveSamplesFromTheFirst)
{
    TriggerBlock b = range(0, 0, 7);
    b.durationEnabled = true;
    b.durationMode = 0;
    b.durationMax = 3;
    // Runs of 7: two samples, then four samples.
    const std::vector<std::uint32_t> w{7, 7, 7, 1, 7, 7, 7, 7, 0};
    EXPECT_EQ(fire(withA(b), w), 5); // the context word before sample 0 does not count
    b.durationMode = 3;              // inside 2..3
    b.durationMin = 2;
    EXPECT_EQ(fire(withA(b), w), 1);
    b.durationMode = 2; // outside 2..3: counts of 1 or 4 (the range must hold too)
    EXPECT_EQ(fire(withA(b), w), 0);
    EXPECT_EQ(fire(withA(b), w, 1), 3);
    b.durationMode = 1; // equal to min or max
    b.durationMin = 4;
    b.durationMax = 9;
    EXPECT_EQ(fire(withA(b), w), 6);
}

TEST(SimTriggerEvaluator, EqualityTakesNextCurrentOrPrevious)
{
    TriggerBlock b;
    b.equalEnabled = true;
    b.equalMask = 0xF0;
    b.equalValue = 0x50;
    const std::vector<std::uint32_t> w{0x00, 0x01, 0x02, 0x53, 0x04, 0x05, 0x06};
    b.equalMode = 0;
    EXPECT_EQ(fire(withA(b), w), 1);
    b.equalMode = 1;
    EXPECT_EQ(fire(withA(b), w), 2);
    b.equalMode = 2;
    EXPECT_EQ(fire(withA(b), w), 3);
}

TEST(SimTriggerEvaluator, BlocksCombineByTheLogicFlag)
{
    Configuration c;
    c.blocks[0] = range(0, 0, 1, 0x1);
    c.blocks[1] = range(0, 0, 2, 0x2);
    const std::vector<std::uint32_t> w{0, 1, 0, 2, 3, 0};
    c.enableA = c.enableB = true;
    EXPECT_EQ(fire(c, w), 0);      // either
    c.logicBoth = true;
    EXPECT_EQ(fire(c, w), 3);      // both
    c.enableA = false;             // one block: the flag does not matter
    EXPECT_EQ(fire(c, w), 2);
    c.enableB = false;
    EXPECT_FALSE(TriggerEvaluator(c).waits());
    c.blocks[0] = none();
    c.enableA = true;
    EXPECT_TRUE(TriggerEvaluator(c).waits());
}

TEST(SimTriggerEvaluator, NothingBeforeAcceptFrom)
{
    const std::vector<std::uint32_t> w{0, 5, 5, 5, 5, 5, 0};
    EXPECT_EQ(fire(withA(range(0, 0, 5)), w, 3), 3);
    EXPECT_EQ(fire(withA(range(0, 0, 5)), w, 9), -1);
}
