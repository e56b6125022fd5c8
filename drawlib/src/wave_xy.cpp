// The newer time-domain waveform with scale factors, and the X-Y plots.
#include "scope_common.h"
#include "wave_walk.h"

#include <cmath>

using namespace nx;
using namespace nx::draw;

extern "C" QZDISPLAY_API int32_t QZDrawWaveInYTNew(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                   int32_t bottom, COLORREF_NX color, const int16_t* samples,
                                                   uint32_t count, uint32_t centre, double xScale, double yScale,
                                                   double xOffset, double yOffset, int32_t level,
                                                   int32_t penWidth)
{
    const Box b{left, top, right, bottom};
    // xScale must be finite and positive. yScale is only checked for being finite, so zero
    // flattens the trace and a negative value inverts it, both within levelOf's 0 … 255 range.
    if (!dc || !samples || !b.valid() || centre >= count || !isFinite(xScale) || xScale <= 0 || !isFinite(yScale) ||
        !isFinite(xOffset) || !isFinite(yOffset))
        return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    clipTo(s, b);
    // The top byte of the colour is masked off.
    const ColorRef c = color & 0xFFFFFFu;
    const int width = penWidthOf(penWidth);
    s.selectPen({PenStyle::Solid, width, c});
    const LevelScale scale{b};
    const double x0 = centreX(left, right) + xOffset;
    // Sample k lies (k − centre)·xScale pixels from x0. For example, with xScale 2, sample centre
    // + 3 is at x0 + 6.
    auto xOf = [&](std::uint32_t k) { return truncToInt(x0 + (double(k) - double(centre)) * xScale); };
    // The sample is scaled and offset before levelOf turns it into a level and LevelScale places
    // it vertically.
    auto yOf = [&](std::uint32_t k) { return scale.y(LevelScale::levelOf(samples[k] * yScale + yOffset, level)); };

    // Only the samples on the box and one beyond each side.
    const double last = double(count) - 1;
    // lo and hi cover the samples that land on the box, one more on each side, clamped to 0 …
    // count − 1. For example, left 0, right 100, x0 50, xScale 2 and centre 100 give lo = 74 and
    // hi = 126.
    const double lo = std::clamp(std::floor(centre - (x0 - left) / xScale) - 1, 0.0, last);
    const double hi = std::clamp(std::ceil(centre + (right - x0) / xScale) + 1, 0.0, last);
    const auto first = std::uint32_t(lo), end = std::uint32_t(hi);
    // When only one sample is left, it is drawn as a penWidth-sized square, because a line would
    // have no length.
    if (first == end) {
        const int x = xOf(first), y = yOf(first);
        s.fillRect({x, y, saturate(std::int64_t(x) + width), saturate(std::int64_t(y) + width)}, c);
        return 1;
    }
    s.moveTo(xOf(first), yOf(first));
    for (std::uint32_t k = first + 1; k <= end; ++k) s.lineTo(xOf(k), yOf(k));
    return 1;
}

namespace {

// One pixel per point: levels of xs across the box less its margins, of ys up.
int32_t plotXY(HDC_NX dc, const Box& b, COLORREF_NX color, const int16_t* xs, const int16_t* ys, uint32_t count,
               int32_t levelX, int32_t levelY, bool margins)
{
    if (!dc || !xs || !ys || count == 0 || !b.valid()) return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    clipTo(s, b);
    // With margins, a tenth of the width is kept free on each side.
    const std::int64_t margin = margins ? b.width() / 10 : 0;
    // across is pixels per level. For example, a width of 255 with margin 25 gives 205 / 255.
    const double across = double(b.width() - 2 * margin) / 255.0;
    const LevelScale up{b};
    const ColorRef c = color & 0xFFFFFFu;
    for (uint32_t k = 0; k < count; ++k) {
        const int lx = LevelScale::levelOf(xs[k], levelX), ly = LevelScale::levelOf(ys[k], levelY);
        s.setPixel(saturate(b.left + margin + std::int64_t(across * lx)), up.y(ly), c);
    }
    return 1;
}

} // namespace

extern "C" QZDISPLAY_API int32_t QZDrawWaveInXY(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                                COLORREF_NX color, const int16_t* xs, const int16_t* ys,
                                                uint32_t count, int32_t levelX, int32_t levelY)
{
    // This variant keeps the side margins.
    return plotXY(dc, {left, top, right, bottom}, color, xs, ys, count, levelX, levelY, true);
}

extern "C" QZDISPLAY_API int32_t QZDrawWaveInXYNew(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                   int32_t bottom, COLORREF_NX color, const int16_t* xs,
                                                   const int16_t* ys, uint32_t count, int32_t levelX,
                                                   int32_t levelY)
{
    // This variant spans the whole width.
    return plotXY(dc, {left, top, right, bottom}, color, xs, ys, count, levelX, levelY, false);
}
