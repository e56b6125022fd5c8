#pragma once
// The rows of the signal name pane, drawn into any surface: the pane's
// off-screen image and the name column of a printed page.
//
// Rows are the waveform view's rows, in its order and heights (see
// nx/view/rows.h), laid out from the top of the given rectangle. Drawing
// records the pane state of the last paint in the records: rowRect and
// onScreen of each record, onScreen and rowTop of each member. Everything not
// drawn is marked off screen, so hit tests never find a row that is not shown.
#include "nx/namepane/decoder_lines.h"

#include <nx/model/BusRecord.h>
#include <nx/surface.h>
#include <nx/view/rows.h>

#include <cstdint>
#include <vector>

namespace nx::namepane {

// Space above the rows, under the pane's toolbar.
inline constexpr int kRowsTopOffset = 44;
inline constexpr nx::ColorRef kSelectedFill = nx::rgb(0, 128, 192);
inline constexpr nx::ColorRef kIndicatorGrey = nx::rgb(128, 128, 128);
inline constexpr nx::ColorRef kLevelHigh = nx::rgb(255, 0, 0);

// x offsets from the left of the rows rectangle.
inline constexpr int kNameX = 30;
inline constexpr int kLevelX = 20;
inline constexpr int kExpandBoxX = 7;
inline constexpr int kConnectorX = 28;
inline constexpr int kMemberLevelX = 35;
inline constexpr int kMemberNameX = 45;

struct NameRowsInput {
    int firstVisibleRow = 0;
    std::uint32_t liveLevels = 0; // bit c: present input level of channel c
    const DecoderLines* decoders = nullptr;
};

// Draws the etched line above the rows and every row that fits into `rows`;
// returns the rows drawn, top to bottom.
std::vector<nx::view::RowSlot> drawNameRows(nx::Surface& s, const nx::Rect& rows,
                                            std::vector<BusRecord>& records,
                                            const NameRowsInput& input);

// The same rows for a printed page: drawn from a copy, so the pane's
// rectangles and on-screen flags (its hit tests) stay those of the screen.
std::vector<nx::view::RowSlot> drawNameColumn(nx::Surface& s, const nx::Rect& rows,
                                              const std::vector<BusRecord>& records,
                                              const NameRowsInput& input);

// A channel's input level: a grey box {x, m - 8, x + 8, m + 7} filled with
// the selected brush, red in its upper part when high, grey in its lower
// part when low.
void drawLevelIndicator(nx::Surface& s, int x, int m, bool high);
// The box with a plus (collapsed) or minus (expanded) sign, and a dotted
// line on to the name.
void drawExpandBox(nx::Surface& s, int x, int m, bool expanded);
// Dotted tree line of a member row whose top is y.
void drawTreeConnector(nx::Surface& s, int x, int y);

} // namespace nx::namepane
