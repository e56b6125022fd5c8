// The Bus Setup grid: geometry, hit tests, scrolling figures and the pixels
// painted through the surface.
#include <nx/bus/bus_grid_paint.h>
#include <nx/setup/bus_edit.h>

#include "../../view/gui_app.h"

#include <gtest/gtest.h>

using namespace nx::bus;
using Kind = GridHit::Kind;

namespace {
constexpr int kWidth = 740; // 20-pixel columns
constexpr int kHeight = kHeaderHeight + 8 * kGridRowHeight;

nx::Point centre(const nx::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
} // namespace

TEST(BusGridLayout, ColumnsAlternateTheGroupsHalfByHalf)
{
    const BusGridLayout g = layoutBusGrid(kWidth, kHeight);
    EXPECT_EQ(g.columnWidth, 20);
    EXPECT_EQ(g.cellA, (nx::Rect{100, 0, 420, 17}));
    EXPECT_EQ(g.cellB, (nx::Rect{420, 0, 740, 17}));
    EXPECT_EQ(g.columns[0], (nx::Rect{100, 17, 120, kHeight}));  // A0
    EXPECT_EQ(g.columns[4], (nx::Rect{140, 17, 160, kHeight}));  // A2: third cell of the left half
    EXPECT_EQ(g.columns[5], (nx::Rect{460, 17, 480, kHeight}));  // B2: third cell of the right half
    EXPECT_EQ(g.columns[31], (nx::Rect{720, 17, 740, kHeight})); // B15
    // Width left over after 32 whole columns stays outside them.
    EXPECT_EQ(layoutBusGrid(kWidth + 31, kHeight).columnWidth, 20);
}

TEST(BusGridLayout, HitTests)
{
    const BusGridLayout g = layoutBusGrid(kWidth, kHeight);
    const int row0 = kHeaderHeight + 3;
    struct Case {
        nx::Point p;
        int first;
        int rows;
        Kind kind;
        int row;
        int channel;
    };
    const Case cases[] = {
        {{150, 5}, 0, 3, Kind::CellA, -1, -1},
        {{700, 16}, 0, 3, Kind::CellB, -1, -1},
        {{150, 20}, 0, 3, Kind::None, -1, -1}, // column numbers
        {{50, 20}, 0, 3, Kind::None, -1, -1},
        {{50, row0}, 0, 3, Kind::Name, 0, -1},
        {{0, row0 + 2 * 17}, 0, 3, Kind::Name, 2, -1},
        {{50, row0 + 3 * 17}, 0, 3, Kind::None, -1, -1}, // under the last row
        {{50, row0}, 2, 3, Kind::Name, 2, -1},          // scrolled
        {{145, row0 + 17}, 0, 3, Kind::Channel, 1, 4},
        {{465, row0 + 17}, 0, 3, Kind::Channel, 1, 5},
        {{100, row0}, 0, 1, Kind::Channel, 0, 0},
        {{739, row0}, 0, 1, Kind::Channel, 0, 31},
        {{740, row0}, 0, 1, Kind::None, -1, -1},
        {{-1, row0}, 0, 1, Kind::None, -1, -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const GridHit hit = hitTest(g, c.first, c.rows, c.p);
        EXPECT_EQ(hit.kind, c.kind);
        EXPECT_EQ(hit.row, c.row);
        EXPECT_EQ(hit.channel, c.channel);
    }
    // A row cut by the bottom edge is drawn, so it answers.
    const BusGridLayout cut = layoutBusGrid(kWidth, kHeaderHeight + 17 + 5);
    EXPECT_EQ(hitTest(cut, 0, 5, {50, kHeaderHeight + 17 + 2}).row, 1);
}

TEST(BusGridLayout, ScrollBarOnlyWhenRowsDoNotFit)
{
    const BusGridLayout exact = layoutBusGrid(kWidth, kHeight); // 8 whole rows
    EXPECT_EQ(exact.fullRows(), 8);
    EXPECT_EQ(overflowRows(exact, 8), 0);
    EXPECT_EQ(scrollMaximum(exact, 8), 0);
    EXPECT_EQ(overflowRows(exact, 9), 1);
    EXPECT_EQ(scrollMaximum(exact, 9), 2);
    EXPECT_EQ(scrollMaximum(exact, 30), 23);

    const BusGridLayout partial = layoutBusGrid(kWidth, kHeight + 10); // 8 whole rows and a part
    EXPECT_EQ(partial.visibleRows(), 9);
    EXPECT_EQ(overflowRows(partial, 9), 1); // the ninth's bottom edge is below
    EXPECT_EQ(scrollMaximum(partial, 0), 0);
}

TEST(BusGridPaint, HeaderRowsMembersAndSelection)
{
    ensureGuiApp();
    CNXSignal list;
    nx::setup::appendUserBus(list, u"Sel", (1u << 0) | (1u << 7)); // A0, B3
    BusRecord decoder;
    decoder.isUserBus = 0;
    decoder.SetMembers(1u << 2);
    decoder.id = 9;
    list.records().push_back(decoder); // not a grid row
    nx::setup::appendUserBus(list, u"Other", 1u << 4); // A2

    nx::Surface s(kWidth, kHeight);
    BusGridInput in;
    in.list = &list;
    in.selected = 0;
    in.highlight = 0x00123456;
    const BusGridLayout g = paintBusGrid(s, kWidth, kHeight, in);

    const int r0 = kHeaderHeight, r1 = kHeaderHeight + 17, r2 = kHeaderHeight + 34;
    EXPECT_EQ(s.pixel(50, 5), colour::header);
    EXPECT_EQ(s.pixel(101, 1), colour::cellA);
    EXPECT_EQ(s.pixel(g.cellB.left + 1, 1), colour::cellB);
    EXPECT_EQ(s.pixel(101, 18), colour::header); // lower header line
    // Lines: end of the name column, each column's right edge, each row's bottom.
    EXPECT_EQ(s.pixel(99, r1 + 5), colour::line);
    EXPECT_EQ(s.pixel(119, r1 + 5), colour::line);
    EXPECT_EQ(s.pixel(50, r0 + 16), colour::line);
    EXPECT_EQ(s.pixel(50, r1 + 16), colour::line);

    // Row 0 ("Sel", selected): highlight, red A0 and B3 one pixel inside their lines.
    EXPECT_EQ(s.pixel(1, r0 + 2), 0x00123456u);
    const nx::Point a0 = centre(g.columns[0]);
    EXPECT_EQ(s.pixel(a0.x, r0 + 8), colour::member);
    EXPECT_EQ(s.pixel(g.columns[0].left + 1, r0 + 1), colour::member);
    EXPECT_EQ(s.pixel(g.columns[0].left, r0 + 8), 0x00123456u);      // gap left
    EXPECT_EQ(s.pixel(g.columns[0].right - 2, r0 + 8), 0x00123456u); // gap right
    EXPECT_EQ(s.pixel(a0.x, r0 + 15), 0x00123456u);                  // gap at the bottom
    EXPECT_EQ(s.pixel(centre(g.columns[7]).x, r0 + 8), colour::member);
    EXPECT_EQ(s.pixel(centre(g.columns[2]).x, r0 + 8), 0x00123456u);

    // Row 1 is "Other" (the decoder record is no row): white, A2 red.
    EXPECT_EQ(s.pixel(1, r1 + 2), colour::background);
    EXPECT_EQ(s.pixel(centre(g.columns[4]).x, r1 + 8), colour::member);
    EXPECT_EQ(s.pixel(centre(g.columns[2]).x, r1 + 8), colour::background); // the decoder's A1
    // Nothing under the last row: no fill, no row line.
    EXPECT_EQ(s.pixel(50, r2 + 16), colour::background);

    // Scrolled by one: "Other" is the first row, and nothing is selected.
    in.first = 1;
    in.selected = -1;
    paintBusGrid(s, kWidth, kHeight, in);
    EXPECT_EQ(s.pixel(centre(g.columns[4]).x, r0 + 8), colour::member);
    EXPECT_EQ(s.pixel(centre(g.columns[0]).x, r0 + 8), colour::background);
    EXPECT_EQ(s.pixel(1, r0 + 2), colour::background);
}
