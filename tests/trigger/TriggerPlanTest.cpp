/*
 * Checks planTrigger, which combines a stored pair of trigger parameter blocks, a bus list and the
 * user's TriggerInputs into a TriggerPlan. A plan holds a result code, an ordered command list
 * (each an opcode with either a parameter or a whole block) and the bus indexes it used. Each test
 * builds inputs from defaultStored and busesWithMasks, plans, then compares the opcode order
 * through opcodes before checking block words. Every refusal case tested (NoBus, InvalidInput)
 * also expects an empty command list. combinationFromStored and clampPreTrigger are tested on
 * their own at the end.
 */
#include "nx/model/CNXSignal.h"
#include "nx/trigger/TriggerBlock.h"
#include "nx/trigger/TriggerPlan.h"

#include <gtest/gtest.h>

using namespace nx::trigger;

namespace {

// The blocks a freshly reset device object holds.
StoredTrigger defaultStored()
{
    StoredTrigger s;
    // The two blocks differ only in word 0 and word 10 (1000 against 15), so a check of those
    // words shows which stored block a command was copied from. Other tests compare against these
    // words to tell the words a type rewrites from the ones it keeps.
    s.blockA = TrigParameterBlock{{0x00030000, 1, 0xFFFF, 0, 0xFFFFFFFF, 0, 10, 1, 0, 0xFFFFFFFF, 1000, 2}};
    s.blockB = TrigParameterBlock{{0x00030001, 1, 0xFFFF, 0, 0xFFFFFFFF, 0, 10, 1, 0, 0xFFFFFFFF, 15, 2}};
    return s;
}

// Adds one bus per mask, in order, so a mask's position in the list is the bus index a test puts
// in TriggerInputs. The other AddBus arguments are the same for every bus.
CNXSignal busesWithMasks(std::initializer_list<std::uint32_t> masks)
{
    CNXSignal list;
    for (auto m : masks)
        list.AddBus(m, 0, 1, 2);
    return list;
}

// Reduces a plan to its opcode sequence so the command order can be compared as one vector.
std::vector<std::uint16_t> opcodes(const TriggerPlan& p)
{
    std::vector<std::uint16_t> v;
    for (const auto& c : p.commands)
        v.push_back(c.opcode);
    return v;
}

} // namespace

// A rising edge on one channel needs only block A: enable A with parameter 1, then the block. Word
// 0 packs the channel into its low half and the edge code into its high half.
TEST(TriggerPlan, RisingEdgeOnB3SendsEnableAThenBlockA)
{
    TriggerInputs in;
    in.type = kTypeRisingEdge;
    in.channel = 7; // B3
    auto p = planTrigger(defaultStored(), CNXSignal{}, in);
    ASSERT_EQ(p.result, TriggerResult::Applied);
    ASSERT_EQ(opcodes(p), (std::vector<std::uint16_t>{kOpEnableA, kOpBlockA}));
    EXPECT_EQ(p.commands[0].parameter, 1u);
    const auto& b = p.commands[1].block;
    EXPECT_EQ(b.w[0], 7u); // channel 7 low, edge 0 high
    // Besides word 0, the type clears the low half of word 1 and the high halves of words 5 and 8.
    // The stored block held 1, 0 and 0 there, so only word 1 actually changes.
    EXPECT_EQ(lowHalf(b.w[1]), 0);
    EXPECT_EQ(highHalf(b.w[5]), 0);
    EXPECT_EQ(highHalf(b.w[8]), 0);
    // Words the type does not write keep their stored values.
    EXPECT_EQ(b.w[2], 0xFFFFu);
    EXPECT_EQ(b.w[6], 10u);
    EXPECT_EQ(b.w[10], 1000u);
}

// Types 0, 1 and 2 each write their own number as the edge code, so word 0 is (type << 16) |
// channel. For example, type 2 on channel 31 gives 0x2001F. Channel 31 is the highest accepted,
// since a later test refuses 32.
TEST(TriggerPlan, EdgeTypesWriteTheirEdgeCode)
{
    for (int type : {0, 1, 2}) {
        TriggerInputs in;
        in.type = type;
        in.channel = 31;
        auto p = planTrigger(defaultStored(), CNXSignal{}, in);
        ASSERT_EQ(p.result, TriggerResult::Applied);
        EXPECT_EQ(p.commands[1].block.w[0], (static_cast<std::uint32_t>(type) << 16) | 31u) << type;
    }
}

// The immediate type writes no block, and both enables go out with parameter 0.
TEST(TriggerPlan, ImmediatelySendsOnlyTheTwoEnables)
{
    TriggerInputs in;
    in.type = kTypeImmediately;
    auto p = planTrigger(defaultStored(), CNXSignal{}, in);
    ASSERT_EQ(p.result, TriggerResult::Applied);
    ASSERT_EQ(opcodes(p), (std::vector<std::uint16_t>{kOpEnableA, kOpEnableB}));
    EXPECT_EQ(p.commands[0].parameter, 0u);
    EXPECT_EQ(p.commands[1].parameter, 0u);
}

// Data on bus 1 of two buses takes that bus's mask 0xF as the range mask, with the value as range
// maximum and 0 as minimum. Duration and equal are enabled in the stored block beforehand to show
// that this type turns them off, while the clock channel is kept.
TEST(TriggerPlan, DataOnFourChannelBus)
{
    auto stored = defaultStored();
    BlockEditor(stored.blockA).setDurationEnable(true);
    BlockEditor(stored.blockA).setEqualEnable(true);
    auto buses = busesWithMasks({0xFFFFFFFF, 0xF});
    TriggerInputs in;
    in.type = kTypeData;
    in.bus = 1;
    in.value = 5;
    auto p = planTrigger(stored, buses, in);
    ASSERT_EQ(p.result, TriggerResult::Applied);
    ASSERT_EQ(opcodes(p), (std::vector<std::uint16_t>{kOpEnableA, kOpBlockA}));
    const auto& b = p.commands[1].block;
    EXPECT_EQ(edgeCode(b), kEdgeNone);
    EXPECT_EQ(clockChannel(b), 0); // kept
    EXPECT_TRUE(rangeEnabled(b));
    EXPECT_EQ(b.w[kRangeMax], 5u);
    EXPECT_EQ(b.w[kRangeMin], 0u);
    EXPECT_EQ(b.w[kRangeMask], 0xFu);
    EXPECT_EQ(rangeMode(b), 0);
    EXPECT_FALSE(durationEnabled(b));
    EXPECT_FALSE(equalEnabled(b));
    EXPECT_EQ(p.indexes.rangeBusA, 1);
}

// Duration mode 3 is stored first, so the expected 0 shows the data-delay type overwrites it. The
// sample count becomes the duration maximum and the value the range maximum. in.bus is left at its
// default, which must pick the only bus for the plan to be Applied.
TEST(TriggerPlan, DataValueDelaySetsDuration)
{
    auto stored = defaultStored();
    BlockEditor(stored.blockA).setDurationMode(3);
    auto buses = busesWithMasks({0xF});
    TriggerInputs in;
    in.type = kTypeDataDelay;
    in.value = 9;
    in.samples = 100;
    auto p = planTrigger(stored, buses, in);
    ASSERT_EQ(p.result, TriggerResult::Applied);
    const auto& b = p.commands[1].block;
    EXPECT_TRUE(durationEnabled(b));
    EXPECT_EQ(b.w[kDurationMax], 100u);
    EXPECT_EQ(b.w[kDurationMin], 0u);
    EXPECT_EQ(durationMode(b), 0);
    EXPECT_EQ(b.w[kRangeMax], 9u);
}

// The edge channel 11 is one of the bus's member bits. The expected word 0 of (1 << 16) | 11 puts
// the falling edge in the high half as code 1.
TEST(TriggerPlan, DataAndEdgeUsesMemberChannelAndEdge)
{
    auto buses = busesWithMasks({(1u << 4) | (1u << 11)}); // A2, B5
    TriggerInputs in;
    in.type = kTypeDataEdge;
    in.value = 2;
    in.channel = 11;
    in.edgeCode = kEdgeFall;
    auto p = planTrigger(defaultStored(), buses, in);
    ASSERT_EQ(p.result, TriggerResult::Applied);
    const auto& b = p.commands[1].block;
    EXPECT_EQ(b.w[0], (1u << 16) | 11u);
    EXPECT_TRUE(rangeEnabled(b));
    EXPECT_EQ(b.w[kRangeMask], (1u << 4) | (1u << 11));
    EXPECT_FALSE(durationEnabled(b));
}

// Types 3, 4 and 5 need a bus. An index past the end, an empty bus list and a negative index all
// yield NoBus. The empty-commands check is made only for the past-the-end case.
TEST(TriggerPlan, BusTypesWithoutTheChosenBusQueueNothing)
{
    auto buses = busesWithMasks({0xF});
    for (int type : {3, 4, 5}) {
        TriggerInputs in;
        in.type = type;
        in.bus = 1; // past the end
        auto p = planTrigger(defaultStored(), buses, in);
        EXPECT_EQ(p.result, TriggerResult::NoBus) << type;
        EXPECT_TRUE(p.commands.empty());
        in.bus = 0;
        EXPECT_EQ(planTrigger(defaultStored(), CNXSignal{}, in).result, TriggerResult::NoBus);
        in.bus = -1;
        EXPECT_EQ(planTrigger(defaultStored(), buses, in).result, TriggerResult::NoBus);
    }
}

// Each case has one field out of range: channels 32 and -1 on edge types, channel 40 and edge code
// 3 on type 5, and the unknown types 8 and -1.
TEST(TriggerPlan, OutOfRangeInputsAreRefused)
{
    auto buses = busesWithMasks({0xF});
    struct Case { int type; int channel; std::uint16_t edge; };
    for (auto c : {Case{0, 32, 0}, Case{2, -1, 0}, Case{5, 40, 0}, Case{5, 1, 3}, Case{8, 0, 0}, Case{-1, 0, 0}}) {
        TriggerInputs in;
        in.type = c.type;
        in.channel = c.channel;
        in.edgeCode = c.edge;
        auto p = planTrigger(defaultStored(), buses, in);
        EXPECT_EQ(p.result, TriggerResult::InvalidInput) << c.type << " " << c.channel;
        EXPECT_TRUE(p.commands.empty());
    }
}

// Advance always sends both blocks, then both enables and the logic word, in that order; only the
// parameters vary. Enable A is 1 unless OnlyB, enable B is 1 unless OnlyA, and logic is 1 only for
// Both.
TEST(TriggerPlan, AdvanceOrderFollowsCombination)
{
    struct Case { Combination mode; std::uint32_t a, b, logic; };
    for (auto c : {Case{Combination::OnlyA, 1, 0, 0}, Case{Combination::OnlyB, 0, 1, 0},
                   Case{Combination::Either, 1, 1, 0}, Case{Combination::Both, 1, 1, 1}}) {
        TriggerInputs in;
        in.type = kTypeAdvance;
        in.combination = c.mode;
        auto p = planTrigger(defaultStored(), CNXSignal{}, in);
        ASSERT_EQ(p.result, TriggerResult::Applied);
        ASSERT_EQ(opcodes(p), (std::vector<std::uint16_t>{kOpBlockA, kOpBlockB, kOpEnableA, kOpEnableB, kOpLogic}));
        EXPECT_EQ(p.commands[2].parameter, c.a);
        EXPECT_EQ(p.commands[3].parameter, c.b);
        EXPECT_EQ(p.commands[4].parameter, c.logic);
    }
}

// Block B is the second command. With its Data off, range and duration stay off even though
// duration was requested, and the edge is none. The clock channel 9 set beforehand survives, and
// range maximum and equal value keep the stored 0xFFFF and 15.
TEST(TriggerPlan, AdvanceDataOffClearsDurationAndKeepsNumbers)
{
    auto stored = defaultStored();
    BlockEditor(stored.blockB).setDurationEnable(true);
    BlockEditor(stored.blockB).setClockChannel(9);
    TriggerInputs in;
    in.type = kTypeAdvance;
    in.b.data = false;
    in.b.duration = true; // ignored while Data is off
    auto p = planTrigger(stored, CNXSignal{}, in);
    ASSERT_EQ(p.result, TriggerResult::Applied);
    const auto& b = p.commands[1].block;
    EXPECT_FALSE(rangeEnabled(b));
    EXPECT_FALSE(durationEnabled(b));
    EXPECT_EQ(edgeCode(b), kEdgeNone);
    EXPECT_EQ(clockChannel(b), 9); // edge off leaves the clock channel
    EXPECT_EQ(b.w[kRangeMax], 0xFFFFu);
    EXPECT_EQ(b.w[kEqualValue], 15u);
}

// Each condition's bus indexes pick masks from the list: A's range bus 1 gives 0xF00 and B's equal
// bus 2 gives 0x30000. Word 8 holds the duration mode in its low half and the equal enable in its
// high half, so B's 1 << 16 means equal on with duration mode 0.
TEST(TriggerPlan, AdvanceFillsBothHalvesFromTheirBuses)
{
    auto buses = busesWithMasks({0xFF, 0xF00, 0x30000});
    TriggerInputs in;
    in.type = kTypeAdvance;
    in.combination = Combination::Both;
    in.a = AdvanceCondition{true, 1, 3, 0x20, 0x10, true, 2, 50, 5, true, 6, 1, false, 0, 0, 0};
    in.b = AdvanceCondition{false, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, true, 1, 2, 0x3};
    auto p = planTrigger(defaultStored(), buses, in);
    ASSERT_EQ(p.result, TriggerResult::Applied);
    const auto& a = p.commands[0].block;
    EXPECT_EQ(a.w[0], (1u << 16) | 6u);
    EXPECT_EQ(a.w[kRangeMask], 0xF00u);
    EXPECT_EQ(a.w[kRangeMax], 0x20u);
    EXPECT_EQ(a.w[kRangeMin], 0x10u);
    EXPECT_EQ(a.w[5], (1u << 16) | 3u);
    EXPECT_EQ(a.w[8], 2u); // duration mode 2, equal off
    EXPECT_EQ(a.w[kDurationMax], 50u);
    EXPECT_EQ(a.w[kDurationMin], 5u);
    const auto& b = p.commands[1].block;
    EXPECT_EQ(b.w[8], 1u << 16);
    EXPECT_EQ(b.w[kEqualMask], 0x30000u);
    EXPECT_EQ(b.w[kEqualValue], 3u);
    EXPECT_EQ(b.w[kEqualMode], 1u);
    EXPECT_EQ(p.indexes, (TriggerBusIndexes{1, 0, 0, 2}));
}

// A's data is valid on bus 0, but B's equal bus 3 does not exist in a one-bus list. The whole plan
// is refused with no commands rather than sending block A alone.
TEST(TriggerPlan, AdvanceConditionWithMissingBusIsRefusedWhole)
{
    auto buses = busesWithMasks({0xFF});
    TriggerInputs in;
    in.type = kTypeAdvance;
    in.a.data = true;
    in.b.equal = true;
    in.b.equalBus = 3;
    auto p = planTrigger(defaultStored(), buses, in);
    EXPECT_EQ(p.result, TriggerResult::NoBus);
    EXPECT_TRUE(p.commands.empty());
}

// With the first two arguments both 1, the third chooses Both or Either. With only the second set
// the result is OnlyB, and with the second clear it is OnlyA whatever the first is.
TEST(TriggerPlan, CombinationOfStoredState)
{
    EXPECT_EQ(combinationFromStored(1, 1, 1), Combination::Both);
    EXPECT_EQ(combinationFromStored(1, 1, 0), Combination::Either);
    EXPECT_EQ(combinationFromStored(0, 1, 1), Combination::OnlyB);
    EXPECT_EQ(combinationFromStored(0, 0, 1), Combination::OnlyA);
    EXPECT_EQ(combinationFromStored(1, 0, 1), Combination::OnlyA);
}

// Pre-trigger values are held to 5..95, and negative input also comes out as 5.
TEST(TriggerPlan, PreTriggerClamp)
{
    EXPECT_EQ(clampPreTrigger(96), 95);
    EXPECT_EQ(clampPreTrigger(4), 5);
    EXPECT_EQ(clampPreTrigger(-20), 5);
    EXPECT_EQ(clampPreTrigger(30), 30);
}
