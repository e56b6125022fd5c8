// The measurement list and its dialog operations.
#include "nx/measure/CMeasure.h"

#include "scripted_dialogs.h"

#include <gtest/gtest.h>

using namespace nx::measure;

namespace {

// Only dialogs are set; these tests use no document.
struct Measurements : ::testing::Test {
    Measurements() { m.setDialogs(&dialogs); }
    CMeasure m;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Measurements, ANewViewMeasuresIntervalAndCyclesFromM1ToM2)
{
    // Both run from id 0 to id 1 on channel 0, and their serials are 0 and 1.
    ASSERT_EQ(m.measurements().size(), 2u);
    EXPECT_EQ(m.measurements()[0], (MeasureRecord{0, 1, kInterval, 0, 0}));
    EXPECT_EQ(m.measurements()[1], (MeasureRecord{0, 1, kCycles, 0, 1}));
}

TEST_F(Measurements, NewMeasurementOpensOnTToTheFirstMarkAndAppendsOnOk)
{
    // Dialog values are list positions: 0 is T, then the marks in list order. So {2, 0} becomes
    // from M2 (id 1) to T (id -1), and the record gets the next serial, 2.
    dialogs.measure = [](const MeasureDialogValues&) { return std::optional(MeasureDialogValues{2, 0, kTransitions, 5}); };
    ASSERT_TRUE(m.NewMeasurement());
    ASSERT_EQ(dialogs.measureOpened.size(), 1u);
    EXPECT_EQ(dialogs.measureOpened[0], (MeasureDialogValues{0, 1, kInterval, 0}));
    EXPECT_EQ(dialogs.entriesShown[0], (std::vector<std::u16string>{u"T", u"M1", u"M2"}));
    ASSERT_EQ(m.measurements().size(), 3u);
    EXPECT_EQ(m.measurements()[2], (MeasureRecord{1, -1, kTransitions, 5, 2}));

    // Cancel returns false and leaves the list as it was.
    dialogs.measure = [](const MeasureDialogValues&) { return std::optional<MeasureDialogValues>(); };
    EXPECT_FALSE(m.NewMeasurement());
    EXPECT_EQ(m.measurements().size(), 3u);
}

TEST_F(Measurements, NewMeasurementClampsWhatTheDialogReturns)
{
    // Each field is clamped. 9 becomes the last position (M2, id 1), -4 becomes T, type 7 becomes
    // kCycles, and channel 40 becomes 31.
    dialogs.measure = [](const MeasureDialogValues&) { return std::optional(MeasureDialogValues{9, -4, 7, 40}); };
    ASSERT_TRUE(m.NewMeasurement());
    EXPECT_EQ(m.measurements().back(), (MeasureRecord{1, -1, kCycles, 31, 2}));
}

TEST_F(Measurements, EditMeasurementLimitsTheIndexAndKeepsTheSerial)
{
    // The index is clamped into the list. The dialog opens with the record's ids turned back into
    // list positions (ids 0 and 1 become positions 1 and 2), and the edited record keeps serial 1.
    dialogs.measure = [](const MeasureDialogValues&) { return std::optional(MeasureDialogValues{0, 2, kRate, 3}); };
    ASSERT_TRUE(m.EditMeasurement(99)); // taken as the last one
    EXPECT_EQ(dialogs.measureOpened.back(), (MeasureDialogValues{1, 2, kCycles, 0}));
    EXPECT_EQ(m.measurements()[1], (MeasureRecord{-1, 1, kRate, 3, 1}));
    ASSERT_TRUE(m.EditMeasurement(-5)); // taken as the first one
    EXPECT_EQ(dialogs.measureOpened.back(), (MeasureDialogValues{1, 2, kInterval, 0}));
    m.measurements().clear();
    // On an empty list, no index is valid.
    EXPECT_FALSE(m.EditMeasurement(0));
}

TEST_F(Measurements, DeleteMeasurementOnlyInRange)
{
    // Only indexes 0 and 1 exist. Deleting index 0 leaves the Cycles measurement.
    EXPECT_FALSE(m.DeleteMeasurement(-1));
    EXPECT_FALSE(m.DeleteMeasurement(2));
    ASSERT_TRUE(m.DeleteMeasurement(0));
    ASSERT_EQ(m.measurements().size(), 1u);
    EXPECT_EQ(m.measurements()[0].type, kCycles);
}

TEST_F(Measurements, IdsAndListPositions)
{
    m.marks() = {MarkRecord{0, 0, u"a", 5}, MarkRecord{0, 0, u"b", 7}};
    // T is position 0, and each mark's position is its list index plus one. An unknown id also
    // maps to 0.
    EXPECT_EQ(m.listPositionOfId(-1), 0);
    EXPECT_EQ(m.listPositionOfId(5), 1);
    EXPECT_EQ(m.listPositionOfId(7), 2);
    EXPECT_EQ(m.listPositionOfId(6), 0); // not found shows as "T"
    EXPECT_EQ(m.idOfListPosition(0), -1);
    EXPECT_EQ(m.idOfListPosition(2), 7);
}

TEST(MeasureDialogRules, ClampAndChannelList)
{
    // The second argument is the entry count. Positions are clamped to 0..count-1, the type to
    // 0..3, and the channel to 0..31.
    EXPECT_EQ(clampMeasureDialog({-1, 5, -2, 99}, 3), (MeasureDialogValues{0, 2, 0, 31}));
    EXPECT_EQ(clampMeasureDialog({1, 1, 4, -1}, 1), (MeasureDialogValues{0, 0, 3, 0}));
    // Only Transitions and Cycles use a channel.
    EXPECT_FALSE(measureChannelShown(kInterval));
    EXPECT_FALSE(measureChannelShown(kRate));
    EXPECT_TRUE(measureChannelShown(kTransitions));
    EXPECT_TRUE(measureChannelShown(kCycles));
}
