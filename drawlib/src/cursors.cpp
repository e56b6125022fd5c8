// Cursor lines, the trace cross-hair and the measurement line.
#include "scope_common.h"

using namespace nx;
using namespace nx::draw;

namespace {

// The single colour for every cursor line and for the trace box and cross.
constexpr ColorRef kCursorBlue = rgb(0, 200, 255);
constexpr int kTraceBox = 3; // half sizes of the trace box and of its cross
constexpr int kTraceArm = 6;
// Upper limit for both arrow width and arrow height in QZDrawMeasLine.
constexpr int kMaxArrow = 64;

} // namespace

// Returns 0 for a null dc, an invalid box or a type outside 0..4. Type 1 draws both pairs, 3 only
// the vertical pair and 4 only the horizontal pair. A cursor whose coordinate lies outside the box
// is skipped alone, leaving its partner drawn.
extern "C" QZDISPLAY_API int32_t QZDrawCursorLine(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                  int32_t bottom, int32_t type, int32_t x1, int32_t x2, int32_t y1,
                                                  int32_t y2)
{
    const Box b{left, top, right, bottom};
    if (!dc || !b.valid() || type < 0 || type > 4) return 0;
    const bool vertical = type == 1 || type == 3, horizontal = type == 1 || type == 4;
    if (!vertical && !horizontal) return 1; // types 0 and 2: cursors off
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    s.setBkMode(BkMode::Transparent);
    // The first cursor of a pair solid, the second dotted.
    auto column = [&](int x, PenStyle style) {
        if (x < left || x > right) return;
        s.selectPen({style, 1, kCursorBlue});
        vline(s, x, top, bottom);
    };
    auto row = [&](int y, PenStyle style) {
        if (y < top || y > bottom) return;
        s.selectPen({style, 1, kCursorBlue});
        hline(s, left, right, y);
    };
    if (vertical) {
        column(x1, PenStyle::Solid);
        column(x2, PenStyle::Dot);
    }
    if (horizontal) {
        row(y1, PenStyle::Solid);
        row(y2, PenStyle::Dot);
    }
    return 1;
}

// Clamps the point into the box and clips drawing to it. Example: for the point (100, 50), the box
// runs 97..104 by 47..54, the left arm 94..96, the right arm 104..106, and the vertical arms
// 44..46 and 54..56.
extern "C" QZDISPLAY_API int32_t QZDrawCursorTraceLine(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                       int32_t bottom, int32_t x, int32_t y)
{
    const Box b{left, top, right, bottom};
    if (!dc || !b.valid()) return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    clipTo(s, b);
    x = std::clamp(x, left, right);
    y = std::clamp(y, top, bottom);
    // Widened so that adding or subtracting the box and arm sizes at extreme int coordinates
    // cannot overflow before saturate brings the result back into range.
    const std::int64_t cx = x, cy = y;
    s.selectPen({PenStyle::Solid, 1, kCursorBlue});
    s.selectBrush({BrushStyle::Null, 0});
    s.rectangle({saturate(cx - kTraceBox), saturate(cy - kTraceBox), saturate(cx + kTraceBox + 1),
                 saturate(cy + kTraceBox + 1)});
    // The cross: arms outside the box, the point itself left clear.
    hline(s, saturate(cx - kTraceArm), saturate(cx - kTraceBox - 1), y);
    hline(s, saturate(cx + kTraceBox + 1), saturate(cx + kTraceArm), y);
    vline(s, x, saturate(cy - kTraceArm), saturate(cy - kTraceBox - 1));
    vline(s, x, saturate(cy + kTraceBox + 1), saturate(cy + kTraceArm));
    return 1;
}

// Returns 0 for a null dc or rect or an invalid box, and returns 1 without drawing when x lies
// outside the box horizontally. The colour is white only when white is exactly 1, and red
// otherwise.
extern "C" QZDISPLAY_API int32_t QZDrawMeasLine(HDC_NX dc, const RECT* rect, int32_t x, int32_t y1, int32_t y2,
                                                int32_t arrowWidth, int32_t arrowHeight, int32_t white)
{
    if (!dc || !rect) return 0;
    const Box b{rect->left, rect->top, rect->right, rect->bottom};
    if (!b.valid()) return 0;
    if (x < b.left || x > b.right) return 1;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    clipTo(s, b);
    const ColorRef c = white == 1 ? rgb(255, 255, 255) : rgb(255, 0, 0);
    // y1 and y2 may come in either order. Both ends are clamped into the box, so the line and
    // arrow tips stay inside it.
    const int yTop = std::clamp(std::min(y1, y2), b.top, b.bottom);
    const int yBottom = std::clamp(std::max(y1, y2), b.top, b.bottom);
    s.setBkMode(BkMode::Transparent);
    s.selectPen({PenStyle::DashDotDot, 1, c});
    vline(s, x, yTop, yBottom);
    // Arrow heads with their tips on the two ends, pointing outward.
    const int w = std::clamp(arrowWidth, 0, kMaxArrow), h = std::clamp(arrowHeight, 0, kMaxArrow);
    if (w == 0 || h == 0) return 1;
    // An odd width loses a pixel: width 9 gives half 4, so the base spans -4..4.
    const int half = w / 2;
    // The upper head has its tip at yTop and its base h below it. The lower head mirrors it, with
    // its tip at yBottom.
    const Offset up[] = {{0, 0}, {half, h}, {-half, h}};
    const Offset down[] = {{0, 0}, {-half, -h}, {half, -h}};
    solidPolygon(s, x, yTop, up, 3, c);
    solidPolygon(s, x, yBottom, down, 3, c);
    return 1;
}
