// Walks outward from the anchor sample with a position accumulator, as the
// logic-analyzer rows do, and joins the points as lines, dots or steps.
#include "wave_walk.h"

namespace nx::draw {

bool validWave(const WaveArgs& a)
{
    return a.samples && a.count > 0 && a.box.valid() && isFinite(a.step) && a.step >= 0 &&
           (a.step > 0 || a.roll) && isFinite(a.xOffset) && isFinite(a.scale) && a.scale != 0 &&
           (a.roll || a.centre < a.count);
}

void drawWave(Surface& s, const WaveArgs& a, Join join)
{
    StateScope keep(s);
    clipTo(s, a.box);
    s.selectPen({PenStyle::Solid, a.penWidth, a.colour});
    const LevelScale scale{a.box};
    auto yOf = [&](std::uint32_t k) { return scale.y(LevelScale::levelOf(a.samples[k] / a.scale, a.level)); };
    auto dot = [&](int x, int y) {
        s.fillRect({x, y, saturate(std::int64_t(x) + a.penWidth), saturate(std::int64_t(y) + a.penWidth)},
                   a.colour);
    };
    const std::uint32_t anchor = a.roll ? a.count - 1 : a.centre;
    const double x0 = a.roll ? double(a.box.right) : centreX(a.box.left, a.box.right) + a.xOffset;
    const int ax = truncToInt(x0), ay = yOf(anchor);
    if (join == Join::Dots || a.count == 1) dot(ax, ay);

    auto walk = [&](int dir) {
        double acc = x0;
        int px = ax, py = ay;
        s.moveTo(px, py);
        for (std::int64_t k = std::int64_t(anchor) + dir; k >= 0 && k < std::int64_t(a.count); k += dir) {
            acc += dir * a.step;
            const int x = truncToInt(acc), y = yOf(std::uint32_t(k));
            switch (join) {
            case Join::Lines: s.lineTo(x, y); break;
            case Join::Dots: dot(x, y); break;
            case Join::Steps:
                // Each sample's level runs from its own x to the next sample's.
                if (dir > 0) s.lineTo(x, py);
                else s.lineTo(px, y);
                s.lineTo(x, y);
                break;
            }
            px = x;
            py = y;
            if (dir > 0 ? x > a.box.right : x < a.box.left) break;
        }
    };
    if (!a.roll) walk(+1);
    walk(-1);
}

} // namespace nx::draw
