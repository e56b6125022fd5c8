#pragma once
// Helpers of the oscilloscope-style functions: saved state, inclusive
// rectangles, the 256-level scale and small shapes.
#include "draw_common.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nx::draw {

// Saves everything the caller has selected (pen, brush, font, modes,
// position, clip) and puts it back when the scope ends.
class StateScope {
public:
    explicit StateScope(Surface& s) : s_(s) { s_.saveState(); }
    ~StateScope() { s_.restoreState(); }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

private:
    Surface& s_;
};

inline int saturate(std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// RGB(g, g, g), g limited to 255.
inline ColorRef greyLevel(unsigned g)
{
    g = std::min(g, 255u);
    return rgb(g, g, g);
}

// Rectangles of these functions include their right column and bottom row.
struct Box {
    std::int32_t left, top, right, bottom;
    bool valid() const { return right >= left && bottom >= top; }
    // The same pixels as a half-open surface rectangle, grown by `by`.
    Rect halfOpen(int by = 0) const
    {
        return {saturate(std::int64_t(left) - by), saturate(std::int64_t(top) - by),
                saturate(std::int64_t(right) + 1 + by), saturate(std::int64_t(bottom) + 1 + by)};
    }
    std::int64_t width() const { return std::int64_t(right) - left; }
    std::int64_t height() const { return std::int64_t(bottom) - top; }
};

// Drawing from here to the end of the enclosing StateScope stays in the box.
inline void clipTo(Surface& s, const Box& b) { s.intersectClipRect(b.halfOpen()); }

// Lines whose both end pixels are drawn.
void hline(Surface& s, int x0, int x1, int y);
void vline(Surface& s, int x, int y0, int y1);

// A shape given as offsets from an origin.
struct Offset {
    int dx, dy;
};
// Joins the points with the pen (the last point's pixel is left out).
void polyline(Surface& s, int x, int y, const Offset* pts, int n);
// Fills and outlines the polygon in one colour.
void solidPolygon(Surface& s, int x, int y, const Offset* pts, int n, ColorRef c);

// The etched two-part frame in the two pixels around the box.
void edgeFrame(Surface& s, const Box& b);

// The 256-level vertical scale.
struct LevelScale {
    Box box;
    // Level of a sample: trunc(v / scale) + (255 - level), limited to 0 ... 255.
    static int levelOf(double scaled, std::int32_t level)
    {
        const std::int64_t v = std::int64_t(truncToInt(scaled)) + 255 - level;
        return int(std::clamp<std::int64_t>(v, 0, 255));
    }
    int y(int lv) const { return saturate(box.top + std::int64_t(double(box.height()) / 255.0 * (255 - lv))); }
};

inline bool isFinite(double v) { return std::isfinite(v); }

} // namespace nx::draw
