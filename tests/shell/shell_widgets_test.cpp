/*
 * Tests the shell's widgets in isolation and over the simulated instrument: the control window,
 * the device list dialog and the main frame's status bar, menus, live document, threshold levels
 * and trigger dialog. The control window is tested through FakeTarget, which records every queued
 * device command and returns whatever ControlState the test has set. The pattern is two-step: a
 * user action only queues a command, and the shown value changes only when the test updates
 * target.state and calls settingsChanged with the matching opcode. Tests that install the
 * simulator build the frame in an inner scope so it is destroyed before setBackend(nullptr) clears
 * the backend.
 */
#include "ui_helpers.h"
#include "control_lists.h"
#include "control_target.h"
#include "control_window.h"
#include "devlist_dialog.h"
#include "knob.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QAbstractItemView>
#include <QMenuBar>
#include <QAction>
#include <QDockWidget>
#include "document_window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nx::shell;

namespace {

// The application object lives in main(), so that it goes before the
// process's static objects do.
QApplication& app() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

// One recorded call to queueDeviceCommand, its four arguments as passed.
struct Queued {
    int opcode;
    std::uint32_t parameter;
    double volts;
    std::uint32_t flag;
};

// A document stand-in: records the commands and answers with its state.
class FakeTarget : public ControlTarget {
public:
    // Appends in call order, so queued.back() is the most recent command and queued[0] the first
    // since the last clear.
    void queueDeviceCommand(int opcode, std::uint32_t parameter, double volts, std::uint32_t flag) override
    {
        queued.push_back({opcode, parameter, volts, flag});
    }
    // Hands back the state the test set; the window reads it when settingsChanged is called.
    ControlState controlState() const override { return state; }

    std::vector<Queued> queued;
    ControlState state;
};

// Registers the fake in SetUp and then clears the queue, so anything queued by registration is not
// counted by the tests.
class ControlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctrl.registerView(&target);
        target.queued.clear();
    }
    // selectAll makes the typed text replace what the box shows; Return commits it as the user
    // would.
    void typeInto(QComboBox* box, const QString& text)
    {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }

    // Members are built in declaration order, so the application is fetched before target and
    // ctrl, and ctrl is destroyed before target.
    QApplication& application = app(); // before any widget
    FakeTarget target;
    CDlgCtrl ctrl;
};

} // namespace

TEST_F(ControlWindowTest, ActionsQueueCommandsAndControlsChangeOnlyOnConfirmation)
{
    // The box starts at 0 and the state claims 17, so the list's index after the activation shows
    // whether it followed the click or the state.
    ctrl.rateList()->setCurrentIndex(0);
    target.state.rateIndex = 17;
    // Emitting activated acts like a user choice without moving the current index; it queues
    // opcode 1 with index 5.
    emit ctrl.rateList()->activated(5);
    ASSERT_EQ(target.queued.size(), 1u);
    EXPECT_EQ(target.queued[0].opcode, 1);
    EXPECT_EQ(target.queued[0].parameter, 5u);

    emit ctrl.depthList()->activated(9);
    EXPECT_EQ(target.queued.back().opcode, 2);
    EXPECT_EQ(target.queued.back().parameter, 9u);

    // The engine applied the rate: only now does the list follow the document.
    target.state.rateIndex = 5;
    // Only after the state says 5 and settingsChanged(1) runs does the list move to 5.
    ctrl.settingsChanged(1);
    EXPECT_EQ(ctrl.rateList()->currentIndex(), 5);
}

TEST_F(ControlWindowTest, PresetsSendTheirSinglePrecisionVoltage)
{
    emit ctrl.thresholdA()->activated(1); // TTL(2.60V)
    ASSERT_EQ(target.queued.size(), 1u);
    EXPECT_EQ(target.queued[0].opcode, 3);
    // The literal is 2.6f widened to double: the preset's voltage is sent as a float, not as the
    // double 2.6.
    EXPECT_EQ(target.queued[0].volts, 2.5999999046325684);
    emit ctrl.thresholdB()->activated(11); // ECL(-1.3V)
    EXPECT_EQ(target.queued.back().opcode, 4);
    EXPECT_EQ(target.queued.back().volts, static_cast<double>(-1.3f));
}

TEST_F(ControlWindowTest, TypedVoltagesAreSentAndShownAsConfirmed)
{
    const struct {
        QComboBox* box;
        const char* typed;
        int opcode;
        double sent;
        double applied; // what the engine stores (clamped to -6..6)
        const char* shown;
    } cases[] = {
        {ctrl.thresholdA(), "2.5", 3, 2.5, 2.5, "2.50"},
        {ctrl.thresholdB(), "-", 4, 0.0, 0.0, "0.00"}, // no number: 0 V
        {ctrl.thresholdA(), "7", 3, 7.0, 6.0, "6.00"},
    };
    for (const auto& c : cases) {
        target.queued.clear();
        typeInto(c.box, QString::fromLatin1(c.typed));
        ASSERT_EQ(target.queued.size(), 1u) << c.typed;
        EXPECT_EQ(target.queued[0].opcode, c.opcode);
        EXPECT_DOUBLE_EQ(target.queued[0].volts, c.sent);
        (c.opcode == 3 ? target.state.thresholdA : target.state.thresholdB) = c.applied;
        // Typing 7 sends 7.0, but with 6.0 applied the box must show "6.00": the confirmed value,
        // not the typed one.
        ctrl.settingsChanged(c.opcode);
        EXPECT_EQ(c.box->lineEdit()->text(), QString::fromLatin1(c.shown));
    }
    // Leaving the field without typing sends nothing.
    target.queued.clear();
    // editingFinished with an untouched field queues nothing.
    emit ctrl.thresholdA()->lineEdit()->editingFinished();
    EXPECT_TRUE(target.queued.empty());
}

TEST_F(ControlWindowTest, ThresholdBoxesRefuseWhatCannotFormAVoltage)
{
    const struct {
        const char* typed;
        const char* kept; // what the box holds when Enter is pressed
        double sent;
    } cases[] = {
        {"2.5V", "2.5", 2.5},   {"x7y", "7", 7.0},     {"-1.3", "-1.3", -1.3}, {"1e1", "1e1", 10.0},
        {" 3", " 3", 3.0},      {"1.5", "1.5", 1.5},   {"0.9.8", "0.98", 0.98}, {"+", "+", 0.0},
        {"12abc", "12", 12.0},  {"--1", "-1", -1.0},
    };
    // The same cases run on both boxes; opcode 3 is threshold A and 4 is threshold B.
    for (QComboBox* box : {ctrl.thresholdA(), ctrl.thresholdB()}) {
        const int opcode = box == ctrl.thresholdA() ? 3 : 4;
        for (const auto& c : cases) {
            target.queued.clear();
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), QString::fromLatin1(c.typed));
            // The box drops characters that cannot form a number as they are typed: "0.9.8" keeps
            // "0.98" because the second dot is refused and the 8 is kept; a lone "+" survives and
            // sends 0.
            EXPECT_EQ(box->lineEdit()->text(), QString::fromLatin1(c.kept)) << c.typed;
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            ASSERT_EQ(target.queued.size(), 1u) << c.typed;
            EXPECT_EQ(target.queued[0].opcode, opcode);
            EXPECT_DOUBLE_EQ(target.queued[0].volts, c.sent) << c.typed;
        }
        // Letters alone get nowhere: the box keeps the confirmed value and sends nothing.
        ctrl.settingsChanged(opcode);
        target.queued.clear();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("abc"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("1.50"));
        EXPECT_TRUE(target.queued.empty());
    }
}

TEST_F(ControlWindowTest, APresetLabelIsReplacedWholeByATypedVoltage)
{
    QComboBox* box = ctrl.thresholdA();
    // Emitting activated queues the preset without moving the index, so setCurrentIndex shows its
    // label the way confirmation would.
    emit box->activated(2); // LVCOMS(1.65V), shown until the engine confirms
    box->setCurrentIndex(2);
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("LVCOMS(1.65V)"));
    target.queued.clear();
    // The label is no number to edit: characters typed into it are refused.
    box->lineEdit()->end(false);
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(box->lineEdit(), QStringLiteral("3"));
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("LVCOMS(1.65V)"));
    // Selected and typed over, it gives way to the voltage.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("3"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(target.queued.size(), 1u);
    EXPECT_EQ(target.queued[0].opcode, 3);
    EXPECT_DOUBLE_EQ(target.queued[0].volts, 3.0);
}

TEST_F(ControlWindowTest, DropDownsShowTheirLongestEntryWhole)
{
    // The pane made as narrow as it goes.
    ctrl.resize(ctrl.minimumSizeHint().width(), ctrl.sizeHint().height());
    ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctrl));
    for (QComboBox* box : {ctrl.thresholdA(), ctrl.rateList()}) {
        // The list itself is narrower than its entries need.
        ASSERT_LT(box->width(), static_cast<ControlList*>(box)->dropDownWidth());
        // The arrow at the right end opens the drop-down.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 5, box->height() / 2));
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(nx::testing::waitUntil([&] { return list->isVisible(); }));
        for (int i = 0; i < box->count(); ++i) {
            const QModelIndex index = box->model()->index(i, 0);
            // The popup's viewport must be at least as wide as each entry, measured both by the
            // view's size hint and by the font's advance.
            EXPECT_GE(list->viewport()->width(), list->sizeHintForIndex(index).width()) << box->itemText(i).toStdString();
            EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(box->itemText(i)));
        }
        // Escape closes the popup before the next box is tried, so only one is open at a time.
        QTest::keyClick(list, Qt::Key_Escape);
        ASSERT_TRUE(nx::testing::waitUntil([&] { return !list->isVisible(); }));
    }
}

TEST_F(ControlWindowTest, ButtonsQueueForceRunAndSingle)
{
    // With runState 1 the button queues opcode 12 with parameter 0; after state 0 and
    // settingsChanged(12) it reads Start and sends 1.
    target.state.runState = 1;
    ctrl.runButton()->click();
    ASSERT_EQ(target.queued.size(), 1u);
    EXPECT_EQ(target.queued[0].opcode, 12);
    EXPECT_EQ(target.queued[0].parameter, 0u);
    target.state.runState = 0;
    ctrl.settingsChanged(12);
    EXPECT_EQ(ctrl.runButton()->text(), QStringLiteral("Start"));
    ctrl.runButton()->click();
    EXPECT_EQ(target.queued.back().parameter, 1u);

    ctrl.forceButton()->click();
    EXPECT_EQ(target.queued.back().opcode, 11);

    ctrl.singleBox()->click();
    EXPECT_EQ(target.queued.back().opcode, 13);
    // The single-capture box queues opcode 13 with flag 1; its check mark clears only when the
    // state says false and settingsChanged(13) runs.
    EXPECT_EQ(target.queued.back().flag, 1u);
    target.state.singleCapture = false;
    ctrl.settingsChanged(13);
    EXPECT_FALSE(ctrl.singleBox()->isChecked());
}

TEST_F(ControlWindowTest, NothingHappensWithoutARegisteredView)
{
    // This window never had a view registered, while the fixture's target belongs to ctrl, so no
    // action of this window can reach it.
    CDlgCtrl lone;
    emit lone.rateList()->activated(3);
    lone.forceButton()->click();
    lone.settingsChanged(1);
    EXPECT_TRUE(target.queued.empty());
}

TEST(DeviceList, RowsAndChoices)
{
    app();
    // The found list holds device indexes 0 and 2; row 1 shows "1" in its first column, but
    // choosing it returns device index 2.
    const std::vector<std::uint16_t> found{0, 2};
    {
        CDlgDevList dlg(found);
        QTreeWidget* list = dlg.list();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("1"));
        EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Velmora7316L"));
    }
    // Choosing row 1 uses device index 2.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CDlgDevList*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        QTreeWidget* list = dlg->list();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                           list->visualItemRect(list->topLevelItem(1)).center());
    });
    EXPECT_EQ(CDlgDevList::choose(found), std::optional<std::uint16_t>(2));
    // Cancel: no device.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(CDlgDevList::choose(found), std::nullopt);
}

TEST(DeviceList, AcceptingWithNoRowMarkedChoosesNothing)
{
    app();
    CDlgDevList dlg({0, 2});
    QTimer::singleShot(0, [&dlg] {
        dlg.list()->clearSelection();
        // The queued reject runs only after this lambda returns, so the visibility check sees the
        // state after OK; it then ends exec.
        QMetaObject::invokeMethod(&dlg, [&dlg] { dlg.reject(); }, Qt::QueuedConnection);
        // OK with nothing marked keeps the dialog open.
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->isDefault())
                b->click();
        // OK with no row marked must leave the dialog open, and chosenRow stays -1 after the
        // rejection.
        EXPECT_TRUE(dlg.isVisible());
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_EQ(dlg.chosenRow(), -1);
}

// ---- main frame ----------------------------------------------------------

#include "main_frame.h"
#include "nx_app.h"
#include "win_message.h"

#include <nx/sim/simulated_backend.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QProgressBar>

namespace {
void post1130(CMainFrame& f, int connected, int runState)
{
    // processEvents delivers the posted event before returning, so the checks that follow see its
    // effect. The two ints are the connected flag and the run state.
    QCoreApplication::postEvent(&f, new WinMessageEvent(kMsgConnectionState, connected, runState));
    QCoreApplication::processEvents();
}

using nx::testing::waitUntil;
} // namespace

TEST(MainFrame, StatusBarFollowsTheConnectionMessage)
{
    app();
    CMainFrame f(0);
    // A fresh frame with no message yet shows the searching text and no connected icon.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Velmora7316L Ver 1.0.4"));
    EXPECT_EQ(f.connectionText(), QStringLiteral("Searching device..."));
    EXPECT_FALSE(f.connectedIconShown());

    post1130(f, 1, 1);
    EXPECT_TRUE(f.connectedIconShown());
    EXPECT_EQ(f.connectionText(), QStringLiteral("Connected"));
    EXPECT_EQ(f.captureStateText(), QStringLiteral("Capture..."));
    EXPECT_TRUE(f.progressVisible());

    post1130(f, 1, 0);
    EXPECT_EQ(f.captureStateText(), QStringLiteral("Stop"));
    EXPECT_FALSE(f.progressVisible());

    post1130(f, 0, 0);
    EXPECT_FALSE(f.connectedIconShown());
    EXPECT_EQ(f.connectionText(), QStringLiteral("Searching device..."));
    // Losing the connection also clears the capture-state text.
    EXPECT_TRUE(f.captureStateText().isEmpty());

    // Only the low 16 bits of the run state count.
    post1130(f, 1, 0x10001);
    // 0x10001 & 0xFFFF is 1, so the high bit is ignored and the frame reads Capture.
    EXPECT_EQ(f.captureStateText(), QStringLiteral("Capture..."));
}

TEST(MainFrame, MenuTreeIsCompleteAndEveryItemRuns)
{
    app();
    CMainFrame f(0);
    const QList<QAction*> top = f.menuBar()->actions();
    // Five top-level menus, Analyzer fourth at index 3.
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(top[3]->text(), QStringLiteral("Analyzer"));
    ASSERT_NE(f.action(32788), nullptr); // Zoom All
    EXPECT_TRUE(f.action(32788)->isEnabled());
    // Every command of the menus is built now: nothing is greyed.
    for (int id : {32849, 32850, 32853, 57607, 57609, 57606, 32783, 32785, 32773, 32774, 32775, 32780, 32781, 32825})
        EXPECT_TRUE(f.action(id) && f.action(id)->isEnabled()) << id;
    // Show/hide of the control pane keeps its check mark in step.
    f.show();
    // Action 150 toggles the control pane; each trigger must flip both its visibility and the
    // check mark.
    f.action(150)->trigger();
    EXPECT_FALSE(f.controlPane()->isVisible());
    EXPECT_FALSE(f.action(150)->isChecked());
    f.action(150)->trigger();
    EXPECT_TRUE(f.action(150)->isChecked());
}

TEST(MainFrame, ScanFindsSimulatedInstrumentsInIndexOrder)
{
    app();
    // The simulator is given indexes in the order 2, 0; scanDevices must report them sorted.
    auto* sim = nx::sim::installSimulator(std::vector<std::uint16_t>{2, 0});
    EXPECT_EQ(scanDevices(), (std::vector<std::uint16_t>{0, 2}));
    // After unplugging index 0 only 2 is found.
    sim->unplug(0);
    EXPECT_EQ(scanDevices(), (std::vector<std::uint16_t>{2}));
    nx::driver::setBackend(nullptr);
}

TEST(MainFrame, LiveDocumentOnTheSimulatedInstrument)
{
    app();
    auto* sim = nx::sim::installSimulator(1);
    {
        CMainFrame f(0);
        f.show();
        nx::shell::DocumentWindow* doc = f.newDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->windowTitle(), QStringLiteral("Logic Analyzer"));
        // The engine connects, captures and the control window shows the document's values.
        ASSERT_TRUE(waitUntil([&] { return f.connectionText() == QStringLiteral("Connected"); }));
        EXPECT_EQ(f.captureStateText(), QStringLiteral("Capture..."));
        ASSERT_TRUE(waitUntil([&] { return f.controlWindow()->thresholdA()->currentText() == QStringLiteral("1.50"); }));

        // A rate chosen in the control window reaches the instrument.
        emit f.controlWindow()->rateList()->activated(20); // 1MS/s
        ASSERT_TRUE(waitUntil([&] { return f.controlWindow()->rateList()->currentIndex() == 20; }));
        // The list index 20 and the code 18 differ, so this checks that the index is translated
        // before it reaches the instrument.
        ASSERT_TRUE(waitUntil([&] {
            const auto img = sim->lastImage(0);
            return img && (*img)[2] == 18; // code of 1MS/s
        }));

        // Stop: the button and the status bar follow the engine.
        f.controlWindow()->runButton()->click();
        ASSERT_TRUE(waitUntil([&] { return f.captureStateText() == QStringLiteral("Stop"); }));
        EXPECT_EQ(f.controlWindow()->runButton()->text(), QStringLiteral("Start"));
        EXPECT_FALSE(f.progressVisible());

        // Unplugged: searching again.
        sim->unplug(0);
        // Unplugging the instrument in use sends the frame back to searching.
        ASSERT_TRUE(waitUntil([&] { return f.connectionText() == QStringLiteral("Searching device..."); }));
    }
    nx::driver::setBackend(nullptr);
}

#include "command_ids.h"

#include <QFile>

namespace {
// Clicks a check box on its box.
void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2)); }

} // namespace

TEST(ControlWindowLevels, TheKnobMovesTheCheckedLevelsAndANewWindowChecksBoth)
{
    app();
    {
        CDlgCtrl first;
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        ASSERT_TRUE(first.levelA()->isChecked());
        ASSERT_TRUE(first.levelB()->isChecked());
        // clickBox clicks at x = 8, on the box itself rather than its label.
        clickBox(first.levelB());
        ASSERT_FALSE(first.levelB()->isChecked());
        // The knob moves only threshold A.
        FakeTarget target;
        first.registerView(&target);
        target.queued.clear();
        // A knob press then a turn to 3.0 must queue only opcode 3, since level B was unchecked.
        first.thresholdKnobTaken(0.0);
        first.thresholdKnobTurned(3.0);
        ASSERT_FALSE(target.queued.empty());
        for (const Queued& q : target.queued)
            EXPECT_EQ(q.opcode, 3);
        // Unregistered before the keyboard step, so the target it points to can be destroyed at
        // the scope's end.
        first.registerView(nullptr);
        QTest::keyClick(first.levelA(), Qt::Key_Space); // from the keyboard too
        EXPECT_FALSE(first.levelA()->isChecked());
    }
    // Both levels are checked again in a new window, although the last one ended with both
    // unchecked.
    CDlgCtrl next; // checked at start, whatever the last window had
    EXPECT_TRUE(next.levelA()->isChecked());
    EXPECT_TRUE(next.levelB()->isChecked());
}

TEST(MainFrame, ThresholdLevelsStayAsChosenThroughLoadWorkSpace)
{
    app();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("levels.wnx"));
    nx::sim::installSimulator(1);
    {
        CMainFrame f(0);
        f.show();
        ASSERT_NE(f.newDocument(), nullptr);
        CDlgCtrl* ctrl = f.controlWindow();
        ASSERT_TRUE(waitUntil([&] { return ctrl->thresholdA()->currentText() == QStringLiteral("1.50"); }));
        clickBox(ctrl->levelA());
        ASSERT_FALSE(ctrl->levelA()->isChecked());

        QString saved;
        nx::testing::answerFileDialog(file);
        // Catches the message box that the save raises, so the modal box does not block the test.
        nx::testing::answerMessageBox(&saved);
        f.action(nx::cmd::SaveWorkspace)->trigger();
        ASSERT_TRUE(QFile::exists(file));
        nx::testing::answerFileDialog(file);
        f.action(nx::cmd::LoadWorkspace)->trigger();
        // The loaded set-up reaches the control window; the levels stay.
        ASSERT_TRUE(waitUntil([&] { return ctrl->thresholdA()->currentText() == QStringLiteral("1.50"); }));
        // A short wait lets any late update from the load arrive before the levels are checked.
        QTest::qWait(100);
        EXPECT_FALSE(ctrl->levelA()->isChecked());
        EXPECT_TRUE(ctrl->levelB()->isChecked());
    }
    nx::driver::setBackend(nullptr);
}

#include <nx/dialogs/trigger/CDlgTrigSetup.h>

TEST(MainFrame, TriggerSetupOpensFromTheMenuAndTheControlWindow)
{
    app();
    CMainFrame f(0);
    f.show();
    ASSERT_NE(f.newDocument(), nullptr);
    QAction* menu = f.action(32775);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isEnabled());
    // The menu entry must carry the Alt+T shortcut.
    EXPECT_EQ(menu->shortcut(), QKeySequence(QStringLiteral("Alt+T")));
    QPushButton* button = f.controlWindow()->triggerButton();
    EXPECT_TRUE(button->isEnabled());

    int opened = 0;
    auto closeDialog = [&opened] {
        if (auto* d = qobject_cast<nx::dialogs::CDlgTrigSetup*>(QApplication::activeModalWidget())) {
            ++opened;
            d->reject();
        }
    };
    // Set before each opening call so it runs inside the dialog's modal loop; it counts and
    // rejects only a trigger setup dialog.
    QTimer::singleShot(0, closeDialog);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    QTimer::singleShot(0, closeDialog);
    menu->trigger();
    // The button and the menu entry each open the dialog once.
    EXPECT_EQ(opened, 2);
}
