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
        static QGuiApplication app(argc, argv);
    }
}
