// The measurement dialog, alone and as CMeasure runs it.
#include "nx/dialogs/CDlgMeasure.h"
#include "nx/dialogs/QtMeasureDialogs.h"

#include "modal_helpers.h"

#include <nx/measure/CMeasure.h>
#include <nx/model/Channels.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace nx::measure;

namespace {

QComboBox* box(QWidget* dlg, const char* id)
{
    // Looks a drop-down list up by its object name; the result is null when no child has that
    // name.
    return dlg->findChild<QComboBox*>(QString::fromLatin1(id));
}

QStringList itemsOf(QComboBox* b)
{
    // Collects every item text in order, so a whole list is compared in one expectation.
    QStringList s;
    for (int i = 0; i < b->count(); ++i)
        s << b->itemText(i);
    return s;
}

void clickOk(QWidget* dlg)
{
    // Matches OK by its text with '&' stripped and clicks it like a user. If none is found, it
    // records a non-fatal failure.
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK"))
            return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no OK button";
}

// Moves a drop-down list's selection with the keyboard.
void choose(QComboBox* b, int index)
{
    // Home puts the selection on row 0 whatever it was before. Then index Down presses reach the
    // wanted row, firing the same change signals as a user would.
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(b, Qt::Key_Down);
}

// The three entries offered as positions in list 1114.
const std::vector<std::u16string> kEntries{u"T", u"M1", u"M2"};

} // namespace

TEST(MeasureDialog, ListsAndClampedSelections)
{
    // The values are out of range: 7 becomes 2 (the last of three entries), -2 becomes 0, 9
    // becomes 3 (the last of four types), and channel 1 selects row 16.
    CDlgMeasure dlg(MeasureDialogValues{7, -2, 9, 1}, kEntries);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Measure"));
    EXPECT_EQ(itemsOf(box(&dlg, "1114")), (QStringList{"T", "M1", "M2"}));
    EXPECT_EQ(itemsOf(box(&dlg, "1118")), (QStringList{"Interval", "Rate", "Transitions", "Cycles"}));
    const QStringList channels = itemsOf(box(&dlg, "1119"));
    // 32 rows: A0 to A15, then B0 to B15.
    ASSERT_EQ(channels.size(), 32);
    EXPECT_EQ(channels[0], QStringLiteral("A0"));
    EXPECT_EQ(channels[15], QStringLiteral("A15"));
    EXPECT_EQ(channels[16], QStringLiteral("B0"));
    EXPECT_EQ(box(&dlg, "1114")->currentIndex(), 2);
    EXPECT_EQ(box(&dlg, "1116")->currentIndex(), 0);
    EXPECT_EQ(box(&dlg, "1118")->currentIndex(), 3);
    EXPECT_EQ(box(&dlg, "1119")->currentIndex(), 16); // channel 1 is B0, row 16
    EXPECT_TRUE(box(&dlg, "1119")->isVisible());
}

TEST(MeasureDialog, TheChannelListFollowsTheType)
{
    CDlgMeasure dlg(MeasureDialogValues{0, 1, kInterval, 0}, kEntries);
    dlg.show();
    QComboBox* type = box(&dlg, "1118");
    QComboBox* channel = box(&dlg, "1119");
    EXPECT_FALSE(channel->isVisible());
    // Visibility of the channel list per type index: only types 2 and 3 show it.
    const bool shown[] = {false, false, true, true};
    // The order 2, 1, 3, 0, 2 crosses from shown to hidden and back several times.
    for (int t : {2, 1, 3, 0, 2}) {
        choose(type, t);
        EXPECT_EQ(type->currentIndex(), t);
        EXPECT_EQ(channel->isVisible(), shown[t]) << t;
    }
}

TEST(MeasureDialog, OkReturnsThePositionsTheTypeAndTheChannelNumber)
{
    CDlgMeasure dlg(MeasureDialogValues{0, 1, kInterval, 0}, kEntries);
    dlg.show();
    choose(box(&dlg, "1114"), 2);
    choose(box(&dlg, "1116"), 0);
    choose(box(&dlg, "1118"), kCycles);
    choose(box(&dlg, "1119"), 17); // B1
    clickOk(&dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Row 17 (B1) comes back as channel 3, which fits row 16 + k being channel 2k + 1.
    EXPECT_EQ(dlg.values(), (MeasureDialogValues{2, 0, kCycles, 3}));
}

TEST(MeasureDialog, NewMeasurementThroughCMeasure)
{
    CMeasure m;
    nx::dialogs::QtMeasureDialogs dialogs(nullptr);
    m.setDialogs(&dialogs);
    // Armed first: NewMeasurement runs the dialog modally and only returns after the timer presses
    // OK.
    whenModal([](QWidget* w) {
        EXPECT_EQ(box(w, "1114")->currentIndex(), 0); // "T"
        EXPECT_EQ(box(w, "1116")->currentIndex(), 1); // the first mark
        choose(box(w, "1118"), kTransitions);
        choose(box(w, "1119"), 3); // A3
        clickOk(w);
    });
    ASSERT_TRUE(m.NewMeasurement());
    // Rows 0 and 1 of the two position lists come back as -1 and 0, and row 3 (A3) as channel 6,
    // which is 2 × 3.
    EXPECT_EQ(m.measurements().back(), (MeasureRecord{-1, 0, kTransitions, 6, 2}));

    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(m.NewMeasurement());
    // The rejected call adds nothing: the list keeps the size it had after the accepted one.
    EXPECT_EQ(m.measurements().size(), 3u);
}

TEST(MeasureDialog, NewMarkThroughCMeasure)
{
    CMeasure m;
    nx::dialogs::QtMeasureDialogs dialogs(nullptr);
    m.setDialogs(&dialogs);
    whenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Mark"));
        // A new mark opens on the name "M3".
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("1109"))->text(), QStringLiteral("M3"));
        clickOk(w);
    });
    ASSERT_TRUE(m.NewMark());
    EXPECT_EQ(m.marks().back(), (MarkRecord{0, 0x000000FF, u"M3", 2}));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The gtest flags are removed before the QApplication is built inside runWidgetTests.
    return runWidgetTests(argc, argv, [] { return RUN_ALL_TESTS(); });
}
