// The measurement pane: the list box follows the lines without needless
// rewrites, keeps selection and top line, and its context menu runs the
// three measurement commands on the registered CMeasure.
#include "nx/measure/COutputWnd.h"
#include "nx/measure/CMeasure.h"

#include "scripted_dialogs.h"

#include <nx/language/LanguageHolder.h>
#include <nx/language/LanguageTable.h>

#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace nx::measure;

namespace {

std::vector<std::u16string> numbered(int n, const char16_t* prefix = u"line ")
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < n; ++i) {
        const std::string d = std::to_string(i);
        lines.push_back(prefix + std::u16string(d.begin(), d.end()));
    }
    return lines;
}

// Collects the item texts in row order so a test can compare the whole list with one QStringList.
QStringList shown(const COutputList* list)
{
    QStringList s;
    for (int i = 0; i < list->count(); ++i)
        s << list->item(i)->text();
    return s;
}

// Runs `action` on the context menu once it is open.
void onMenu(std::function<void(QMenu*)> action)
{
    // Checks every 20 ms until a QMenu is the active popup, then runs action on it once. It is
    // queued before rightClick so that it fires while the menu is open. If no menu ever appears it
    // keeps rescheduling itself.
    QTimer::singleShot(20, [action] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            action(menu);
        else
            onMenu(action);
    });
}

void rightClick(COutputList* list, int row)
{
    // Row -1 clicks 2 pixels from the left and 4 above the viewport's bottom, which with only a
    // few lines in the 120-pixel pane is below every item, so the right click selects nothing.
    const QRect r = row >= 0 ? list->visualItemRect(list->item(row)) : QRect(2, list->viewport()->height() - 4, 1, 1);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, r.center());
}

// Shows and activates the pane so mouse clicks and focus behave as for a real window, hands
// CMeasure the scripted dialogs, then registers it. The owner object stands for the view:
// resetting it clears pane.measure(). Members are destroyed in reverse order, so owner goes first
// and the pane last.
struct Pane : ::testing::Test {
    Pane()
    {
        pane.resize(400, 120);
        pane.show();
        pane.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pane));
        measure.setDialogs(&dialogs);
        owner = std::make_unique<QObject>();
        pane.registerMeasure(&measure, owner.get());
    }
    COutputWnd pane;
    CMeasure measure;
    ScriptedDialogs dialogs;
    std::unique_ptr<QObject> owner;
};

} // namespace

TEST_F(Pane, OneTabNamedMeasurement)
{
    // The single tab's page is the list widget itself.
    ASSERT_EQ(pane.tabs()->count(), 1);
    EXPECT_EQ(pane.tabs()->tabText(0), QStringLiteral("measurement"));
    EXPECT_EQ(pane.tabs()->widget(0), pane.list());
}

TEST_F(Pane, NoCaptureShowsOneEmptyLinePerMeasurement)
{
    // A fresh CMeasure holds two measurements, so with no capture the list gets two empty lines.
    pane.refresh(measure);
    EXPECT_EQ(shown(pane.list()), (QStringList{"", ""}));
}

TEST_F(Pane, SameLinesLeaveTheListAloneAndChangesKeepSelectionAndTop)
{
    pane.showLines(numbered(40));
    QListWidgetItem* first = pane.list()->item(0);
    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, {}, pane.list()->visualItemRect(pane.list()->item(2)).center());
    pane.list()->scrollToItem(pane.list()->item(10), QAbstractItemView::PositionAtTop);
    const int top = pane.list()->topIndex();
    // A top above 0 proves the scroll took effect, so the later check that top is kept means
    // something.
    ASSERT_GT(top, 0);

    pane.showLines(numbered(40));
    // The same item pointer shows that identical lines did not recreate any items.
    EXPECT_EQ(pane.list()->item(0), first); // not rewritten

    pane.showLines(numbered(40, u"new "));
    EXPECT_EQ(pane.list()->item(0)->text(), QStringLiteral("new 0"));
    EXPECT_EQ(pane.list()->selectedIndex(), 2);
    EXPECT_EQ(pane.list()->topIndex(), top);
}

TEST_F(Pane, DeletingTheSelectedLastLineSelectsTheNewLast)
{
    // A third measurement makes row 2 the last row.
    measure.measurements().push_back(MeasureRecord{-1, 1, kRate, 0, 2});
    pane.refresh(measure);
    ASSERT_EQ(pane.list()->count(), 3);
    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, {}, pane.list()->visualItemRect(pane.list()->item(2)).center());
    ASSERT_EQ(pane.list()->selectedIndex(), 2);
    // Focus moves away from the list so that the final hasFocus check proves the delete gives
    // focus back to it.
    pane.tabs()->tabBar()->setFocus();

    onMenu([](QMenu* menu) {
        QTest::keyClick(menu, Qt::Key_Down); // New
        QTest::keyClick(menu, Qt::Key_Down); // Delete
        QTest::keyClick(menu, Qt::Key_Return);
    });
    rightClick(pane.list(), 2);
    // The menu command is posted to the pane, so it has to be delivered before the results are
    // checked.
    QCoreApplication::sendPostedEvents(&pane);
    EXPECT_EQ(measure.measurements().size(), 2u);
    EXPECT_EQ(pane.list()->count(), 2);
    // Deleting row 2 of 3 leaves rows 0 and 1, and the selection moves to the new last row, index
    // 1.
    EXPECT_EQ(pane.list()->selectedIndex(), 1);
    EXPECT_TRUE(pane.list()->hasFocus());
}

TEST_F(Pane, DeleteAndPropertyNeedASelection)
{
    pane.refresh(measure);
    // Both flags start true, so if the callback never ran, the EXPECT_FALSE checks fail.
    bool deleteEnabled = true, propertyEnabled = true;
    QStringList texts;
    onMenu([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            texts << a->text();
        // Actions 1 and 2 are Delete and Property, in the order checked at the end of this test.
        deleteEnabled = menu->actions()[1]->isEnabled();
        propertyEnabled = menu->actions()[2]->isEnabled();
        menu->close();
    });
    rightClick(pane.list(), -1);
    EXPECT_EQ(texts, (QStringList{"New", "Delete", "Property"}));
    EXPECT_FALSE(deleteEnabled);
    EXPECT_FALSE(propertyEnabled);
}

// Under a window that holds a language, the menu speaks it.
TEST(PaneLanguage, MenuTextsComeFromTheLanguageInUse)
{
    // The holder is both a widget and a language source; the pane, created as its child, takes its
    // menu texts from the table.
    struct Holder : QWidget, nx::language::LanguageHolder {
        nx::language::LanguageTable table;
        const nx::language::LanguageTable& languageTable() const override { return table; }
    } holder;
    for (const auto& [key, text] : {std::pair{"10031", "Neu"}, {"10032", "L\u00f6schen"}, {"10033", "Eigenschaften"}})
        holder.table.append(QString::fromLatin1(key), QString::fromUtf8(text));
    // The pane has the holder as its Qt parent and is deleted with it.
    auto* pane = new COutputWnd(&holder);
    holder.resize(400, 120);
    holder.show();
    CMeasure measure;
    QObject owner;
    pane->registerMeasure(&measure, &owner);
    pane->refresh(measure);
    QStringList texts;
    onMenu([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            texts << a->text();
        menu->close();
    });
    rightClick(pane->list(), -1);
    EXPECT_EQ(texts, (QStringList{"Neu", QString::fromUtf8("L\u00f6schen"), "Eigenschaften"}));
}

TEST_F(Pane, NewAndPropertyRunTheDialogAndShowTheLineAtOnce)
{
    pane.refresh(measure);
    // The scripted dialog answers OK with fixed values; the count checks after it show that New
    // adds a third line without an explicit refresh.
    dialogs.measure = [](const MeasureDialogValues&) { return std::optional(MeasureDialogValues{1, 2, kRate, 0}); };
    onMenu([](QMenu* menu) {
        QTest::keyClick(menu, Qt::Key_Down); // New
        QTest::keyClick(menu, Qt::Key_Return);
    });
    rightClick(pane.list(), -1);
    QCoreApplication::sendPostedEvents(&pane);
    ASSERT_EQ(measure.measurements().size(), 3u);
    EXPECT_EQ(pane.list()->count(), 3);

    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, {}, pane.list()->visualItemRect(pane.list()->item(0)).center());
    dialogs.measure = [](const MeasureDialogValues&) { return std::optional(MeasureDialogValues{0, 0, kCycles, 4}); };
    onMenu([](QMenu* menu) {
        // With no item highlighted, Up wraps around to the last action.
        QTest::keyClick(menu, Qt::Key_Up); // Property, the last item
        QTest::keyClick(menu, Qt::Key_Return);
    });
    rightClick(pane.list(), 0);
    QCoreApplication::sendPostedEvents(&pane);
    EXPECT_EQ(measure.measurements()[0], (MeasureRecord{-1, -1, kCycles, 4, 0}));
}

TEST_F(Pane, MessagesOutOfRangeOrWithoutAViewAreIgnored)
{
    // Index 5 is past the two measurements and -1 is below 0; both are dropped, and no dialog
    // opens.
    COutputWnd::post(&pane, COutputWnd::DeleteMeasurement, 5);
    COutputWnd::post(&pane, COutputWnd::MeasurementProperty, -1);
    QCoreApplication::sendPostedEvents(&pane);
    EXPECT_EQ(measure.measurements().size(), 2u);
    EXPECT_TRUE(dialogs.measureOpened.empty());

    // Once the owner is destroyed, the pane forgets the measure, and even a valid index then
    // changes nothing.
    owner.reset(); // the view went away
    EXPECT_EQ(pane.measure(), nullptr);
    COutputWnd::post(&pane, COutputWnd::DeleteMeasurement, 0);
    QCoreApplication::sendPostedEvents(&pane);
    EXPECT_EQ(measure.measurements().size(), 2u);
}

int main(int argc, char** argv)
{
    // Offscreen is only the default, so tests run without a display, while an explicit platform
    // setting still wins; it must be set before QApplication is constructed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
