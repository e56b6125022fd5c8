// The mark list: initial marks, names, ids, and the mark commands.
#include "nx/measure/CMeasure.h"

#include "scripted_dialogs.h"

#include <nx/acquisition/CNXDoc.h>

#include <gtest/gtest.h>

using namespace nx::measure;

namespace {

// The fields go in the order position, colour, name, id. Every mark made here is coloured 0xFF.
MarkRecord mark(std::int32_t position, const char16_t* name, std::int32_t id)
{
    return MarkRecord{position, 0xFF, name, id};
}

// The fixture gives the CMeasure a scripted dialog set and a document. By default the mark dialog
// answers OK with the values it was opened with.
struct Marks : ::testing::Test {
    Marks()
    {
        m.setDialogs(&dialogs);
        m.setDocument(&doc);
        dialogs.mark = [](const MarkDialogValues& v) { return std::optional(unchanged(v)); };
    }
    // Centre and count as a document shows them: count 2048, centre as queued.
    void centreAt(std::uint32_t c)
    {
        doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, c));
        doc.runDisplayPass();
    }
    CNXDoc doc;
    CMeasure m;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Marks, ANewViewHasM1AndM2)
{
    // A fresh CMeasure is built here without the fixture's dialogs and document. Its two marks sit
    // at 904 and 1144, with ids 0 and 1.
    const CMeasure fresh;
    ASSERT_EQ(fresh.marks().size(), 2u);
    EXPECT_EQ(fresh.marks()[0], (MarkRecord{904, 0x00FFFF00, u"M1", 0}));
    EXPECT_EQ(fresh.marks()[1], (MarkRecord{1144, 0x0000FFFF, u"M2", 1}));
}

TEST_F(Marks, NewMarkWithTheDefaultsAppendsARedM3AtZero)
{
    // NewMark opens the dialog once, already filled with the next free name. Accepting the
    // defaults appends the mark at position 0, colour 0xFF, with the next id, 2.
    ASSERT_TRUE(m.NewMark());
    ASSERT_EQ(dialogs.markOpened.size(), 1u);
    EXPECT_EQ(dialogs.markOpened[0].name, u"M3");
    ASSERT_EQ(m.marks().size(), 3u);
    EXPECT_EQ(m.marks()[2], (MarkRecord{0, 0x000000FF, u"M3", 2}));
}

TEST_F(Marks, NewMarkCentredTakesTheCentreSampleAndCancelAddsNothing)
{
    // With "centre the window" ticked, the new mark takes the document's centre sample, 5000,
    // rather than the number box.
    centreAt(5000);
    dialogs.mark = [](const MarkDialogValues& v) {
        MarkDialogControls c = unchanged(v);
        c.centreTheWindow = true;
        return std::optional(c);
    };
    ASSERT_TRUE(m.NewMark());
    EXPECT_EQ(m.marks().back().position, 5000);

    // An empty optional stands for Cancel: NewMark returns false and appends nothing.
    dialogs.mark = [](const MarkDialogValues&) { return std::optional<MarkDialogControls>(); };
    EXPECT_FALSE(m.NewMark());
    EXPECT_EQ(m.marks().size(), 3u);
}

TEST_F(Marks, NewMarkRefusesABlankNameAndClampsATypedPosition)
{
    // A name of only whitespace is refused and nothing is added.
    dialogs.mark = [](const MarkDialogValues& v) {
        MarkDialogControls c = unchanged(v);
        c.name = u"  \t ";
        return std::optional(c);
    };
    EXPECT_FALSE(m.NewMark());
    dialogs.mark = [](const MarkDialogValues& v) {
        MarkDialogControls c = unchanged(v);
        // The name keeps its spaces. The typed 99999 is clamped to the capture's last sample.
        c.name = u" edge ";
        c.samples = u"99999";
        return std::optional(c);
    };
    ASSERT_TRUE(m.NewMark());
    EXPECT_EQ(m.marks().back().position, 2047); // a 2048-sample capture
    EXPECT_EQ(m.marks().back().name, u" edge "); // stored as typed
}

TEST(MarkNames, NextMarkNameIsTheFirstFreeExactName)
{
    // Candidates M1, M2, ... are tried in order, and the first one no mark has by exact,
    // case-sensitive name is taken. So "m3" leaves M3 free, and a lone M2 leaves M1 free.
    struct Case {
        std::vector<MarkRecord> marks;
        const char16_t* expected;
    } cases[] = {
        {{}, u"M1"},
        {{mark(0, u"M1", 0), mark(0, u"M2", 1)}, u"M3"},
        {{mark(0, u"M1", 0), mark(0, u"M2", 1), mark(0, u"M3", 2)}, u"M4"},
        {{mark(0, u"M1", 0), mark(0, u"M2", 1), mark(0, u"m3", 2)}, u"M3"},
        {{mark(0, u"M2", 0)}, u"M1"},
    };
    for (const Case& c : cases) {
        CMeasure m;
        // `marks()` returns the list itself, so assigning to it replaces the marks.
        m.marks() = c.marks;
        EXPECT_EQ(m.NextMarkName(), c.expected);
    }
}

TEST(MarkNames, MarkNameIsTForMinusOneAndTheFirstHolderOfAnId)
{
    CMeasure m;
    // Two marks share id 4, and MarkName returns the first holder's name. Id -1 always names the
    // trigger, T. An id no mark holds gives an empty name.
    m.marks() = {mark(0, u"first", 4), mark(0, u"second", 4)}; // as a workspace may hold them
    EXPECT_EQ(m.MarkName(-1), u"T");
    EXPECT_EQ(m.MarkName(4), u"first");
    EXPECT_EQ(m.MarkName(9), u"");
}

TEST_F(Marks, DeletingTheThirdOfThreeMarksLetsTheNextNewMarkTakeItsId)
{
    // The new mark takes id 2. Once it is deleted, id 2 is free again.
    ASSERT_TRUE(m.NewMark()); // ids 0, 1, 2
    ASSERT_TRUE(m.DeleteMark(2));
    ASSERT_TRUE(m.NewMark());
    EXPECT_EQ(m.marks().back().id, 2);
}

TEST_F(Marks, ANewMarkNeverTakesAnIdAnotherMarkStillHolds)
{
    ASSERT_TRUE(m.NewMark()); // M1 0, M2 1, M3 2
    // Fields: from-mark id, to-mark id, type, channel, serial. This one runs from M3 (id 2) to T.
    m.measurements().push_back(MeasureRecord{2, -1, kInterval, 0, 2});
    // Deleting M1 also removes both initial measurements, since both named id 0, and leaves this
    // one.
    ASSERT_TRUE(m.DeleteMark(0)); // M2 1, M3 2 left: two marks, and id 2 is held
    // Two marks remain, yet the new id is 3, not 2, because M3 still holds 2.
    ASSERT_TRUE(m.NewMark());
    EXPECT_EQ(m.marks().back().id, 3);
    // The measurement on M3 still measures M3.
    ASSERT_EQ(m.measurements().size(), 1u);
    EXPECT_EQ(m.MarkName(m.measurements()[0].fromMarkId), u"M3");
}

TEST_F(Marks, DeleteMarkTakesTheMeasurementsThatNamedIt)
{
    // The first measurement names id 0 as its start and the third names it as its end. The second
    // uses only T and M2, so it is the only one kept.
    m.measurements() = {MeasureRecord{0, 1, kInterval, 0, 0}, MeasureRecord{-1, 1, kInterval, 0, 1},
                        MeasureRecord{1, 0, kRate, 0, 2}};
    ASSERT_TRUE(m.DeleteMark(0)); // M1
    ASSERT_EQ(m.measurements().size(), 1u);
    EXPECT_EQ(m.measurements()[0], (MeasureRecord{-1, 1, kInterval, 0, 1}));
    ASSERT_EQ(m.marks().size(), 1u);
    EXPECT_EQ(m.marks()[0].name, u"M2");
}

TEST_F(Marks, BadIndexesChangeNothing)
{
    // With two marks, only indexes 0 and 1 are valid. Every other index returns false without
    // opening a dialog.
    for (long long i : {-1LL, 2LL, 1000LL}) {
        EXPECT_FALSE(m.DeleteMark(i));
        EXPECT_FALSE(m.EditMark(i));
    }
    EXPECT_EQ(m.marks().size(), 2u);
    EXPECT_TRUE(dialogs.markOpened.empty());
}

TEST_F(Marks, EditMarkStoresTheThreeValuesAndKeepsTheId)
{
    // The answer changes all three editable values. Only the id stays fixed.
    dialogs.mark = [](const MarkDialogValues& v) {
        MarkDialogControls c = unchanged(v);
        c.name = u"edge";
        c.color = 0x00123456;
        c.samples = u"17";
        return std::optional(c);
    };
    // The dialog opens with the mark's current position and colour. "17" becomes the new position.
    ASSERT_TRUE(m.EditMark(1));
    ASSERT_EQ(dialogs.markOpened.size(), 1u);
    EXPECT_EQ(dialogs.markOpened[0].position, 1144);
    EXPECT_EQ(dialogs.markOpened[0].color, 0x0000FFFFu);
    EXPECT_EQ(m.marks()[1], (MarkRecord{17, 0x00123456, u"edge", 1}));
}

TEST_F(Marks, EditMarkBeyondTheCaptureKeepsItsPositionUnlessAnotherIsGiven)
{
    // The 2048-sample capture is shown; M2 was placed in a longer one.
    m.marks()[1].position = 51311;
    // The dialog with a new colour and the number box as given, or as typed.
    auto answer = [this](std::optional<std::u16string> typed) {
        dialogs.mark = [typed](const MarkDialogValues& v) {
            MarkDialogControls c = unchanged(v);
            c.color = 0x00123456;
            if (typed)
                c.samples = *typed;
            return std::optional(c);
        };
    };
    // With the number box left as opened, the stored position 51311 stays, even though it lies
    // beyond the 2048-sample capture.
    answer(std::nullopt);
    ASSERT_TRUE(m.EditMark(1));
    EXPECT_EQ(m.marks()[1], (MarkRecord{51311, 0x00123456, u"M2", 1}));
    // Typed as the last sample, where it is drawn: no move either.
    answer(u"2047");
    ASSERT_TRUE(m.EditMark(1));
    EXPECT_EQ(m.marks()[1].position, 51311);
    // 2000 differs from the drawn sample 2047, so the mark moves there.
    answer(u"2000");
    ASSERT_TRUE(m.EditMark(1));
    EXPECT_EQ(m.marks()[1].position, 2000);
}

TEST(MarkDialogRules, SamplesAreDigitsClampedToTheCapture)
{
    // The result is clamped to count - 1. An empty text gives 0, and so does a count of 0. A digit
    // string too long for any integer still clamps to the last sample.
    EXPECT_EQ(samplesPosition(u"99999", 2048), 2047);
    EXPECT_EQ(samplesPosition(u"2047", 2048), 2047);
    EXPECT_EQ(samplesPosition(u"2048", 2048), 2047);
    EXPECT_EQ(samplesPosition(u"", 2048), 0);
    EXPECT_EQ(samplesPosition(u"99999999999999999999", 67108352), 67108351);
    EXPECT_EQ(samplesPosition(u"5", 0), 0);
    // Whitespace beyond ASCII, such as U+3000, also counts as blank. A name with any other
    // character is not blank.
    EXPECT_TRUE(isBlankName(u""));
    EXPECT_TRUE(isBlankName(u" \t\r\n\u3000"));
    EXPECT_FALSE(isBlankName(u" a "));
}
