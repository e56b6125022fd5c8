/*
 * Tests how ApplyTrigger and ApplyPreTrigger stage trigger changes on a CNXDoc. The trigger type
 * and dialog selections change at once. The enable flags, logic, trigger blocks and pre-trigger
 * percent change only when runDevicePass runs the queued commands. PreTriggerSlider wraps
 * ApplyPreTrigger for a slider, so that moving back to a value replaces a move still pending.
 */
#include "nx/acquisition/CNXDoc.h"
#include "nx/trigger/ApplyTrigger.h"
#include "nx/trigger/TriggerBlock.h"

#include <gtest/gtest.h>

using namespace nx::trigger;

namespace {

// A document with no instrument: a device pass applies the queued commands only.
class ApplyTriggerTest : public ::testing::Test {
protected:
    void SetUp() override { doc.initialiseSettings(0); }
    // Buses are indexed in the order they are added; in.bus = 1 below picks the second.
    void addBus(std::uint32_t mask) { doc.lockDisplayData().displayedBuses().AddBus(mask, 0, 1, 2); }

    CNXDoc doc;
};

} // namespace

TEST_F(ApplyTriggerTest, DataTriggerReachesTheSettingsThroughTheQueue)
{
    addBus(0xFFFFFFFF);
    addBus(0xF);
    TriggerInputs in;
    in.type = kTypeData;
    in.bus = 1;
    in.value = 5;
    ASSERT_EQ(ApplyTrigger(doc, in), TriggerResult::Applied);
    EXPECT_EQ(doc.settings().triggerType, kTypeData);
    EXPECT_EQ(doc.settings().triggerDialogSelections[0], 1);
    // Enable flags and trigger blocks stay at their defaults until the device pass.
    EXPECT_EQ(doc.settings().triggerAEnable, 0); // not applied before the device pass

    doc.runDevicePass();
    const auto a = doc.settings().triggerBlock(0);
    EXPECT_EQ(doc.settings().triggerAEnable, 1);
    EXPECT_EQ(a.w[kRangeMax], 5u);
    // Bus 1's mask 0xF becomes block A's range mask and the value 5 its range maximum.
    EXPECT_EQ(a.w[kRangeMask], 0xFu);
    EXPECT_EQ(edgeCode(a), kEdgeNone);
    EXPECT_EQ(doc.settings().triggerBlock(1).w[kEqualValue], 15u); // block B untouched
}

TEST_F(ApplyTriggerTest, BusTypeWithoutBusesChangesNothing)
{
    TriggerInputs in;
    in.type = kTypeDataEdge;
    // A bus-based type with no bus returns NoBus, and triggerType stays at its initial
    // kTypeImmediately. Nothing is queued either.
    EXPECT_EQ(ApplyTrigger(doc, in), TriggerResult::NoBus);
    EXPECT_EQ(doc.settings().triggerType, kTypeImmediately);
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().triggerAEnable, 0);
    EXPECT_EQ(doc.settings().triggerBlock(0).w[0], defaultTriggerBlockA().w[0]);
}

TEST_F(ApplyTriggerTest, ImmediatelyAfterAdvanceSwitchesBothOff)
{
    TriggerInputs in;
    in.type = kTypeAdvance;
    in.combination = Combination::Both;
    ASSERT_EQ(ApplyTrigger(doc, in), TriggerResult::Applied);
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().triggerAEnable, 1);
    EXPECT_EQ(doc.settings().triggerBEnable, 1);
    EXPECT_EQ(doc.settings().triggerLogic, 1);
    in.type = kTypeImmediately;
    // Immediately queues both enables off; the next pass applies it.
    ASSERT_EQ(ApplyTrigger(doc, in), TriggerResult::Applied);
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().triggerAEnable, 0);
    EXPECT_EQ(doc.settings().triggerBEnable, 0);
    EXPECT_EQ(doc.settings().triggerLogic, 1); // logic is left as it was
}

TEST_F(ApplyTriggerTest, PreTriggerQueuesOnlyChanges)
{
    // false means nothing was queued: 50 already matches the stored percent. 200 is stored as 95,
    // so 96, which also ends up as 95, queues nothing.
    EXPECT_FALSE(ApplyPreTrigger(doc, 50));
    EXPECT_TRUE(ApplyPreTrigger(doc, 200));
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().preTriggerPercent, 95);
    EXPECT_FALSE(ApplyPreTrigger(doc, 96));
}

TEST_F(ApplyTriggerTest, SliderMovedAwayAndBackRestoresTheStoredPercent)
{
    PreTriggerSlider slider(doc);
    EXPECT_TRUE(slider.moved(40));
    // Moving back to 50 while 40 is still queued returns true and queues 50 again. A repeated 50
    // returns false.
    EXPECT_TRUE(slider.moved(50)); // the 40 still pending must not win
    EXPECT_FALSE(slider.moved(50));
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().preTriggerPercent, 50);
    EXPECT_TRUE(slider.moved(30));
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().preTriggerPercent, 30);
}
