// The measurement pane, "New Mark", "New Measurement" and "Scroll to Mark"
// in the main frame, on a live document over the simulated instrument.
#include "ui_helpers.h"
#include "command_ids.h"
#include "document_window.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/driver.h>
#include <nx/measure/COutputWnd.h>
#include <nx/sim/simulated_backend.h>
#include <nx/view/CNXView.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using nx::testing::waitUntil;

void whenModal(std::function<void(QWidget*)> action)
{
    QTimer::singleShot(20, [action] {
        if (QWidget* w = QApplication::activeModalWidget())
            action(w);
        else
            whenModal(action);
    });
}

void clickOk(QWidget* dlg)
{
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK"))
            return QTest::mouseClick(b, Qt::LeftButton);
}

QStringList texts(QMenu* menu)
{
    QStringList s;
    for (QAction* a : menu->actions())
        s << a->text();
    return s;
}

} // namespace

TEST(MeasureWiring, LiveDocumentLinesNewMarkNewMeasurementAndScrollToMark)
{
    auto* sim = nx::sim::installSimulator(1);
    (void)sim;
    {
        CMainFrame f(0);
        f.show();
        nx::shell::DocumentWindow* doc = f.newDocument();
        COutputWnd* pane = f.outputWnd();
        ASSERT_NE(pane, nullptr);

        // The submenu is rebuilt from the view's marks.
        ASSERT_NE(f.scrollToMarkMenu(), nullptr);
        EXPECT_EQ(texts(f.scrollToMarkMenu()), (QStringList{"M1", "M2"}));
        ASSERT_NE(f.action(10002), nullptr);

        // The 500 ms timer fills the pane once a capture is shown (2 MS/s by default).
        ASSERT_TRUE(waitUntil([&] {
            return pane->list()->count() == 2 &&
                   pane->list()->item(0)->text() == QStringLiteral("  Interval  M1 - M2 = 120.00us");
        }));
        EXPECT_TRUE(pane->list()->item(1)->text().startsWith(QStringLiteral("  Cycles  A0  M1 - M2 = ")));

        // New Mark from the Analyzer menu: the dialog's defaults, OK.
        ASSERT_TRUE(f.action(nx::cmd::NewMark)->isEnabled());
        whenModal([](QWidget* w) { clickOk(w); });
        f.action(nx::cmd::NewMark)->trigger();
        EXPECT_EQ(texts(f.scrollToMarkMenu()), (QStringList{"M1", "M2", "M3"}));
        EXPECT_EQ(doc->view()->measure().marks().back().id, 2);

        // New Measurement: from T to M3.
        whenModal([](QWidget* w) {
            auto* to = w->findChild<QComboBox*>(QStringLiteral("1116"));
            to->setFocus();
            QTest::keyClick(to, Qt::Key_End); // M3
            clickOk(w);
        });
        f.action(nx::cmd::NewMeasurement)->trigger();
        ASSERT_TRUE(waitUntil([&] { return pane->list()->count() == 3; }));
        EXPECT_TRUE(pane->list()->item(2)->text().startsWith(QStringLiteral("  Interval  T - M3 = -")))
            << pane->list()->item(2)->text().toStdString();

        // "Scroll to Mark" > M3 centres its sample 0.
        f.action(10003)->trigger();
        ASSERT_TRUE(waitUntil([&] { return doc->document().centreSample() == 0; }));
    }
    nx::driver::setBackend(nullptr);
}
