// Start-up choices, the device list, the looks and the panes, as a user
// meets them.
#include "app_look.h"
#include "command_ids.h"
#include "devlist_dialog.h"
#include "main_frame.h"
#include "nx_app.h"

#include <QApplication>
#include <QDockWidget>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace nx::shell;

// The chooser counts its calls so the test can show it is consulted only when there are two or
// more instruments. With one found the result is its own index, 5, and with none it is 0.
TEST(StartUp, TheOneInstrumentFoundIsUsedWhateverItsIndex)
{
    int asked = 0;
    auto chooser = [&asked]() -> std::optional<std::uint16_t> {
        ++asked;
        return std::uint16_t{7};
    };
    EXPECT_EQ(selectDevice({5}, chooser), std::optional<std::uint16_t>(5));
    EXPECT_EQ(selectDevice({}, chooser), std::optional<std::uint16_t>(0));
    EXPECT_EQ(asked, 0);
    // With two instruments the result is whatever the chooser returns, 7, even though 7 is not
    // among the found indices; an empty answer becomes nullopt.
    EXPECT_EQ(selectDevice({0, 2}, chooser), std::optional<std::uint16_t>(7));
    EXPECT_EQ(selectDevice({0, 2}, [] { return std::optional<std::uint16_t>(); }), std::nullopt);
}

TEST(DeviceList, EnterAcceptsTheRowShownAsCurrent)
{
    const std::vector<std::uint16_t> found{3, 9};
    // choose blocks in a modal loop, so this zero-delay timer fires inside that loop and reaches
    // the dialog as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CDlgDevList*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        QTreeWidget* list = dlg->list();
        // Row 0 must already be current and selected before any key is pressed, so Enter alone
        // accepts it and choose returns the found value 3.
        EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());
        QTest::keyClick(list, Qt::Key_Return);
    });
    EXPECT_EQ(CDlgDevList::choose(found), std::optional<std::uint16_t>(3));

    // Arrow down, then Enter: the second instrument.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CDlgDevList*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        QTest::keyClick(dlg->list(), Qt::Key_Down);
        QTest::keyClick(dlg->list(), Qt::Key_Return);
    });
    EXPECT_EQ(CDlgDevList::choose(found), std::optional<std::uint16_t>(9));
}

TEST(DeviceList, DoubleClicksOnARowOrOnEmptySpaceAcceptTheMarkedRow)
{
    const std::vector<std::uint16_t> found{0, 2};
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CDlgDevList*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // Waiting until the window is exposed gives visualItemRect real geometry, so the click
        // lands on row 1.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        QTreeWidget* list = dlg->list();
        const QPoint row1 = list->visualItemRect(list->topLevelItem(1)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row1);
    });
    EXPECT_EQ(CDlgDevList::choose(found), std::optional<std::uint16_t>(2));

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CDlgDevList*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        QTreeWidget* list = dlg->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->topLevelItem(1)).center());
        // Below the last row: the click keeps the mark, the double-click takes it.
        const QPoint empty(list->viewport()->width() / 2, list->viewport()->height() - 3);
        // The assert guards the premise that the point three pixels above the viewport bottom lies
        // below every row.
        ASSERT_EQ(list->itemAt(empty), nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
        // A single click on empty space leaves row 1 marked, so the double-click that follows
        // accepts it and choose returns 2.
        EXPECT_TRUE(list->topLevelItem(1)->isSelected());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    });
    EXPECT_EQ(CDlgDevList::choose(found), std::optional<std::uint16_t>(2));
}

TEST(Looks, EveryLookShowsDisabledTextAsDisabled)
{
    auto& app = *static_cast<QApplication*>(QCoreApplication::instance());
    using namespace nx::cmd;
    for (int look : {LookDefault, LookSky, LookBlue, LookAqua, LookBlack, LookSilver}) {
        applyLook(app, look);
        const QPalette p = QApplication::palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            const QColor on = p.color(QPalette::Active, role);
            const QColor off = p.color(QPalette::Disabled, role);
            // Sum of per-channel RGB differences: black (0,0,0) against grey (128,128,128) gives
            // 384, while a gap of 40 per channel gives exactly 120, the least that passes.
            const int distance = std::abs(on.red() - off.red()) + std::abs(on.green() - off.green()) +
                                 std::abs(on.blue() - off.blue());
            EXPECT_GE(distance, 120) << "look " << look << " role " << role;
        }
    }
    // Restores the default look so later tests see the default palette.
    applyLook(app, LookDefault);
}

TEST(Panes, StandardSizesAreWhereThePanesStartNotTheirLimits)
{
    CMainFrame f(0);
    f.resize(1400, 900);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Lets the docks finish laying out before their sizes are read.
    QCoreApplication::processEvents();
    EXPECT_NEAR(f.controlPane()->width(), 235, 12);
    // The pane starts near 235 pixels but its minimum is lower, so the standard width is where it
    // starts and the user can still shrink it.
    EXPECT_LT(f.controlPane()->minimumWidth(), 235);
    QDockWidget* output = f.findChild<QDockWidget*>(QStringLiteral("pane149"));
    ASSERT_NE(output, nullptr);
    EXPECT_NEAR(output->height(), 100, 12);
    EXPECT_LT(output->minimumHeight(), 100);
}
