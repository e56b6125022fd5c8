// Division grids, their frames and the generator rectangle.
#include "scope_common.h"

using namespace nx;
using namespace nx::draw;

namespace {

constexpr int kMaxDivisions = 1000;
constexpr int kMinorTick = 2; // tick lengths in pixels
constexpr int kLongTick = 4;

struct GridLook {
    ColorRef lines;
    bool dots;
    ColorRef dotColour;
};

// Centre cross, edge and centre-line ticks, and the dotted division lines,
// all inside the box. nx and ny are the numbers of minor steps.
void divisionGrid(Surface& s, const Box& b, int nx, int ny, const GridLook& look)
{
    auto xAt = [&](int i) { return saturate(b.left + b.width() * i / nx); };
    auto yAt = [&](int j) { return saturate(b.top + b.height() * j / ny); };
    const int cx = saturate(b.left + b.width() / 2), cy = saturate(b.top + b.height() / 2);
    s.selectPen({PenStyle::Solid, 1, look.lines});
    hline(s, b.left, b.right, cy);
    vline(s, cx, b.top, b.bottom);
    for (int i = 1; i < nx; ++i) {
        const int x = xAt(i), len = i % 5 == 0 ? kLongTick : kMinorTick;
        vline(s, x, b.top, b.top + len - 1);
        vline(s, x, b.bottom - len + 1, b.bottom);
        vline(s, x, cy - len, cy + len);
    }
    for (int j = 1; j < ny; ++j) {
        const int y = yAt(j), len = j % 5 == 0 ? kLongTick : kMinorTick;
        hline(s, b.left, b.left + len - 1, y);
        hline(s, b.right - len + 1, b.right, y);
        hline(s, cx - len, cx + len, y);
    }
    if (!look.dots) return;
    // A dot at every minor step along the inner division lines.
    for (int i = 5; i < nx; i += 5) {
        const int x = xAt(i);
        if (x == cx) continue;
        for (int j = 1; j < ny; ++j) s.setPixel(x, yAt(j), look.dotColour);
    }
    for (int j = 5; j < ny; j += 5) {
        const int y = yAt(j);
        if (y == cy) continue;
        for (int i = 1; i < nx; ++i) s.setPixel(xAt(i), y, look.dotColour);
    }
}

enum class Fill { None, Black, White };

int32_t grid(HDC_NX dc, const Box& b, int32_t hDiv, int32_t vDiv, Fill fill, const GridLook& look,
             bool frame)
{
    if (!dc || !b.valid() || hDiv < 1 || vDiv < 1 || hDiv > kMaxDivisions || vDiv > kMaxDivisions)
        return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    if (fill != Fill::None) s.fillRect(b.halfOpen(), fill == Fill::Black ? rgb(0, 0, 0) : rgb(255, 255, 255));
    {
        StateScope clip(s);
        clipTo(s, b);
        divisionGrid(s, b, hDiv * 5, vDiv * 5, look);
    }
    if (frame) edgeFrame(s, b);
    return 1;
}

// A 1-pixel rectangle in the grey around the box.
void printFrame(Surface& s, const Box& b, ColorRef grey)
{
    s.selectPen({PenStyle::Solid, 1, grey});
    s.selectBrush({BrushStyle::Null, 0});
    s.rectangle(b.halfOpen(1));
}

} // namespace

extern "C" QZDISPLAY_API int32_t QZDrawGrid(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                            int32_t hDivisions, int32_t vDivisions, uint16_t grey, int32_t dots)
{
    const ColorRef g = greyLevel(grey);
    return grid(dc, {left, top, right, bottom}, hDivisions, vDivisions, Fill::Black, {g, dots == 1, g}, true);
}

extern "C" QZDISPLAY_API int32_t QZDrawGridNew(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                               int32_t bottom, int32_t, int32_t, uint16_t percent, int32_t dots)
{
    const unsigned g = std::min<unsigned>(percent, 100) * 255u / 100u;
    return grid(dc, {left, top, right, bottom}, 10, 10, Fill::Black, {rgb(200, 200, 200), dots == 1, greyLevel(g)},
                true);
}

extern "C" QZDISPLAY_API int32_t QZDrawGridARB(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                               int32_t bottom, int32_t hDivisions, int32_t vDivisions,
                                               uint16_t grey, int32_t dots)
{
    const ColorRef g = greyLevel(grey);
    return grid(dc, {left, top, right, bottom}, hDivisions, vDivisions, Fill::None, {g, dots == 1, g}, true);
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
    if (!grid(dc, b, hDivisions, vDivisions, Fill::White, {g, false, g}, false)) return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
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
    s.fillRect(b.halfOpen(), rgb(0, 0, 0));
    edgeFrame(s, b);
    return 1;
}
