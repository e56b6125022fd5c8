#pragma once
#include <nx/surface.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <string>

namespace nxtest {

constexpr nx::ColorRef kWhite = nx::rgb(255, 255, 255);
constexpr nx::ColorRef kBlack = nx::rgb(0, 0, 0);
constexpr nx::ColorRef kRed = nx::rgb(255, 0, 0);
constexpr nx::ColorRef kBlue = nx::rgb(0, 0, 255);

// Text and fonts need a Gui application (offscreen platform in tests).
inline void ensureApp()
{
    static int argc = 1;
    static char name[] = "surface_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance()
                                      ? nullptr
                                      : new QGuiApplication(argc, argv);
    (void)app;
}

// A white memory surface.
struct SurfaceTest : ::testing::Test {
    nx::Surface s{64, 32};
    SurfaceTest()
    {
        ensureApp();
        s.fillRect({0, 0, 64, 32}, kWhite);
    }
    // One row as a string: '#' where the pixel has colour c, '.' elsewhere.
    std::string row(int y, nx::ColorRef c, int x0 = 0, int x1 = 64) const
    {
        std::string out;
        for (int x = x0; x < x1; ++x) out += s.pixel(x, y) == c ? '#' : '.';
        return out;
    }
    std::string column(int x, nx::ColorRef c, int y0 = 0, int y1 = 32) const
    {
        std::string out;
        for (int y = y0; y < y1; ++y) out += s.pixel(x, y) == c ? '#' : '.';
        return out;
    }
    int count(nx::ColorRef c) const
    {
        int n = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) n += s.pixel(x, y) == c;
        return n;
    }
};

} // namespace nxtest
