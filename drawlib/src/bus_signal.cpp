// The bus row export: line graph or value cells.
#include "draw_common.h"

namespace nx::draw {
void drawBusLine(Surface& s, const RECT& r, const uint32_t* samples, uint32_t count, uint32_t centre,
                 double step, uint32_t mask);
void drawBusCells(Surface& s, const RECT& r, ColorRef color, const uint32_t* samples, uint32_t count,
                  uint32_t centre, double step, uint32_t mask, uint16_t format);
} // namespace nx::draw

using namespace nx;
using namespace nx::draw;

// Returns 0 without drawing when samples, dc or rect is null, or when centre is not below count,
// which rejects count 0. Style 0 draws the line graph and any other style draws value cells.
extern "C" QZDISPLAY_API int32_t QZDrawNXBusSignal(HDC_NX dc, const RECT* rect, COLORREF_NX color,
                                                   const uint32_t* samples, uint32_t count, uint32_t centre,
                                                   double step, uint32_t mask, uint16_t style,
                                                   uint16_t format)
{
    if (!samples || !dc || !rect || centre >= count) return 0;
    Surface& s = *surfaceOf(dc);
    // Both painters move the current position. It is saved here and restored before returning, so
    // the caller's position is unchanged.
    const Point oldPos = s.position();
    if (style == 0) {
        // Only the line graph needs this pen. The cell painter selects its own pen, font and text
        // colour.
        PenScope pen(s, PenStyle::Solid, color);
        drawBusLine(s, *rect, samples, count, centre, step, mask);
    } else {
        drawBusCells(s, *rect, color, samples, count, centre, step, mask, format);
    }
    s.moveTo(oldPos.x, oldPos.y);
    return 1;
}

extern "C" QZDISPLAY_API uint16_t QZDrawNXSquareSignalVB(HDC_NX dc, int32_t left, int32_t top,
                                                         int32_t right, int32_t bottom, int32_t red,
                                                         int32_t green, int32_t blue,
                                                         const uint32_t* samples, uint32_t count,
                                                         uint32_t centre, double step, uint32_t bit)
{
    // Builds the rectangle and colour from plain integers for callers that pass them separately.
    // The result of QZDrawNXSquareSignal is ignored, and 1 is always returned.
    const RECT r{left, top, right, bottom};
    QZDrawNXSquareSignal(dc, &r, rgb(unsigned(red), unsigned(green), unsigned(blue)), samples, count,
                         centre, step, bit);
    return 1;
}

extern "C" QZDISPLAY_API uint16_t QZDrawNXBusSignalVB(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                      int32_t bottom, int32_t red, int32_t green,
                                                      int32_t blue, const uint32_t* samples,
                                                      uint32_t count, uint32_t centre, double step,
                                                      const uint32_t* maskHalves, uint16_t style,
                                                      uint16_t format)
{
    // A null mask pointer returns 1 with nothing drawn, whereas the null checks in
    // QZDrawNXBusSignal return 0.
    if (!maskHalves) return 1;
    const RECT r{left, top, right, bottom};
    // Only the low 16 bits of each entry count: entry 1 becomes the upper half and entry 0 the
    // lower half. Example: {0x0003, 0x0001} gives 0x00010003.
    const uint32_t mask = (maskHalves[1] & 0xFFFFu) * 65536u + (maskHalves[0] & 0xFFFFu);
    QZDrawNXBusSignal(dc, &r, rgb(unsigned(red), unsigned(green), unsigned(blue)), samples, count, centre,
                      step, mask, style, format);
    return 1;
}
