// The History pane driven with real mouse clicks and key presses.
#include <nx/history/HistoryPane.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <ctime>

using nx::history::EntryInfo;
using nx::history::HistoryPane;

namespace {

// 2026-12-15 15:04:05.123 UTC
const auto kTime = nx::history::Clock::time_point{} + std::chrono::milliseconds(1797347045123LL);

// Builds `count` entries with serials 1 to `count`, each 1001 ms after the one before and holding
// 2048 samples per serial step. Entry 4 is therefore kTime + 3003 ms with 8192 samples. The rate
// index and the trigger sample are the same for every entry.
std::vector<EntryInfo> entries(int count)
{
    std::vector<EntryInfo> list;
    for (int i = 1; i <= count; ++i) {
        EntryInfo e;
        e.serial = static_cast<std::uint64_t>(i);
        e.time = kTime + std::chrono::milliseconds(1001 * (i - 1));
        e.sampleCount = 2048u * static_cast<std::uint32_t>(i);
        e.rateIndex = 17;
        e.triggerSample = 1024;
        list.push_back(e);
    }
    return list;
}

// Shows a 500 by 300 pane holding four entries and finds its table and follow box by object name.
// The ASSERT_TRUE stops each test before a null pointer could be used.
class Pane : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane.resize(500, 300);
        // Showing the pane lays the table out, so visualItemRect gives real positions for the
        // clicks in clickRow.
        pane.show();
        pane.setEntries(entries(4));
        table = pane.findChild<QTableWidget*>(QStringLiteral("historyTable"));
        follow = pane.findChild<QCheckBox*>(QStringLiteral("followNewest"));
        ASSERT_TRUE(table && follow);
    }
    void clickRow(int row)
    {
        // visualItemRect is in viewport coordinates, so the click goes to the viewport at the
        // centre of the row's first cell.
        const QRect r = table->visualItemRect(table->item(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
    }
    std::uint64_t selectedSerial() const
    {
        const auto rows = table->selectionModel()->selectedRows();
        // Maps the single selected row back to a serial, assuming four entries listed newest
        // first: row 0 is serial 4 and row 2 is serial 2. No selection, or more than one selected
        // row, gives 0.
        return rows.size() == 1 ? 4u - static_cast<std::uint64_t>(rows[0].row()) : 0u;
    }

    HistoryPane pane;
    QTableWidget* table = nullptr;
    QCheckBox* follow = nullptr;
};

TEST_F(Pane, ListsTheNewestFirstWithTimeDepthRateTriggerAndMatch)
{
    ASSERT_EQ(table->rowCount(), 4);
    // Row 0 is serial 4 at kTime + 3003 ms, so its milliseconds read .126.
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("15:04:08.126"));
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("15:04:05.123"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("8192"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("2MS/s"));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("1024"));
    // entries() never sets `matched`, and such an entry leaves the cell empty, unlike one set to
    // false, which shows "no".
    EXPECT_EQ(table->item(0, 4)->text(), QString());
    auto list = entries(2);
    list[0].matched = true;
    list[1].matched = false;
    pane.setEntries(list);
    // Newest first, row 1 holds list[0] (serial 1, matched) and row 0 holds list[1].
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("matched"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("no"));
}

TEST_F(Pane, AClickShowsAnOlderCaptureAndStopsFollowing)
{
    EXPECT_TRUE(pane.followNewest());
    // While following the newest, the newest entry starts out selected.
    EXPECT_EQ(selectedSerial(), 4u);
    QSignalSpy chosen(&pane, &HistoryPane::entryChosen);
    QSignalSpy following(&pane, &HistoryPane::followNewestChanged);
    // Row 2 of four is serial 2. The click chooses it and turns following off, each signal firing
    // exactly once.
    clickRow(2);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toULongLong(), 2u);
    ASSERT_EQ(following.size(), 1);
    EXPECT_FALSE(following[0][0].toBool());
    EXPECT_FALSE(follow->isChecked());

    // New captures arrive: the chosen one stays shown and marked.
    pane.setEntries(entries(5));
    // The fifth entry pushes serial 2 down to row 3. The pane keeps it shown and selected instead
    // of moving on to the newest.
    EXPECT_EQ(pane.shown(), 2u);
    EXPECT_EQ(table->item(3, 0)->isSelected(), true);

    // Follow newest, clicked: the newest is shown again.
    QTest::mouseClick(follow, Qt::LeftButton, {}, QPoint(5, follow->height() / 2));
    // The click lands 5 px from the check box's left end. Ticking it shows serial 5, the newest.
    EXPECT_TRUE(pane.followNewest());
    ASSERT_EQ(following.size(), 2);
    EXPECT_TRUE(following[1][0].toBool());
    EXPECT_EQ(pane.shown(), 5u);
}

TEST_F(Pane, PageUpAndPageDownStepThroughTheEntries)
{
    QSignalSpy chosen(&pane, &HistoryPane::entryChosen);
    // Focus is needed for the key presses below to reach the table.
    table->setFocus();
    // PageUp steps toward older entries: from serial 4, two presses choose 3 and then 2.
    QTest::keyClick(table, Qt::Key_PageUp);
    QTest::keyClick(table, Qt::Key_PageUp);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1][0].toULongLong(), 2u);
    EXPECT_EQ(selectedSerial(), 2u);
    EXPECT_FALSE(pane.followNewest());

    QTest::keyClick(table, Qt::Key_PageUp);
    // Serial 1 is reached on the third press. At the oldest, the fourth press emits no
    // entryChosen, so the count stays at three.
    QTest::keyClick(table, Qt::Key_PageUp); // the oldest: nothing older
    EXPECT_EQ(chosen.size(), 3);
    EXPECT_EQ(pane.shown(), 1u);

    // PageDown steps back 1, 2, 3, 4 without turning following on. Only one more press past the
    // newest turns it on.
    QTest::keyClick(table, Qt::Key_PageDown);
    EXPECT_EQ(pane.shown(), 2u);
    QTest::keyClick(table, Qt::Key_PageDown);
    QTest::keyClick(table, Qt::Key_PageDown);
    EXPECT_EQ(pane.shown(), 4u);
    EXPECT_FALSE(pane.followNewest());
    QTest::keyClick(table, Qt::Key_PageDown); // past the newest: following again
    EXPECT_TRUE(pane.followNewest());
}

} // namespace

int main(int argc, char** argv)
{
    // UTC is set before QApplication is built, so the time column is formatted in UTC and matches
    // the expected texts.
    setenv("TZ", "UTC", 1);
    tzset();
    // The offscreen platform lets the tests run without a display, unless the caller has already
    // chosen a platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
