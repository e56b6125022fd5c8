#pragma once
// What the shell's widget tests share: waiting for a condition while events
// run, and answering the file dialogs and message boxes a command opens.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace nx::testing {

template <typename Pred>
bool waitUntil(Pred pred, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QTest::qWait(20);
    return pred();
}

// Types `path` into the next file dialog that opens and presses Enter;
// keeps the dialog's title and name filters when asked.
inline void answerFileDialog(const QString& path, QString* title = nullptr, QStringList* filters = nullptr)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, title, filters] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        if (title)
            *title = dlg->windowTitle();
        if (filters)
            *filters = dlg->nameFilters();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // The file name completer's popup would take the Return key when it
        // shows late (slow runs): type without it.
        edit->setCompleter(nullptr);
        edit->clear();
        QTest::keyClicks(edit, path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    poll->start(30);
}

// Keeps the text of the next message box and closes it with Enter.
inline void answerMessageBox(QString* text)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        *text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start(30);
}

} // namespace nx::testing
