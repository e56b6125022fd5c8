/*
 * Shared helpers for the surface tests: colour constants, a single application for the process,
 * and functions that read pixels back as '#'/'.' strings or as counts. With these, tests can
 * compare rows and columns as text. Each test using SurfaceTest gets its own 64x32 surface, filled
 * white before the test body runs, with helpers that default to the whole surface.
 */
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
    // This static is initialised once per process. It creates an application only if none exists
    // yet, and the application is never deleted.
    static QGuiApplication* app = QGuiApplication::instance()
                                      ? nullptr
                                      : new QGuiApplication(argc, argv);
    (void)app;
}

// One row as a string: '#' where the pixel has colour c, '.' elsewhere.
inline std::string rowOf(const nx::Surface& s, int y, nx::ColorRef c, int x0, int x1)
{
    std::string out;
    // x1 is exclusive; if x0 >= x1 the result is an empty string.
    for (int x = x0; x < x1; ++x) out += s.pixel(x, y) == c ? '#' : '.';
    return out;
}

inline std::string columnOf(const nx::Surface& s, int x, nx::ColorRef c, int y0, int y1)
{
    std::string out;
    for (int y = y0; y < y1; ++y) out += s.pixel(x, y) == c ? '#' : '.';
    return out;
}

inline int countOf(const nx::Surface& s, nx::ColorRef c)
{
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) n += s.pixel(x, y) == c;
    return n;
}

// A white memory surface.
struct SurfaceTest : ::testing::Test {
    nx::Surface s{64, 32};
    SurfaceTest()
    {
        ensureApp();
        // The tests' '.' and kWhite expectations rely on this initial white fill.
        s.fillRect({0, 0, 64, 32}, kWhite);
    }
    // The defaults span the surface's full 64 columns or 32 rows.
    std::string row(int y, nx::ColorRef c, int x0 = 0, int x1 = 64) const { return rowOf(s, y, c, x0, x1); }
    std::string column(int x, nx::ColorRef c, int y0 = 0, int y1 = 32) const { return columnOf(s, x, c, y0, y1); }
    int count(nx::ColorRef c) const { return countOf(s, c); }
};

} // namespace nxtest
