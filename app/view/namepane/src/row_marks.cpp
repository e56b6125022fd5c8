// The small marks of a name row: level indicator, expand box, tree line.
#include "nx/namepane/name_rows.h"

namespace nx::namepane {

void drawLevelIndicator(nx::Surface& s, int x, int m, bool high)
{
    // The background colour is saved here and set back at the end, and the pen is restored right
    // after the outline, so the surface keeps its state.
    const nx::ColorRef bk = s.bkColor();
    const nx::Pen old = s.selectPen(nx::Pen{nx::PenStyle::Solid, 1, kIndicatorGrey});
    s.rectangle(nx::Rect{x, m - 8, x + 8, m + 7});
    s.selectPen(old);
    // 15 * 0.4 truncates to 6. With m = 54, high fills rows 47 to 51 in red and low fills rows 55
    // to 59 in grey, inside the box from 46 to 61.
    const int k = static_cast<int>(15 * 0.4); // part of the box the level fills
    if (high) {
        s.fillRect(nx::Rect{x + 1, m - 7, x + 7, m - 8 + k}, kLevelHigh);
    } else {
        s.fillRect(nx::Rect{x + 1, m + 7 - k, x + 7, m + 6}, kIndicatorGrey);
    }
    s.setBkColor(bk);
}

void drawExpandBox(nx::Surface& s, int x, int m, bool expanded)
{
    const nx::Rect box{x, m - 6, x + 11, m + 5};
    const nx::Pen old = s.selectPen(nx::Pen{nx::PenStyle::Solid, 1, 0});
    s.rectangle(box);
    // With m = 54 the box spans 48 to 59 and yc is 53; the horizontal bar is the minus, and the
    // vertical bar added when collapsed turns it into a plus.
    const int yc = (box.top + box.bottom) / 2;
    s.moveTo(x + 2, yc);
    s.lineTo(x + 9, yc);
    if (!expanded) {
        s.moveTo(x + 5, box.top + 2);
        s.lineTo(x + 5, box.bottom - 2);
    }
    s.selectPen(old);
    // Every second pixel from x + 2 to x + 20 along yc; the part past the box's right edge at x +
    // 11 is the dotted line on to the name.
    for (int dx = 2; dx <= 20; dx += 2) {
        s.setPixel(x + dx, yc, 0);
    }
}

void drawTreeConnector(nx::Surface& s, int x, int y)
{
    // Ten dots down the row's height from y to y + 18, then four dots across at y + 8 out to x +
    // 6.
    for (int dy = 0; dy <= 18; dy += 2) {
        s.setPixel(x, y + dy, 0);
    }
    for (int dx = 0; dx <= 6; dx += 2) {
        s.setPixel(x + dx, y + 8, 0);
    }
}

} // namespace nx::namepane
