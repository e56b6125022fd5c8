#pragma once
// Geometry of the Bus Setup grid: a 100-pixel name column, then 32 channel
// columns; a 34-pixel header of two 17-pixel lines ("A" / "B" cells above,
// column numbers below); 17-pixel rows of user buses under it.
//
// Screen column k (0..15) of the left half is channel 2k (A k), column k of
// the right half is channel 2k+1 (B k). Rows are counted in grid rows (the
// user buses of the list, top to bottom); `first` is the first grid row
// drawn under the header.
#include <nx/surface.h>

#include <array>

namespace nx::bus {

inline constexpr int kNameColumnWidth = 100;
inline constexpr int kHeaderLineHeight = 17;
inline constexpr int kHeaderHeight = 2 * kHeaderLineHeight;
inline constexpr int kGridRowHeight = 17;

struct BusGridLayout {
    int width = 0;
    int height = 0;
    int columnWidth = 0;            // (width - 100) / 32
    nx::Rect cellA;                 // upper header line, left half
    nx::Rect cellB;                 // upper header line, right half
    std::array<nx::Rect, 32> columns{}; // by channel, from the lower header line down

    // Right end of the channel area.
    int channelsRight() const { return kNameColumnWidth + 32 * columnWidth; }
    // Row slots wholly inside the height (at least 1 for page steps).
    int fullRows() const;
    // Row slots with at least one pixel inside the height.
    int visibleRows() const;
    // The rectangle of row slot `slot` (0: just under the header), full width.
    nx::Rect rowRect(int slot) const;
};

BusGridLayout layoutBusGrid(int width, int height);

// What a point of the grid is over.
struct GridHit {
    enum class Kind { None, CellA, CellB, Name, Channel };
    Kind kind = Kind::None;
    int row = -1;     // grid row for Name and Channel
    int channel = -1; // for Channel
};

// `rowCount` user buses, drawn from grid row `first`. Rows count only where
// one is drawn.
GridHit hitTest(const BusGridLayout& layout, int first, int rowCount, nx::Point p);

// Vertical scrolling: the user buses whose bottom edge lies below the grid
// when drawn from row 0. The scroll bar is shown only when there is one; its
// range is then 0 .. overflow + 1.
int overflowRows(const BusGridLayout& layout, int rowCount);
int scrollMaximum(const BusGridLayout& layout, int rowCount);

} // namespace nx::bus
