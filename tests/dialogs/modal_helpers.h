#pragma once
// Driving modal dialogs, message boxes and popup menus from a test: the
// action runs once the widget is up (inside its own event loop).
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `action` on the active modal widget as soon as there is one.
inline void whenModal(std::function<void(QWidget*)> action, int triesLeft = 200)
{
    QTimer::singleShot(10, [action, triesLeft] {
        if (QWidget* w = QApplication::activeModalWidget())
            action(w);
        else if (triesLeft > 0)
            whenModal(action, triesLeft - 1);
    });
}

// The same for an open popup (a context menu or a button's menu).
inline void whenPopup(std::function<void(QWidget*)> action, int triesLeft = 200)
{
    QTimer::singleShot(10, [action, triesLeft] {
        if (QWidget* w = QApplication::activePopupWidget())
            action(w);
        else if (triesLeft > 0)
            whenPopup(action, triesLeft - 1);
    });
}

// One QApplication for the whole test program, on the offscreen platform.
inline int runWidgetTests(int argc, char** argv, int (*run)())
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return run();
}
