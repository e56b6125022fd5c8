// Shapes shared by the oscilloscope-style functions.
#include "scope_common.h"

#include <vector>

namespace nx::draw {

void hline(Surface& s, int x0, int x1, int y)
{
    // The ends can be given in either order.
    if (x0 > x1) std::swap(x0, x1);
    s.moveTo(x0, y);
    // One is added because lineTo leaves out its end pixel. saturate keeps an x1 of INT32_MAX from
    // wrapping.
    s.lineTo(saturate(std::int64_t(x1) + 1), y);
}

void vline(Surface& s, int x, int y0, int y1)
{
    if (y0 > y1) std::swap(y0, y1);
    s.moveTo(x, y0);
    s.lineTo(x, saturate(std::int64_t(y1) + 1));
}

void polyline(Surface& s, int x, int y, const Offset* pts, int n)
{
    if (n < 1) return;
    s.moveTo(saturate(std::int64_t(x) + pts[0].dx), saturate(std::int64_t(y) + pts[0].dy));
    for (int i = 1; i < n; ++i) s.lineTo(saturate(std::int64_t(x) + pts[i].dx), saturate(std::int64_t(y) + pts[i].dy));
}

void solidPolygon(Surface& s, int x, int y, const Offset* pts, int n, ColorRef c)
{
    // A negative n gives an empty vector, but polygon is still called with n.
    std::vector<Point> p(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        p[std::size_t(i)] = {saturate(std::int64_t(x) + pts[i].dx), saturate(std::int64_t(y) + pts[i].dy)};
    s.selectPen({PenStyle::Solid, 1, c});
    s.selectBrush({BrushStyle::Solid, c});
    s.polygon(p.data(), n);
}

// The frame covers two pixels outside the box on every side.
void edgeFrame(Surface& s, const Box& b) { s.etchedEdge(b.halfOpen(2), edge::All); }

} // namespace nx::draw
