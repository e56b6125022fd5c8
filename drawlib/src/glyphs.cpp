// Small glyphs: pentagon markers, coupling, edge, pulse, acquisition mode
// and level symbols. Each is placed with its bounding box's top left at (x, y).
#include "scope_common.h"

#include <iterator>

using namespace nx;
using namespace nx::draw;

namespace {

// Returns 0 for a null dc. Otherwise it fills the polygon of the N offsets from (x, y), with the
// colour's top byte cleared.
template <std::size_t N>
int32_t filledGlyph(HDC_NX dc, int32_t x, int32_t y, const Offset (&pts)[N], COLORREF_NX color)
{
    if (!dc) return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    solidPolygon(s, x, y, pts, int(N), color & 0xFFFFFFu);
    return 1;
}

// Polylines in the colour; the last point of each line is left out.
struct Stroke {
    // Points into the constant tables below. N is deduced from the array type, so the count always
    // matches the table.
    const Offset* pts;
    int n;
};

template <std::size_t N>
Stroke stroke(const Offset (&pts)[N])
{
    return {pts, int(N)};
}

// Each stroke is a separate polyline, so the ground bars and stem are not joined to each other.
void strokes(Surface& s, int32_t x, int32_t y, std::initializer_list<Stroke> lines)
{
    for (const Stroke& l : lines) polyline(s, x, y, l.pts, l.n);
}

// Pentagons: 17 x 11 pointing right or left, 11 x 17 pointing up or down.
constexpr Offset kRight[] = {{0, 0}, {11, 0}, {16, 5}, {11, 10}, {0, 10}};
constexpr Offset kLeft[] = {{16, 0}, {5, 0}, {0, 5}, {5, 10}, {16, 10}};
constexpr Offset kUp[] = {{5, 0}, {10, 5}, {10, 16}, {0, 16}, {0, 5}};
constexpr Offset kDown[] = {{0, 0}, {10, 0}, {10, 11}, {5, 16}, {0, 11}};

// Coupling symbols, 16 x 10.
constexpr Offset kZigZag[] = {{0, 5}, {3, 1}, {8, 9}, {13, 1}, {16, 5}};
constexpr Offset kGroundStem[] = {{8, 0}, {8, 4}};
constexpr Offset kGroundBar1[] = {{1, 4}, {16, 4}};
constexpr Offset kGroundBar2[] = {{4, 6}, {13, 6}};
constexpr Offset kGroundBar3[] = {{7, 8}, {10, 8}};

// Edge symbols, 17 x 12, with an arrow head on the step.
constexpr Offset kRising[] = {{0, 11}, {8, 11}, {8, 0}, {17, 0}};
constexpr Offset kRisingArrow[] = {{8, 3}, {11, 6}, {5, 6}};
constexpr Offset kFalling[] = {{0, 0}, {8, 0}, {8, 11}, {17, 11}};
constexpr Offset kFallingArrow[] = {{8, 8}, {5, 5}, {11, 5}};

// Pulses, 17 x 12.
constexpr Offset kPulse[] = {{0, 11}, {5, 11}, {5, 0}, {11, 0}, {11, 11}, {17, 11}};
constexpr Offset kInvertedPulse[] = {{0, 0}, {5, 0}, {5, 11}, {11, 11}, {11, 0}, {17, 0}};

// Acquisition modes, 30 x 12.
constexpr Offset kNoisyPulse[] = {{0, 10},  {2, 8},   {4, 11},  {6, 9},   {8, 10},  {8, 1},
                                  {10, 3},  {12, 0},  {14, 2},  {16, 0},  {18, 3},  {20, 1},
                                  {22, 1},  {22, 10}, {24, 8},  {26, 11}, {28, 9},  {30, 10}};
// A vertical line at x = 4 across the full glyph height, added only for acquisition type 1.
constexpr Offset kMarker[] = {{4, 0}, {4, 12}};
constexpr Offset kCleanPulse[] = {{0, 11}, {8, 11}, {8, 0}, {22, 0}, {22, 11}, {30, 11}};

// Level markers, 13 x 7.
constexpr Offset kRaised[] = {{0, 6}, {6, 6}, {6, 0}, {13, 0}};
constexpr Offset kLowered[] = {{0, 0}, {6, 0}, {6, 6}, {13, 6}};

// Selects the colour's pen for a glyph drawn with lines.
Surface& lineGlyph(HDC_NX dc, COLORREF_NX color)
{
    // Leaves the pen selected. Each caller constructs a StateScope on the same surface before
    // calling this.
    Surface& s = *surfaceOf(dc);
    s.selectPen({PenStyle::Solid, 1, color & 0xFFFFFFu});
    return s;
}

} // namespace

// The four pentagon exports differ only in their point table.
extern "C" QZDISPLAY_API int32_t QZDrawRightPentagon(HDC_NX dc, int32_t x, int32_t y, COLORREF_NX color)
{
    return filledGlyph(dc, x, y, kRight, color);
}

extern "C" QZDISPLAY_API int32_t QZDrawLeftPentagon(HDC_NX dc, int32_t x, int32_t y, COLORREF_NX color)
{
    return filledGlyph(dc, x, y, kLeft, color);
}

extern "C" QZDISPLAY_API int32_t QZDrawTopPentagon(HDC_NX dc, int32_t x, int32_t y, COLORREF_NX color)
{
    return filledGlyph(dc, x, y, kUp, color);
}

extern "C" QZDISPLAY_API int32_t QZDrawBottomPentagon(HDC_NX dc, int32_t x, int32_t y, COLORREF_NX color)
{
    return filledGlyph(dc, x, y, kDown, color);
}

// Type 0 draws a dotted line at y + 1 and a filled bar from y + 5 to y + 7. Type 1 draws the
// zigzag, and any other type draws the ground stem and three shrinking bars.
extern "C" QZDISPLAY_API int32_t QZDrawCouplingImage(HDC_NX dc, int32_t x, int32_t y, int32_t type,
                                                     COLORREF_NX color)
{
    if (!dc) return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    const ColorRef c = color & 0xFFFFFFu;
    if (type == 0) {
        s.setBkMode(BkMode::Transparent);
        s.selectPen({PenStyle::Dot, 1, c});
        // The 64-bit sums with saturate keep the glyph's far edges within int range when x or y is
        // near INT32_MAX.
        hline(s, x, saturate(std::int64_t(x) + 15), saturate(std::int64_t(y) + 1));
        const std::int64_t bx = x, by = y;
        s.fillRect({x, saturate(by + 5), saturate(bx + 16), saturate(by + 7)}, c);
    } else if (type == 1) {
        strokes(lineGlyph(dc, c), x, y, {stroke(kZigZag)});
    } else {
        strokes(lineGlyph(dc, c), x, y,
                {stroke(kGroundStem), stroke(kGroundBar1), stroke(kGroundBar2), stroke(kGroundBar3)});
    }
    return 1;
}

extern "C" QZDISPLAY_API int32_t QZDrawEdgeSlope(HDC_NX dc, int32_t x, int32_t y, uint16_t flag,
                                                 COLORREF_NX color)
{
    if (!dc) return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    // Only flag 1 means falling; every other flag value draws the rising step.
    const bool falling = flag == 1;
    strokes(lineGlyph(dc, color), x, y, {falling ? stroke(kFalling) : stroke(kRising)});
    // The arrow head is filled over the vertical part of the step after the line is drawn.
    if (falling) solidPolygon(s, x, y, kFallingArrow, int(std::size(kFallingArrow)), color & 0xFFFFFFu);
    else solidPolygon(s, x, y, kRisingArrow, int(std::size(kRisingArrow)), color & 0xFFFFFFu);
    return 1;
}

extern "C" QZDISPLAY_API int32_t QZDrawPulseWidth(HDC_NX dc, int32_t x, int32_t y, uint16_t flag,
                                                  COLORREF_NX color)
{
    if (!dc) return 0;
    StateScope keep(*surfaceOf(dc));
    // Flag 1 selects the inverted pulse; any other value selects the positive pulse.
    strokes(lineGlyph(dc, color), x, y, {flag == 1 ? stroke(kInvertedPulse) : stroke(kPulse)});
    return 1;
}

extern "C" QZDISPLAY_API int32_t QZDrawAcquireMode(HDC_NX dc, int32_t x, int32_t y, int32_t type,
                                                   COLORREF_NX color)
{
    // Only types 0, 1 and 3 are drawn. Types 0 and 1 share the noisy pulse, type 1 adds the
    // marker, and type 3 draws the clean pulse.
    if (!dc || !(type == 0 || type == 1 || type == 3)) return 0;
    StateScope keep(*surfaceOf(dc));
    Surface& s = lineGlyph(dc, color);
    if (type == 3) strokes(s, x, y, {stroke(kCleanPulse)});
    else strokes(s, x, y, {stroke(kNoisyPulse)});
    if (type == 1) strokes(s, x, y, {stroke(kMarker)});
    return 1;
}

extern "C" QZDISPLAY_API int32_t QZDrawLevel(HDC_NX dc, int32_t x, int32_t y, uint16_t flag, COLORREF_NX color)
{
    if (!dc) return 0;
    StateScope keep(*surfaceOf(dc));
    // Flag 1 selects the lowered step; any other value selects the raised one.
    strokes(lineGlyph(dc, color), x, y, {flag == 1 ? stroke(kLowered) : stroke(kRaised)});
    return 1;
}
