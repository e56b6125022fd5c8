// A bus drawn as a line graph of its value.
#include "draw_common.h"

namespace nx::draw {

void drawBusLine(Surface& s, const RECT& r, const uint32_t* samples, uint32_t count, uint32_t centre,
                 double step, uint32_t mask)
{
    const uint32_t max = QZGetBusData(0xFFFFFFFFu, mask);
    if (max == 0) return; // no members: nothing to scale
    const BusPacker pack(mask);
    const double scale = double((std::int64_t)r.bottom - 2 - (r.top + 1)) / max;
    auto yOf = [&](uint32_t k) { return truncToInt((r.bottom - 2) - std::trunc(pack(samples[k]) * scale)); };
    // The y where the segment from (xp, yp) to (x, y) meets the edge at xe.
    auto cut = [](int xp, int yp, int x, int y, int xe) {
        const std::int64_t dx = (std::int64_t)x - xp;
        if (dx == 0) return y;
        return truncToInt(yp + double(((std::int64_t)xe - xp) * ((std::int64_t)y - yp)) / double(dx));
    };
    const int cx = centreX(r.left, r.right);

    double acc = cx;
    int xp = cx, yp = yOf(centre);
    s.moveTo(xp, yp);
    for (uint32_t k = centre + 1; k < count; ++k) {
        acc += step;
        const int x = truncToInt(acc), y = yOf(k);
        if (x > r.right) {
            s.lineTo(r.right, cut(xp, yp, x, y, r.right));
            break;
        }
        s.lineTo(x, y);
        xp = x;
        yp = y;
    }

    if (centre == 0) return;
    acc = cx;
    xp = cx;
    yp = yOf(centre);
    s.moveTo(xp, yp);
    for (uint32_t k = centre; k-- > 0;) {
        acc -= step;
        const int x = truncToInt(acc), y = yOf(k);
        if (x < r.left) {
            s.lineTo(r.left, cut(xp, yp, x, y, r.left));
            break;
        }
        s.lineTo(x, y);
        xp = x;
        yp = y;
    }
}

} // namespace nx::draw
