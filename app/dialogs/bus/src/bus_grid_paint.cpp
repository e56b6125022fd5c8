// The grid in layers: background and header, the rows, then the grid lines
// on top, so the selected row's fill never hides a line.
#include "nx/bus/bus_grid_paint.h"

#include <nx/setup/bus_edit.h>

namespace nx::bus {
namespace {

// Header labels: centred both ways on one line.
constexpr unsigned kCentred = nx::text::Center | nx::text::VCenter | nx::text::SingleLine;

void hLine(nx::Surface& s, int x0, int x1, int y)
{
    // Lines are 1-pixel fills in the line colour.
    s.fillRect({x0, y, x1, y + 1}, colour::line);
}

void vLine(nx::Surface& s, int x, int y0, int y1)
{
    s.fillRect({x, y0, x + 1, y1}, colour::line);
}

void header(nx::Surface& s, const BusGridLayout& g)
{
    // Grey covers only the name and channel area; anything right of the channels keeps the
    // background.
    s.fillRect({0, 0, g.channelsRight(), kHeaderHeight}, colour::header);
    s.fillRect(g.cellA, colour::cellA);
    s.fillRect(g.cellB, colour::cellB);
    s.drawText(QStringLiteral("A"), g.cellA, kCentred);
    s.drawText(QStringLiteral("B"), g.cellB, kCentred);
    for (int ch = 0; ch < 32; ++ch) {
        const nx::Rect& c = g.columns[ch];
        // Both channel 2k and 2k+1 show k, one in the A half and one in the B half, placed in the
        // number line from 17 to 34.
        s.drawText(QString::number(ch / 2), {c.left, c.top, c.right, kHeaderHeight}, kCentred);
    }
}

void row(nx::Surface& s, const BusGridLayout& g, const BusRecord& bus, int slot, bool selected,
         nx::ColorRef highlight)
{
    const nx::Rect r = g.rowRect(slot);
    // Filled before the name and marks so they stay visible on the highlight.
    if (selected)
        s.fillRect(r, highlight);
    // Indented 3 pixels and stopped short of the name column's line at 99.
    s.drawText(QString::fromStdU16String(bus.name), {3, r.top, kNameColumnWidth - 1, r.bottom},
               nx::text::Left | nx::text::VCenter | nx::text::SingleLine);
    for (int ch = 0; ch < 32; ++ch) {
        // Bit ch of channelMask marks the bus as a member of that channel.
        if ((bus.channelMask >> ch) & 1u) {
            const nx::Rect& c = g.columns[ch];
            // One pixel inside the cell's lines (its right and bottom pixels).
            s.fillRect({c.left + 1, r.top + 1, c.right - 2, r.bottom - 2}, colour::member);
        }
    }
}

void lines(nx::Surface& s, const BusGridLayout& g, int drawnRows)
{
    const int right = g.channelsRight();
    // Vertical lines at the name column's right edge, the A/B divide, and each column's right edge
    // below the upper header line.
    vLine(s, kNameColumnWidth - 1, 0, g.height);
    vLine(s, g.cellA.right - 1, 0, g.height);
    hLine(s, kNameColumnWidth, right, kHeaderLineHeight - 1);
    hLine(s, 0, right, kHeaderHeight - 1);
    for (int ch = 0; ch < 32; ++ch)
        vLine(s, g.columns[ch].right - 1, kHeaderLineHeight, g.height);
    // Horizontal lines only under drawn rows, so empty space below the last bus has none.
    for (int slot = 0; slot < drawnRows; ++slot)
        hLine(s, 0, right, g.rowRect(slot).bottom - 1);
}

} // namespace

BusGridLayout paintBusGrid(nx::Surface& s, int width, int height, const BusGridInput& in)
{
    const BusGridLayout g = layoutBusGrid(width, height);
    // Font, colours and background mode are restored afterwards, so the caller's surface is left
    // as given.
    s.saveState();
    s.fillRect({0, 0, g.width, g.height}, colour::background);
    s.selectFont(in.font);
    // Transparent text background keeps the header and highlight fills showing around letters.
    s.setBkMode(nx::BkMode::Transparent);
    s.setTextColor(colour::text);
    header(s, g);

    int drawn = 0;
    if (in.list != nullptr) {
        const std::vector<int> rows = nx::setup::userRows(*in.list);
        // Stops at visibleRows, so a partly visible last row is drawn too; a negative first counts
        // as 0.
        for (int r = in.first < 0 ? 0 : in.first; r < static_cast<int>(rows.size()) && drawn < g.visibleRows();
             ++r, ++drawn)
            row(s, g, *in.list->at(rows[r]), drawn, rows[r] == in.selected, in.highlight);
    }
    lines(s, g, drawn);
    s.restoreState();
    return g;
}

} // namespace nx::bus
