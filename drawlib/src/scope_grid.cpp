// Division grids, their frames and the generator rectangle.
#include "scope_common.h"

using namespace nx;
using namespace nx::draw;

namespace {

// This caps both division counts that divisionsValid accepts.
constexpr int kMaxDivisions = 1000;
constexpr int kMinorTick = 2; // tick lengths in pixels
constexpr int kLongTick = 4;

// lines colours the centre cross and all ticks. dots turns on the dotted inner division lines,
// which use dotColour.
struct GridLook {
    ColorRef lines;
    bool dots;
    ColorRef dotColour;
};

// Where a grid's lines go: `steps` raster steps and `divisions` major
// divisions along each axis, counted across the box.
struct Raster {
    int hSteps, vSteps;
    int hDivisions, vDivisions;
};

// Centre cross, ticks along the edges and the centre lines (short at every
// raster step, long at every division), and the inner division lines
// dotted at every raster step, all inside the box.
void divisionGrid(Surface& s, const Box& b, const Raster& r, const GridLook& look)
{
    // at works in 64-bit integers: from + length·i/n, truncated. Because length is right − left, i
    // = n lands on the right or bottom pixel. For example, left 0, width 500, i = 3 and n = 10
    // give x = 150.
    auto at = [](std::int32_t from, std::int64_t length, int i, int n) { return saturate(from + length * i / n); };
    auto xStep = [&](int i) { return at(b.left, b.width(), i, r.hSteps); };
    auto yStep = [&](int j) { return at(b.top, b.height(), j, r.vSteps); };
    auto xDivision = [&](int k) { return at(b.left, b.width(), k, r.hDivisions); };
    auto yDivision = [&](int k) { return at(b.top, b.height(), k, r.vDivisions); };
    const int cx = saturate(b.left + b.width() / 2), cy = saturate(b.top + b.height() / 2);
    s.selectPen({PenStyle::Solid, 1, look.lines});
    hline(s, b.left, b.right, cy);
    vline(s, cx, b.top, b.bottom);
    auto xTick = [&](int x, int len) {
        // A tick of length len covers len pixels at each edge and 2·len + 1 pixels across the
        // centre line.
        vline(s, x, b.top, b.top + len - 1);
        vline(s, x, b.bottom - len + 1, b.bottom);
        vline(s, x, cy - len, cy + len);
    };
    auto yTick = [&](int y, int len) {
        hline(s, b.left, b.left + len - 1, y);
        hline(s, b.right - len + 1, b.right, y);
        hline(s, cx - len, cx + len, y);
    };
    for (int i = 1; i < r.hSteps; ++i) xTick(xStep(i), kMinorTick);
    for (int j = 1; j < r.vSteps; ++j) yTick(yStep(j), kMinorTick);
    // The long division ticks are drawn after the short ones, so a step that coincides with a
    // division ends up long.
    for (int k = 1; k < r.hDivisions; ++k) xTick(xDivision(k), kLongTick);
    for (int k = 1; k < r.vDivisions; ++k) yTick(yDivision(k), kLongTick);
    if (!look.dots) return;
    // A dot at every raster step along the inner division lines.
    for (int k = 1; k < r.hDivisions; ++k) {
        const int x = xDivision(k);
        // The division on the centre line is skipped because that line is already solid.
        if (x == cx) continue;
        for (int j = 1; j < r.vSteps; ++j) s.setPixel(x, yStep(j), look.dotColour);
    }
    for (int k = 1; k < r.vDivisions; ++k) {
        const int y = yDivision(k);
        if (y == cy) continue;
        for (int i = 1; i < r.hSteps; ++i) s.setPixel(xStep(i), y, look.dotColour);
    }
}

// h × v divisions of 5 steps each.
Raster divisions(int32_t h, int32_t v) { return {h * 5, v * 5, h, v}; }

// Black and White fill the box before the grid is drawn. None leaves what is already there.
enum class Fill { None, Black, White };

// A null dc or a box with right < left or bottom < top returns 0. The inner StateScope drops the
// clip before the frame, which lies in the two pixels outside the box that the clip would hide.
int32_t grid(HDC_NX dc, const Box& b, const Raster& raster, Fill fill, const GridLook& look, bool frame)
{
    if (!dc || !b.valid()) return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    if (fill != Fill::None) s.fillRect(b.halfOpen(), fill == Fill::Black ? rgb(0, 0, 0) : rgb(255, 255, 255));
    {
        StateScope clip(s);
        clipTo(s, b);
        divisionGrid(s, b, raster, look);
    }
    if (frame) edgeFrame(s, b);
    return 1;
}

bool divisionsValid(int32_t h, int32_t v) { return h >= 1 && v >= 1 && h <= kMaxDivisions && v <= kMaxDivisions; }

// A 1-pixel rectangle in the grey around the box.
void printFrame(Surface& s, const Box& b, ColorRef grey)
{
    s.selectPen({PenStyle::Solid, 1, grey});
    // A null brush leaves the inside unfilled, so the grid stays visible.
    s.selectBrush({BrushStyle::Null, 0});
    // The outline sits one pixel outside the box.
    s.rectangle(b.halfOpen(1));
}

} // namespace

extern "C" QZDISPLAY_API int32_t QZDrawGrid(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                            int32_t hDivisions, int32_t vDivisions, uint16_t grey, int32_t dots)
{
    // The division counts are checked first; grid then checks dc and the box. With h = 10,
    // divisions() gives 50 raster steps across.
    if (!divisionsValid(hDivisions, vDivisions)) return 0;
    const ColorRef g = greyLevel(grey);
    return grid(dc, {left, top, right, bottom}, divisions(hDivisions, vDivisions), Fill::Black, {g, dots == 1, g},
                true);
}

extern "C" QZDISPLAY_API int32_t QZDrawGridNew(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                               int32_t bottom, int32_t, int32_t, uint16_t percent, int32_t dots)
{
    // The oscilloscope raster: 100 steps across, the 256 levels of the
    // vertical scale down, 10 divisions each way.
    constexpr Raster kScopeRaster{100, 256, 10, 10};
    // percent is capped at 100 and mapped onto 0 … 255 for the dot grey; for example, 50 gives
    // 127. The lines themselves stay at grey 200, and the unnamed arguments are ignored.
    const unsigned g = std::min<unsigned>(percent, 100) * 255u / 100u;
    return grid(dc, {left, top, right, bottom}, kScopeRaster, Fill::Black,
                {rgb(200, 200, 200), dots == 1, greyLevel(g)}, true);
}

extern "C" QZDISPLAY_API int32_t QZDrawGridARB(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                               int32_t bottom, int32_t hDivisions, int32_t vDivisions,
                                               uint16_t grey, int32_t dots)
{
    if (!divisionsValid(hDivisions, vDivisions)) return 0;
    const ColorRef g = greyLevel(grey);
    // Unlike QZDrawGrid, the box is not filled, so the grid is drawn over the existing picture.
    return grid(dc, {left, top, right, bottom}, divisions(hDivisions, vDivisions), Fill::None, {g, dots == 1, g},
                true);
}

extern "C" QZDISPLAY_API int32_t QZDrawGridBorder(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                  int32_t bottom)
{
    const Box b{left, top, right, bottom};
    if (!dc || !b.valid()) return 0;
    edgeFrame(*surfaceOf(dc), b);
    return 1;
}

extern "C" QZDISPLAY_API int32_t QZDrawPrintGrid(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, int32_t hDivisions, int32_t vDivisions,
                                                 uint16_t grey, int32_t)
{
    const Box b{left, top, right, bottom};
    const ColorRef g = greyLevel(grey);
    // The print grid has a white fill, no dots and no etched frame. Because grid returns 0 for a
    // null dc, surfaceOf below is only reached with a valid dc.
    if (!divisionsValid(hDivisions, vDivisions) ||
        !grid(dc, b, divisions(hDivisions, vDivisions), Fill::White, {g, false, g}, false))
        return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    // The thin grey outline takes the place of the etched frame.
    printFrame(s, b, g);
    return 1;
}

extern "C" QZDISPLAY_API int32_t QZDrawPrintGridBorder(HDC_NX dc, int32_t x, int32_t y, int32_t right,
                                                       int32_t bottom, uint16_t grey)
{
    const Box b{x, y, right, bottom};
    if (!dc || !b.valid()) return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    printFrame(s, b, greyLevel(grey));
    return 1;
}

extern "C" QZDISPLAY_API int32_t QZDrawGeneratorRect(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                     int32_t bottom)
{
    const Box b{left, top, right, bottom};
    if (!dc || !b.valid()) return 0;
    Surface& s = *surfaceOf(dc);
    // The box is filled black and then given the etched frame; no grid is drawn.
    s.fillRect(b.halfOpen(), rgb(0, 0, 0));
    edgeFrame(s, b);
    return 1;
}
