// The plug-in manager opened from the frame: a decoder edited through
// "Edit" and the manager cancelled leaves the view repainted, its rows on
// the edited lines.
#include "document_window.h"
#include "main_frame.h"
#include "control_window.h"
#include "ui_helpers.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/dialogs/decoders/CDlgPlugInManager.h>
#include <nx/dialogs/decoders/CDlgPlugUART.h>
#include <nx/driver.h>
#include <nx/sim/simulated_backend.h>
#include <nx/view/CNXView.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using nx::testing::waitUntil;

// Opens the plug-in manager through the main frame's action while a simulated backend is
// connected, and marks UART on. It then edits the TXD line through "Edit", cancels the manager,
// and checks that the document view's viewport repaints and its rows sit on the edited lines. Each
// dialog is driven by a call queued with a zero-delay timer before the action or click that opens
// it, so the call runs in that dialog's event loop. A paint-event filter is installed only once
// the view is quiet, so any paint it counts follows the edit.
void clickId(QWidget& dlg, int id)
{
    // Buttons are found by object name, which is the id in decimal. A miss ends only this helper.
    auto* b = dlg.findChild<QPushButton*>(QString::number(id));
    ASSERT_NE(b, nullptr) << id;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// Runs `steps` on the manager that `manager` opens.
void runManager(QAction* manager, std::function<void(CDlgPlugInManager&)> steps)
{
    // `steps` is copied into the queued call.
    QTimer::singleShot(0, [steps] {
        auto* dlg = qobject_cast<CDlgPlugInManager*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        steps(*dlg);
    });
    // The action opens the manager, and the queued call drives it once it is the active modal
    // widget.
    manager->trigger();
}

void clickEntry(CDlgPlugInManager& dlg, int row)
{
    QListWidget* list = dlg.list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Counts paint events and returns false, so the viewport still paints.
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(ManagerInShell, CancelAfterEditRepaintsTheViewOnTheEditedLines)
{
    // The simulator is installed before the frame is built, so the new document can connect to it.
    nx::sim::installSimulator(1);
    {
        CMainFrame f(0);
        f.show();
        nx::shell::DocumentWindow* w = f.newDocument();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitUntil([&] { return f.connectionText() == QStringLiteral("Connected"); }));
        CNXDoc& doc = w->document();
        // Stopped, so that no new capture repaints the view.
        if (doc.runState() != 0) {
            f.controlWindow()->runButton()->click();
            ASSERT_TRUE(waitUntil([&] { return doc.runState() == 0; }));
        }
        QAction* manager = f.action(32825);
        ASSERT_NE(manager, nullptr);

        runManager(manager, [](CDlgPlugInManager& dlg) { // UART marked and switched on: TXD on A1
            clickEntry(dlg, 1);
            QTest::keyClick(dlg.list()->viewport(), Qt::Key_Space);
            clickId(dlg, 1);
        });
        ASSERT_EQ(doc.decoderSettings().uart.enabled, 1);
        // Lets the repaints from switching UART on finish before counting starts.
        QTest::qWait(300);

        PaintCounter counter;
        w->view()->viewport()->installEventFilter(&counter);
        QTest::qWait(300);
        // A quiet view must not paint on its own, or the later count would prove nothing.
        ASSERT_EQ(counter.paints, 0) << "the view repaints by itself";

        runManager(manager, [](CDlgPlugInManager& dlg) {
            clickEntry(dlg, 1);
            QTimer::singleShot(0, [] {
                auto* uart = qobject_cast<CDlgPlugUART*>(QApplication::activeModalWidget());
                ASSERT_NE(uart, nullptr);
                auto* tx = uart->findChild<QComboBox*>(QStringLiteral("1139"));
                ASSERT_NE(tx, nullptr);
                for (int i = 0; i < 4; ++i)
                    QTest::keyClick(tx, Qt::Key_Down); // TXD from A1 to A5
                clickId(*uart, 1);
            });
            clickId(dlg, 5); // Edit
            clickId(dlg, 2); // Cancel
        });

        // Waits up to 2000 ms for the first repaint after Cancel.
        EXPECT_TRUE(waitUntil([&] { return counter.paints > 0; }, 2000));
        // The lock stays held while the records are read through it.
        const auto data = doc.lockDisplayData();
        const auto& records = data.displayedBuses().records();
        ASSERT_EQ(records.size(), 2u); // the default bus, TXD
        EXPECT_EQ(records[1].name, u"TXD");
        EXPECT_EQ(records[1].channelMask, 1u << 10); // A5
    }
    // The frame is destroyed at the end of the scope, and the backend is cleared after that.
    nx::driver::setBackend(nullptr);
}

} // namespace
