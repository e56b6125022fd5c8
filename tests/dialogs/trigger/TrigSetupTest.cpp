// The dialog around the pages: tree, pre-trigger slider, OK, texts.
#include "DialogSupport.h"

#include <nx/dialogs/trigger/TriggerTexts.h>
#include <nx/trigger/TriggerBlock.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace trigtest;
using nx::dialogs::trigger::englishText;

TEST_F(DialogTest, DefaultsOpenOnImmediately)
{
    auto dlg = open();
    EXPECT_EQ(dlg->windowTitle(), "Trigger Setup");
    // Page 7 is the one shown for Immediately, as the tree's current item confirms, and the slider
    // starts at 50 within its 5..95 range.
    EXPECT_EQ(dlg->selectedPage(), 7);
    ASSERT_NE(dlg->tree()->currentItem(), nullptr);
    EXPECT_EQ(dlg->tree()->currentItem()->text(0), "Immediately");
    EXPECT_EQ(dlg->tree()->currentItem()->parent()->text(0), "Trigger Type");
    EXPECT_EQ(dlg->preTriggerLabel()->text(), "Pre-Trigger Pos: 50 %");
    EXPECT_EQ(dlg->slider()->value(), 50);
    EXPECT_EQ(dlg->slider()->minimum(), 5);
    EXPECT_EQ(dlg->slider()->maximum(), 95);
}

TEST_F(DialogTest, TreeHasEveryTypeExpandedUnderItsGroup)
{
    auto dlg = open();
    QTreeWidgetItem* root = dlg->tree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 4);
    // Advance and Immediately are leaf types with no children, so their child lists below are
    // empty.
    const char* groups[] = {"Single signal", "Bus", "Advance", "Immediately"};
    const std::vector<std::vector<const char*>> children = {
        {"Rising edge", "Falling edge", "Rising or falling edge"}, {"Data", "Data value delay", "Data and edge"}, {}, {}};
    EXPECT_TRUE(root->isExpanded());
    for (int g = 0; g < 4; ++g) {
        QTreeWidgetItem* item = root->child(g);
        EXPECT_EQ(item->text(0), groups[g]);
        // A leaf group has nothing to expand, so only groups with children must report expanded.
        EXPECT_TRUE(item->isExpanded() || item->childCount() == 0);
        ASSERT_EQ(item->childCount(), static_cast<int>(children[g].size()));
        for (int c = 0; c < item->childCount(); ++c)
            EXPECT_EQ(item->child(c)->text(0), children[g][c]);
    }
}

TEST_F(DialogTest, GroupsPassTheSelectionToTheirFirstChild)
{
    auto dlg = open();
    // Clicking a group moves the selection to its first child and that child's page: "Trigger
    // Type" goes to Single signal and then to Rising edge, page 0. Clicking a leaf, such as Data
    // value delay (4) or Advance (6), selects the leaf itself.
    struct Case {
        const char* click;
        const char* selected;
        int page;
    } cases[] = {
        {"Single signal", "Rising edge", 0}, {"Data value delay", "Data value delay", 4},
        {"Bus", "Data", 3},                  {"Advance", "Advance", 6},
        {"Falling edge", "Falling edge", 1}, {"Trigger Type", "Rising edge", 0},
        {"Immediately", "Immediately", 7},
    };
    for (const Case& c : cases) {
        clickItem(*dlg, c.click);
        ASSERT_NE(dlg->tree()->currentItem(), nullptr);
        EXPECT_EQ(dlg->tree()->currentItem()->text(0), c.selected) << c.click;
        EXPECT_EQ(dlg->selectedPage(), c.page) << c.click;
    }
}

TEST_F(DialogTest, OpensOnTheStoredType)
{
    // The type is stored before open(), so the dialog reads it while it is built and starts on
    // that page.
    doc.settings().triggerType = nx::trigger::kTypeDataDelay;
    auto dlg = open();
    EXPECT_EQ(dlg->selectedPage(), 4);
    EXPECT_EQ(dlg->tree()->currentItem()->text(0), "Data value delay");
}

TEST_F(DialogTest, SliderAppliesThePreTriggerAtOnceWithoutOk)
{
    auto dlg = open();
    dlg->slider()->setFocus();
    // Each Left press lowers the slider by one, so 20 presses take it from 50 to 30.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(dlg->slider(), Qt::Key_Left);
    EXPECT_EQ(dlg->preTriggerLabel()->text(), "Pre-Trigger Pos: 30 %");
    // Escape closes the dialog without OK. The slider value is still stored, while the trigger
    // type stays Immediately.
    QTest::keyClick(dlg.get(), Qt::Key_Escape); // closed without OK
    EXPECT_FALSE(dlg->isVisible());

    doc.runDevicePass();
    EXPECT_EQ(doc.settings().preTriggerPercent, 30);
    EXPECT_EQ(doc.settings().triggerType, nx::trigger::kTypeImmediately);
}

TEST_F(DialogTest, SliderStopsAtItsEnds)
{
    auto dlg = open();
    dlg->slider()->setFocus();
    // End and Home jump to the maximum 95 and the minimum 5. Only the last value reached, 5, ends
    // up stored.
    QTest::keyClick(dlg->slider(), Qt::Key_End);
    EXPECT_EQ(dlg->preTriggerLabel()->text(), "Pre-Trigger Pos: 95 %");
    QTest::keyClick(dlg->slider(), Qt::Key_Home);
    EXPECT_EQ(dlg->preTriggerLabel()->text(), "Pre-Trigger Pos: 5 %");
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().preTriggerPercent, 5);
}

TEST_F(DialogTest, ClosingWithoutOkAppliesNoTrigger)
{
    addBus(0xF);
    auto dlg = open();
    clickItem(*dlg, "Rising edge");
    // close() behaves like Escape: choosing Rising edge without OK leaves the type Immediately and
    // triggerAEnable at 0, even with a bus present.
    dlg->close();
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().triggerType, nx::trigger::kTypeImmediately);
    EXPECT_EQ(doc.settings().triggerAEnable, 0);
}

// Every control with a caption shows the English text of its control id, so
// relabelling by id reaches the right control.
TEST_F(DialogTest, CaptionsAreTheTextsOfTheirControlIds)
{
    addBus(0xF);
    auto dlg = open();
    int checked = 0;
    // Only widgets whose objectName parses as an integer count as control ids. Any other widget is
    // skipped.
    for (QWidget* w : dlg->findChildren<QWidget*>()) {
        bool isId = false;
        const int id = w->objectName().toInt(&isId);
        if (!isId)
            continue;
        QString caption;
        // Label 1017 is kept out of the label branch. A QLabel is neither a button nor a group
        // box, so it then falls through to continue and its text is not compared.
        if (auto* l = qobject_cast<QLabel*>(w); l && id != 1017)
            caption = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            caption = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            caption = g->title();
        else
            continue;
        EXPECT_EQ(caption, englishText(id)) << id;
        ++checked;
    }
    // More than 45 captions must have been compared, so a dialog with no numbered controls fails
    // instead of passing with nothing checked.
    EXPECT_GT(checked, 45);
}

TEST_F(DialogTest, PagesNeedingABusSaySoWhenThereIsNone)
{
    auto dlg = open();
    // "Data" on a bus page, and the stored "Data" box of the Advance page.
    for (const char* item : {"Data", "Data and edge", "Advance"}) {
        clickItem(*dlg, item);
        // On the Advance page (6) the bus list is combo 1031, and on the bus pages it is combo
        // 1024. With no addBus call, both stay empty.
        EXPECT_EQ(control<QComboBox>(*dlg, dlg->selectedPage() == 6 ? 1031 : 1024)->count(), 0);
        QString shown;
        // The zero timer fires on the next turn of the event loop. If OK opens a modal box, that
        // turn happens inside the box's own loop, so the lambda records its text and accepts it to
        // let clickOk return. If no box appears, shown stays empty and the check fails.
        QTimer::singleShot(0, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        clickOk(*dlg);
        EXPECT_EQ(shown, englishText(nx::dialogs::trigger::sid::NoBusToTrigger)) << item;
        // A refused OK leaves the dialog open, so the next loop pass can click another item in it.
        EXPECT_TRUE(dlg->isVisible()) << item;
    }
    // After three refusals nothing has been applied.
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().triggerType, nx::trigger::kTypeImmediately);
    EXPECT_EQ(doc.settings().triggerAEnable, 0);

    // An Advance trigger on edges only needs no bus.
    setBox(control<QCheckBox>(*dlg, 1037), false);
    setBox(control<QCheckBox>(*dlg, 1069), false);
    setBox(control<QCheckBox>(*dlg, 1051), true);
    // The Advance page is still current from the loop's last click. With these boxes set, OK is
    // accepted, closes the dialog and stores the Advance type.
    clickOk(*dlg);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(doc.settings().triggerType, nx::trigger::kTypeAdvance);
}

TEST_F(DialogTest, DataAndEdgeOnABusWithoutMembersSaysSo)
{
    // A bus with mask 0 exists but has no member signals.
    addBus(0);
    auto dlg = open();
    clickItem(*dlg, "Data and edge");
    // The member list of the Data and edge page is empty because the bus has no members.
    EXPECT_EQ(control<QComboBox>(*dlg, 1217)->count(), 0);
    QString shown;
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    clickOk(*dlg);
    EXPECT_EQ(shown, englishText(nx::dialogs::trigger::sid::BusWithoutSignal));
    EXPECT_TRUE(dlg->isVisible());
    // The refusal stores nothing, so the type stays Immediately.
    EXPECT_EQ(doc.settings().triggerType, nx::trigger::kTypeImmediately);
}
