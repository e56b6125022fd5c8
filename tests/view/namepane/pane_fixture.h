/*
 * Builds a fresh image for each test, fills it with the button face and lays the fixture's records
 * out through drawNameRows. That call writes each record's row rectangle, member tops and
 * on-screen flags back into the records. The hit tests then read those fields, so a test sets
 * records and input, calls draw, and only then checks pixels or hits.
 */
#pragma once
// Records drawn through the name-pane rows onto a small image.
#include <nx/namepane/name_rows.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

inline void ensureGuiApp()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "nxnamepane-test";
        static char* argv[] = {name, nullptr};
        // It is created only when no application object exists yet, and only once per program.
        static QGuiApplication app(argc, argv);
    }
}

inline BusRecord makeRecord(std::uint32_t mask, const char16_t* name = u"Bus", bool expanded = false)
{
    BusRecord r;
    r.SetMembers(mask);
    r.name = name;
    r.expanded = expanded ? 1 : 0;
    return r;
}

struct PaneFixture : ::testing::Test {
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 300;
    static constexpr int kTop = nx::namepane::kRowsTopOffset; // t0

    PaneFixture() { ensureGuiApp(); }

    // Fills the image with the button face and draws the rows below t0.
    std::vector<nx::view::RowSlot> draw(int height = kHeight)
    {
        // A new surface on each call keeps pixels from an earlier draw out of the next one. A
        // smaller height lets a test limit how many 20-pixel rows fit.
        surface = std::make_unique<nx::Surface>(kWidth, height);
        surface->fillRect(nx::Rect{0, 0, kWidth, height}, nx::sys::btnFace);
        return nx::namepane::drawNameRows(*surface, nx::Rect{0, kTop, kWidth, height}, records,
                                          input);
    }
    nx::ColorRef px(int x, int y) const { return surface->pixel(x, y); }
    // Pixels of colour c in the rectangle.
    int count(const nx::Rect& r, nx::ColorRef c) const
    {
        // The rectangle is half-open, so {x, m - 8, x + 8, m - 7} covers 8 pixels.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += px(x, y) == c ? 1 : 0;
        return n;
    }

    // Tests fill these before calling draw. Drawing writes their layout fields back.
    std::vector<BusRecord> records;
    nx::namepane::NameRowsInput input;
    std::unique_ptr<nx::Surface> surface;
};
