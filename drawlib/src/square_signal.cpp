// The square waveform of one channel.
#include "draw_common.h"

using namespace nx;
using namespace nx::draw;

extern "C" QZDISPLAY_API int32_t QZDrawNXSquareSignal(HDC_NX dc, const RECT* rect, COLORREF_NX color,
                                                      const uint32_t* samples, uint32_t count,
                                                      uint32_t centre, double step, uint32_t bit)
{
    if (!samples || !dc || !rect || centre >= count) return 0;
    Surface& s = *surfaceOf(dc);
    const RECT r = *rect;
    const uint32_t b = bit % 32;
    const int high = r.top + 1, low = r.bottom - 2;
    auto level = [&](uint32_t k) { return ((samples[k] >> b) & 1u) ? high : low; };
    const int cx = centreX(r.left, r.right);
    PenScope pen(s, PenStyle::Solid, color);
    const Point oldPos = s.position();

    // Walking right: sample k spans from its own x to the x of sample k + 1.
    // Runs of one level are drawn as one horizontal line.
    if (centre + 1 < count) {
        double acc = cx;
        int prev = level(centre);
        int penX = cx;
        s.moveTo(cx, prev);
        for (uint32_t k = centre + 1; k < count; ++k) {
            acc += step;
            const int x = truncToInt(acc);
            if (x > r.right) {
                s.lineTo(r.right, prev);
                break;
            }
            const int lv = level(k);
            if (lv != prev || k + 1 == count) {
                if (x != penX) s.lineTo(x, prev); // several samples on one x: no horizontal
                s.lineTo(x, lv);
                penX = x;
                prev = lv;
            }
        }
    }

    // Walking left from the centre.
    if (centre > 0) {
        double acc = cx;
        int prevX = cx;
        int cur = level(centre);
        s.moveTo(cx, cur);
        for (uint32_t k = centre; k-- > 0;) {
            acc -= step;
            const int x = truncToInt(acc);
            const int lv = level(k);
            if (x < r.left) {
                s.lineTo(prevX, cur);
                s.lineTo(prevX, lv);
                s.lineTo(r.left, lv);
                break;
            }
            if (lv != cur) { // finish the run, then the edge at the previous x
                s.lineTo(prevX, cur);
                s.lineTo(prevX, lv);
                cur = lv;
            }
            prevX = x;
            if (k == 0) s.lineTo(x, lv);
        }
    }
    s.moveTo(oldPos.x, oldPos.y);
    return 1;
}
