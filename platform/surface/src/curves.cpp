// Arcs and chords of an ellipse, drawn as short straight segments.
#include "surface_impl.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace nx {

namespace {

// Points along the ellipse inscribed in `box`, counter-clockwise from the
// ray through `start` to the ray through `end` (both end points included).
std::vector<Point> ellipsePoints(const Rect& box, Point start, Point end)
{
    std::vector<Point> pts;
    const int l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    const int t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    if (r - l < 1 || b - t < 1) return pts;
    const double cx = (double(l) + r - 1) / 2, cy = (double(t) + b - 1) / 2;
    const double rx = (double(r) - l - 1) / 2, ry = (double(b) - t - 1) / 2;
    // Angles grow counter-clockwise on the screen, where y grows downward.
    auto angleOf = [&](Point p) {
        const double dx = p.x - cx, dy = cy - p.y;
        return (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx);
    };
    const double a0 = angleOf(start);
    double sweep = angleOf(end) - a0;
    if (sweep <= 0) sweep += 2 * std::numbers::pi;
    // Segments about two pixels long along the larger radius.
    const int n = std::max(8, int(std::ceil(sweep * std::max(rx, ry) / 2)));
    pts.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        const Point p{int(std::floor(cx + rx * std::cos(a) + 0.5)), int(std::floor(cy - ry * std::sin(a) + 0.5))};
        if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
    }
    return pts;
}

} // namespace

void Surface::arc(const Rect& box, Point start, Point end)
{
    if (!d->active) return;
    const std::vector<Point> pts = ellipsePoints(box, start, end);
    if (pts.empty()) return;
    const Point cur = d->s.cur;
    const int dash = d->s.dashPos;
    d->s.cur = pts[0];
    d->s.dashPos = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) lineTo(pts[i].x, pts[i].y);
    if (pts.size() == 1 && d->s.pen.style != PenStyle::Null) setPixel(pts[0].x, pts[0].y, d->s.pen.color);
    d->s.cur = cur;
    d->s.dashPos = dash;
}

void Surface::chord(const Rect& box, Point start, Point end)
{
    if (!d->active) return;
    const std::vector<Point> pts = ellipsePoints(box, start, end);
    if (pts.empty()) return;
    if (d->s.brush.style == BrushStyle::Solid && pts.size() >= 3) d->fillPolygon(pts.data(), int(pts.size()), d->s.brush.color);
    if (d->s.pen.style == PenStyle::Null) return;
    // The outline: the curve, then the chord back to its start.
    const Point cur = d->s.cur;
    const int dash = d->s.dashPos;
    d->s.cur = pts[0];
    d->s.dashPos = 0;
    for (std::size_t i = 1; i <= pts.size(); ++i) lineTo(pts[i % pts.size()].x, pts[i % pts.size()].y);
    if (pts.size() == 1) setPixel(pts[0].x, pts[0].y, d->s.pen.color);
    d->s.cur = cur;
    d->s.dashPos = dash;
}

} // namespace nx
