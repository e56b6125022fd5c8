// The decoders in the running program: "Plug-in Manager..." in the Analyzer
// menu, the I2C decoder switched on through it, its records in the list, and
// its band drawn in the view on the simulated instrument's traffic.
#include "document_window.h"
#include "ui_helpers.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/dialogs/decoders/CDlgPlugInManager.h>
#include <nx/sim/simulated_backend.h>
#include <nx/view/CNXView.h>
#include <nx/driver.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using nx::testing::waitUntil;

// White pixels (the I2C acknowledge colour) in a strip of the view.
int whiteIn(const QImage& image, int top, int bottom, int left, int right)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    return n;
}

TEST(DecodersInShell, I2cSwitchedOnFromThePlugInManagerShowsItsBand)
{
    auto* sim = nx::sim::installSimulator(1);
    (void)sim;
    {
        CMainFrame f(0);
        f.show();
        nx::shell::DocumentWindow* w = f.newDocument();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitUntil([&] { return f.connectionText() == QStringLiteral("Connected"); }));
        QAction* manager = f.action(32825);
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->isEnabled());

        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<CDlgPlugInManager*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            QListWidget* list = dlg->list();
            list->setFocus();
            list->setCurrentRow(0);
            QTest::keyClick(list->viewport(), Qt::Key_Space);
            auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("1"));
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        });
        manager->trigger();

        CNXDoc& doc = w->document();
        EXPECT_EQ(doc.decoderSettings().iic.enabled, 1);
        {
            auto data = doc.lockDisplayData();
            const auto& list = data.displayedBuses().records();
            ASSERT_EQ(list.size(), 3u); // the default bus, SDA, SCL
            EXPECT_EQ(list[1].name, u"SDA");
            EXPECT_EQ(list[2].name, u"SCL");
        }

        // Show the whole capture with the SDA row at the top: its band
        // follows, with white acknowledge bits where the traffic is.
        w->view()->OnCommand(CNXView::ZoomAll);
        doc.firstVisibleRow = 33;
        const auto wave = w->view()->areas().wave;
        ASSERT_TRUE(waitUntil([&] {
            w->view()->viewport()->update();
            QTest::qWait(50);
            const QImage shot = w->view()->viewport()->grab().toImage();
            const auto& a = w->view()->areas().wave;
            return a.bottom > a.top + 40 && whiteIn(shot, a.top + 21, a.top + 39, a.left, a.right) > 0;
        })) << "wave " << wave.top;
    }
    nx::driver::setBackend(nullptr);
}

} // namespace
