/*
 * Computes the grid geometry from a widget size alone, negative sizes clamped to 0, and answers
 * what the dialog asks of it: which header cell, name or channel a point is over, how many rows
 * fit, and how far the list may scroll. Channel columns interleave the halves: even channels fill
 * the left half and odd ones the right.
 */
#include "nx/bus/bus_grid_layout.h"

#include <algorithm>

namespace nx::bus {

int BusGridLayout::fullRows() const
{
    // Example: height 170 gives (170 - 34) / 17 = 8; height 40 gives 0, raised to 1.
    return std::max(1, (height - kHeaderHeight) / kGridRowHeight);
}

int BusGridLayout::visibleRows() const
{
    const int area = height - kHeaderHeight;
    // Rounds up: an area of 40 pixels gives 3 slots, two whole and one partial.
    return area <= 0 ? 0 : (area + kGridRowHeight - 1) / kGridRowHeight;
}

nx::Rect BusGridLayout::rowRect(int slot) const
{
    const int top = kHeaderHeight + slot * kGridRowHeight;
    return {0, top, width, top + kGridRowHeight};
}

BusGridLayout layoutBusGrid(int width, int height)
{
    BusGridLayout g;
    g.width = std::max(0, width);
    g.height = std::max(0, height);
    // Integer division leaves spare pixels: width 750 gives 20-pixel columns ending at 740, and 10
    // pixels lie past the channels.
    g.columnWidth = std::max(0, (g.width - kNameColumnWidth) / 32);
    const int half = kNameColumnWidth + 16 * g.columnWidth;
    g.cellA = {kNameColumnWidth, 0, half, kHeaderLineHeight};
    g.cellB = {half, 0, g.channelsRight(), kHeaderLineHeight};
    for (int k = 0; k < 16; ++k) {
        const int left = kNameColumnWidth + k * g.columnWidth;
        // Columns run from the lower header line to the bottom, so they cover the number line and
        // every row.
        g.columns[2 * k] = {left, kHeaderLineHeight, left + g.columnWidth, g.height};
        g.columns[2 * k + 1] = {half + k * g.columnWidth, kHeaderLineHeight,
                                half + (k + 1) * g.columnWidth, g.height};
    }
    return g;
}

namespace {
bool inside(const nx::Rect& r, nx::Point p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
} // namespace

GridHit hitTest(const BusGridLayout& g, int first, int rowCount, nx::Point p)
{
    GridHit hit;
    if (p.x < 0 || p.y < 0 || p.x >= g.width || p.y >= g.height)
        return hit;
    // In the header only the A and B cells hit; the name area and the number line give None.
    if (p.y < kHeaderHeight) {
        if (inside(g.cellA, p))
            hit.kind = GridHit::Kind::CellA;
        else if (inside(g.cellB, p))
            hit.kind = GridHit::Kind::CellB;
        return hit;
    }
    // Example: first 2 and y 60 give 2 + 26 / 17 = row 3.
    const int row = first + (p.y - kHeaderHeight) / kGridRowHeight;
    // Points below the last bus give None.
    if (first < 0 || row >= rowCount)
        return hit;
    if (p.x < kNameColumnWidth) {
        hit.kind = GridHit::Kind::Name;
        hit.row = row;
        return hit;
    }
    // Points right of channelsRight lie in no column and give None.
    for (int ch = 0; ch < 32; ++ch) {
        if (inside(g.columns[ch], p)) {
            hit.kind = GridHit::Kind::Channel;
            hit.row = row;
            hit.channel = ch;
            break;
        }
    }
    return hit;
}

int overflowRows(const BusGridLayout& g, int rowCount)
{
    int count = 0;
    for (int i = 0; i < rowCount; ++i)
        if (kHeaderHeight + (i + 1) * kGridRowHeight > g.height)
            ++count;
    return count;
}

int scrollMaximum(const BusGridLayout& g, int rowCount)
{
    const int over = overflowRows(g, rowCount);
    // Example: 2 overflowing rows give a maximum of 3; none gives 0.
    return over == 0 ? 0 : over + 1;
}

} // namespace nx::bus
