// The frame opens Bus Setup with Alt+B and from the name pane's "Show
// Property", and Signal Name Setup with Alt+S.
#include "document_window.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/driver.h>
#include <nx/namepane/CFileView.h>
#include <nx/sim/simulated_backend.h>

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMenu>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The class of the next modal dialog, which is then closed without OK.
struct ModalCatcher {
    QString className;
    void arm()
    {
        className.clear();
        QTimer::singleShot(0, [this] {
            QWidget* w = QApplication::activeModalWidget();
            className = w ? QString::fromLatin1(w->metaObject()->className()) : QString();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        });
    }
};

} // namespace

TEST(SetupShell, AcceleratorsAndTheRowMenuOpenTheDialogs)
{
    nx::sim::installSimulator(1);
    {
        CMainFrame f(0);
        f.show();
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        ASSERT_NE(f.newDocument(), nullptr);
        ASSERT_NE(f.action(32774), nullptr);
        EXPECT_TRUE(f.action(32774)->isEnabled());
        EXPECT_TRUE(f.action(32773)->isEnabled());

        ModalCatcher modal;
        modal.arm();
        QTest::keyClick(&f, Qt::Key_B, Qt::AltModifier);
        EXPECT_EQ(modal.className, QStringLiteral("CDlgBus"));

        // The closed dialog gave the activation back.
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        modal.arm();
        QTest::keyClick(&f, Qt::Key_S, Qt::AltModifier);
        EXPECT_EQ(modal.className, QStringLiteral("CDlgSignalNameSetup"));

        auto* pane = qobject_cast<CFileView*>(f.namePane()->widget());
        ASSERT_NE(pane, nullptr);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), pane->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(pane, &key);
        ASSERT_NE(pane->rowMenu(), nullptr);
        QAction* property = pane->rowMenu()->actions().value(4);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->data().toInt(), 32774);
        EXPECT_TRUE(property->isEnabled());
        EXPECT_TRUE(pane->rowMenu()->actions()[0]->menu()->actions()[0]->isEnabled()); // "Binary"
        pane->rowMenu()->close();
        modal.arm();
        property->trigger();
        EXPECT_EQ(modal.className, QStringLiteral("CDlgBus"));
    }
    nx::driver::setBackend(nullptr);
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Document windows keep their workspace in the data folder: a fresh one
    // for every run, never the user's.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
