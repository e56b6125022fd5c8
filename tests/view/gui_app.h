#pragma once
// Fonts need a GUI application object; one is made on first use and kept
// for the whole test program (the platform is offscreen).
#include <QtGui/QGuiApplication>

inline void ensureGuiApp()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "nxview-test";
        static char* argv[] = {name, nullptr};
        // Never destroyed: tearing Qt down among the static destructors crashes.
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
}
