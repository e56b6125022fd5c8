// Lines, fills and shapes with GDI's pixel rules.
#include "surface_impl.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nx {

namespace {

// On/off run lengths of the dotted pens, starting with "on".
struct Pattern {
    int runs[6];
    int count;
    int length;
};
constexpr Pattern kDot{{3, 3}, 2, 6};
constexpr Pattern kDashDotDot{{9, 3, 3, 3, 3, 3}, 6, 24};

const Pattern* patternOf(PenStyle style)
{
    switch (style) {
    case PenStyle::Dot: return &kDot;
    case PenStyle::DashDotDot: return &kDashDotDot;
    default: return nullptr;
    }
}

// Position `phase` (0 <= phase < length) of a pattern: on/off and how many
// pixels remain in that run.
void patternAt(const Pattern& pat, int phase, bool& on, int& left)
{
    int i = 0;
    while (phase >= pat.runs[i]) {
        phase -= pat.runs[i];
        ++i;
    }
    on = (i % 2) == 0;
    left = pat.runs[i] - phase;
}

// floor(num / den) for den > 0.
long long floorDiv(__int128 num, long long den)
{
    __int128 q = num / den;
    if (num % den != 0 && num < 0) --q;
    return static_cast<long long>(q);
}

// Fills of this many pixels or more (a whole frame at a high device pixel
// ratio, larger than the caches) are written past the caches: a normal store
// first reads each line of memory it writes, which doubles the traffic.
constexpr std::int64_t kStreamPixels = std::int64_t(1) << 22;

void streamFill(std::uint32_t* row, std::ptrdiff_t stride, int w, int h, std::uint32_t v)
{
#if defined(__SSE2__)
    const __m128i v4 = _mm_set1_epi32(int(v));
    for (int y = 0; y < h; ++y, row += stride) {
        std::uint32_t* p = row;
        std::uint32_t* const end = row + w;
        while (p < end && (reinterpret_cast<std::uintptr_t>(p) & 15u) != 0) *p++ = v;
        for (; end - p >= 4; p += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p), v4);
        while (p < end) *p++ = v;
    }
    _mm_sfence();
#else
    for (int y = 0; y < h; ++y, row += stride) std::fill_n(row, w, v);
#endif
}

} // namespace

void Surface::Impl::hspan(const Target& t, int y, int x0, int x1, ColorRef c)
{
    if (y < t.b.top || y >= t.b.bottom) return;
    x0 = std::max(x0, t.b.left);
    x1 = std::min(x1, t.b.right);
    if (x0 >= x1) return;
    if (scale != 1.0) {
        const int y0 = edge(y);
        dfill(t, edge(x0), y0, edge(x1), y0 + lineW, c);
        return;
    }
    if (t.fast) {
        std::fill_n(bits + std::ptrdiff_t(y) * stride + x0, x1 - x0, toArgb(c));
    } else if (vector) {
        vectorRect(x0, y, x1 - x0, 1, c);
    } else {
        p->fillRect(QRect(x0, y, x1 - x0, 1), toQColor(c));
    }
}

void Surface::Impl::vspan(const Target& t, int x, int y0, int y1, ColorRef c)
{
    if (x < t.b.left || x >= t.b.right) return;
    y0 = std::max(y0, t.b.top);
    y1 = std::min(y1, t.b.bottom);
    if (y0 >= y1) return;
    if (scale != 1.0) {
        const int x0 = edge(x);
        dfill(t, x0, edge(y0), x0 + lineW, edge(y1), c);
        return;
    }
    if (t.fast) {
        const std::uint32_t v = toArgb(c);
        std::uint32_t* px = bits + std::ptrdiff_t(y0) * stride + x;
        for (int y = y0; y < y1; ++y, px += stride) *px = v;
    } else if (vector) {
        vectorRect(x, y0, 1, y1 - y0, c);
    } else {
        p->fillRect(QRect(x, y0, 1, y1 - y0), toQColor(c));
    }
}

void Surface::Impl::fill(const Rect& r, ColorRef c)
{
    const Target t = target();
    const int l = std::max(r.left, t.b.left), top = std::max(r.top, t.b.top);
    const int rr = std::min(r.right, t.b.right), bb = std::min(r.bottom, t.b.bottom);
    if (l >= rr || top >= bb) return;
    if (scale != 1.0) {
        dfill(t, edge(l), edge(top), edge(rr), edge(bb), c);
        return;
    }
    if (t.fast) {
        const std::uint32_t v = toArgb(c);
        for (int y = top; y < bb; ++y) std::fill_n(bits + std::ptrdiff_t(y) * stride + l, rr - l, v);
    } else if (vector) {
        vectorRect(l, top, rr - l, bb - top, c);
    } else {
        p->fillRect(QRect(l, top, rr - l, bb - top), toQColor(c));
    }
}

void Surface::Impl::dfill(const Target& t, int x0, int y0, int x1, int y1, ColorRef c)
{
    x0 = std::max(x0, t.db.left);
    y0 = std::max(y0, t.db.top);
    x1 = std::min(x1, t.db.right);
    y1 = std::min(y1, t.db.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    if (t.fast) {
        const std::uint32_t v = toArgb(c);
        std::uint32_t* row = bits + std::ptrdiff_t(y0) * stride + x0;
        const int w = x1 - x0;
        if (w == 1) { // vertical lines: one or two pixels a row
            for (int y = y0; y < y1; ++y, row += stride) row[0] = v;
        } else if (w == 2) {
            for (int y = y0; y < y1; ++y, row += stride) row[0] = row[1] = v;
        } else if (std::int64_t(w) * (y1 - y0) >= kStreamPixels) {
            streamFill(row, stride, w, y1 - y0, v);
        } else {
            for (int y = y0; y < y1; ++y, row += stride) std::fill_n(row, w, v);
        }
        return;
    }
    // Through the painter, whose device transform scales logical units: the
    // device rectangle in logical units lands on whole device pixels.
    p->fillRect(QRectF(x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale), toQColor(c));
}

void Surface::Impl::rowFill(const Target& t, int y, int x0, int x1, ColorRef c)
{
    if (scale == 1.0) {
        hspan(t, y, x0, x1, c);
        return;
    }
    if (y < t.b.top || y >= t.b.bottom) return;
    x0 = std::max(x0, t.b.left);
    x1 = std::min(x1, t.b.right);
    if (x0 < x1) dfill(t, edge(x0), edge(y), edge(x1), edge(y + 1), c);
}

void Surface::Impl::plot(const Target& t, int x, int y, ColorRef c)
{
    if (x < t.b.left || x >= t.b.right || y < t.b.top || y >= t.b.bottom) return;
    if (scale != 1.0) {
        dfill(t, edge(x), edge(y), edge(x + 1), edge(y + 1), c);
        return;
    }
    if (t.fast) {
        bits[std::ptrdiff_t(y) * stride + x] = toArgb(c);
    } else if (vector) {
        vectorRect(x, y, 1, 1, c);
    } else {
        p->fillRect(QRect(x, y, 1, 1), toQColor(c));
    }
}

void Surface::Impl::line(int x0, int y0, int x1, int y1)
{
    const long long dx = (long long)x1 - x0, dy = (long long)y1 - y0;
    if (dx == 0 && dy == 0) return;
    const long long adx = std::llabs(dx), ady = std::llabs(dy);
    const long long n = std::max(adx, ady); // pixels drawn: the end point is left out
    const Pattern* pat = patternOf(s.pen.style);
    const int phase0 = s.dashPos;
    if (pat) s.dashPos = int((phase0 + n) % pat->length);

    const Target t = target();
    if (t.b.isEmpty()) return;
    const bool xMajor = adx >= ady;
    const int sMajor = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const long long m0 = xMajor ? x0 : y0;
    const long long lo = xMajor ? t.b.left : t.b.top, hi = xMajor ? t.b.right : t.b.bottom;
    // Steps i whose major coordinate m0 + i * sMajor lies in [lo, hi).
    long long i0 = 0, i1 = n;
    if (sMajor > 0) {
        i0 = std::max(i0, lo - m0);
        i1 = std::min(i1, hi - m0);
    } else {
        i0 = std::max(i0, m0 - hi + 1);
        i1 = std::min(i1, m0 - lo + 1);
    }
    if (i0 >= i1) return;

    const bool opaque = s.bkMode == BkMode::Opaque;
    const ColorRef fg = s.pen.color, bg = s.bkColor;

    if (dx == 0 || dy == 0) { // axis-parallel: runs of one state as spans
        auto span = [&](long long a, long long e, ColorRef c) {
            const long long first = m0 + a * sMajor, last = m0 + (e - 1) * sMajor;
            const int from = int(std::min(first, last)), to = int(std::max(first, last)) + 1;
            if (xMajor) hspan(t, y0, from, to, c);
            else vspan(t, x0, from, to, c);
        };
        if (!pat) {
            span(i0, i1, fg);
            return;
        }
        long long i = i0;
        while (i < i1) {
            bool on;
            int left;
            patternAt(*pat, int((phase0 + i) % pat->length), on, left);
            const long long e = std::min(i1, i + left);
            if (on) span(i, e, fg);
            else if (opaque) span(i, e, bg);
            i = e;
        }
        return;
    }

    if (scale != 1.0) {
        deviceLine(t, x0, y0, x1, y1, n, pat, phase0);
        return;
    }

    const long long dMinor = xMajor ? dy : dx;
    const long long minor0 = xMajor ? y0 : x0;
    // Lines that step across many rows and columns go to vector painters as
    // one band each (per run of the pattern); shorter ones as their pixels,
    // which merge with their neighbours' into spans.
    constexpr long long kBandSteps = 16;
    if (vector && std::llabs(dMinor) >= kBandSteps) {
        if (!pat) {
            band(xMajor, m0, sMajor, minor0, dMinor, n, i0, i1, fg);
            return;
        }
        for (long long i = i0; i < i1;) {
            bool on;
            int left;
            patternAt(*pat, int((phase0 + i) % pat->length), on, left);
            const long long e = std::min(i1, i + left);
            if (on) band(xMajor, m0, sMajor, minor0, dMinor, n, i, e, fg);
            else if (opaque) band(xMajor, m0, sMajor, minor0, dMinor, n, i, e, bg);
            i = e;
        }
        return;
    }

    // Minor coordinate of step i: minor0 + floor((2 i dMinor + n) / 2n),
    // i.e. the nearest pixel with halves rounded up, stepped incrementally.
    const long long den = 2 * n;
    const __int128 num0 = (__int128)2 * i0 * dMinor + n;
    long long q = floorDiv(num0, den);
    long long rem = static_cast<long long>(num0 - (__int128)q * den); // 0 <= rem < den
    for (long long i = i0; i < i1; ++i) {
        ColorRef c = fg;
        bool draw = true;
        if (pat) {
            bool on;
            int left;
            patternAt(*pat, int((phase0 + i) % pat->length), on, left);
            if (!on) {
                draw = opaque;
                c = bg;
            }
        }
        const long long minor = minor0 + q;
        if (draw && minor >= INT32_MIN && minor <= INT32_MAX) {
            const long long major = m0 + i * sMajor;
            if (xMajor) plot(t, int(major), int(minor), c);
            else plot(t, int(minor), int(major), c);
        }
        rem += 2 * dMinor;
        if (rem >= den) {
            rem -= den;
            ++q;
        } else if (rem < 0) {
            rem += den;
            --q;
        }
    }
}

void Surface::Impl::band(bool xMajor, long long m0, int sMajor, long long minor0, long long dMinor, long long n,
                         long long a, long long e, ColorRef c)
{
    // Step i's pixel spans [m0 + i sMajor, +1) along the major axis, and its
    // minor place is minor0 + i dMinor / n rounded; the band is a pixel wide
    // across the major axis around that exact place, so it covers each
    // column (or row) as much as the pixel does, at most half a pixel off.
    const double slope = double(dMinor) / double(n); // minor per step
    auto corner = [&](double step, double majorEdge, double off) {
        const double minor = double(minor0) + step * slope + off;
        return xMajor ? QPointF(majorEdge, minor) : QPointF(minor, majorEdge);
    };
    // The outer edges of the first and last pixel, half a step before and after their centres.
    const double ma = double(m0 + a * sMajor) + (sMajor > 0 ? 0.0 : 1.0);
    const double mb = double(m0 + (e - 1) * sMajor) + (sMajor > 0 ? 1.0 : 0.0);
    const double sa = double(a) - 0.5, sb = double(e) - 0.5;
    const QPointF pts[4] = {corner(sa, ma, 0.0), corner(sb, mb, 0.0), corner(sb, mb, 1.0), corner(sa, ma, 1.0)};
    vectorPolygon(pts, 4, c);
}

void Surface::Impl::vectorColor(ColorRef c)
{
    // A batch stays bounded; its size is what gets merged at once.
    constexpr std::size_t kMaxPending = std::size_t(1) << 18;
    if (pendingCount > 0 && (c != pendingColor || pendingCount >= kMaxPending)) flush();
    pendingColor = c;
    ++pendingCount;
}

void Surface::Impl::vectorRect(int x, int y, int w, int h, ColorRef c)
{
    if (w <= 0 || h <= 0) return;
    vectorColor(c);
    // Short ones row by row, so that neighbours of the same colour merge.
    constexpr int kMergeRows = 64;
    if (h > kMergeRows) {
        pendingRects.emplace_back(x, y, w, h);
        return;
    }
    for (int r = 0; r < h; ++r) pendingSpans.push_back({y + r, x, x + w});
}

void Surface::Impl::vectorPolygon(const QPointF* pts, int n, ColorRef c)
{
    vectorColor(c);
    // Shapes of one colour may overlap: all are added turning the same way so
    // that the nonzero rule fills their union.
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const QPointF& a = pts[i];
        const QPointF& b = pts[(i + 1) % n];
        area += a.x() * b.y() - b.x() * a.y();
    }
    const bool reversed = area < 0;
    auto at = [&](int i) { return pts[reversed ? n - 1 - i : i]; };
    pendingPath.moveTo(at(0));
    for (int i = 1; i < n; ++i) pendingPath.lineTo(at(i));
    pendingPath.closeSubpath();
}

void Surface::Impl::flush()
{
    if (pendingCount == 0) return;
    pendingCount = 0;
    if (!pendingSpans.empty()) {
        // Each row's spans joined where they touch or overlap ...
        std::sort(pendingSpans.begin(), pendingSpans.end(), [](const Span& a, const Span& b) {
            return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
        });
        std::size_t out = 0;
        for (const Span& sp : pendingSpans) {
            if (out > 0) {
                Span& last = pendingSpans[out - 1];
                if (last.y == sp.y && sp.x0 <= last.x1) {
                    last.x1 = std::max(last.x1, sp.x1);
                    continue;
                }
            }
            pendingSpans[out++] = sp;
        }
        pendingSpans.resize(out);
        // ... and the same span on the rows below added to its rectangle.
        std::size_t rowBegin = 0, prevBegin = 0, prevEnd = 0;
        std::vector<int> prevRect, rowRect; // rectangle of each span of the previous and this row
        while (rowBegin < out) {
            const int y = pendingSpans[rowBegin].y;
            std::size_t rowEnd = rowBegin;
            while (rowEnd < out && pendingSpans[rowEnd].y == y) ++rowEnd;
            const bool follows = prevEnd > prevBegin && pendingSpans[prevBegin].y == y - 1;
            rowRect.assign(rowEnd - rowBegin, -1);
            std::size_t k = prevBegin;
            for (std::size_t i = rowBegin; i < rowEnd; ++i) {
                const Span& sp = pendingSpans[i];
                if (follows) {
                    while (k < prevEnd && pendingSpans[k].x0 < sp.x0) ++k;
                    if (k < prevEnd && pendingSpans[k].x0 == sp.x0 && pendingSpans[k].x1 == sp.x1) {
                        const int r = prevRect[k - prevBegin];
                        pendingRects[std::size_t(r)].setBottom(y);
                        rowRect[i - rowBegin] = r;
                        continue;
                    }
                }
                rowRect[i - rowBegin] = int(pendingRects.size());
                pendingRects.emplace_back(sp.x0, y, sp.x1 - sp.x0, 1);
            }
            prevBegin = rowBegin;
            prevEnd = rowEnd;
            prevRect.swap(rowRect);
            rowBegin = rowEnd;
        }
        pendingSpans.clear();
    }
    const QColor color = toQColor(pendingColor);
    if (!pendingRects.empty()) {
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawRects(pendingRects.data(), int(pendingRects.size()));
        pendingRects.clear();
    }
    if (!pendingPath.isEmpty()) {
        pendingPath.setFillRule(Qt::WindingFill);
        p->fillPath(pendingPath, color);
        pendingPath.clear();
    }
}

void Surface::Impl::deviceLine(const Target& t, int x0, int y0, int x1, int y1, long long n, const void* patp,
                               int phase0)
{
    const Pattern* pat = static_cast<const Pattern*>(patp);
    const long long X0 = edge(x0), Y0 = edge(y0), X1 = edge(x1), Y1 = edge(y1);
    const long long dx = X1 - X0, dy = Y1 - Y0;
    const long long nd = std::max(std::llabs(dx), std::llabs(dy));
    if (nd == 0) return;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int sMajor = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const long long m0 = xMajor ? X0 : Y0;
    const long long lo = xMajor ? t.db.left : t.db.top, hi = xMajor ? t.db.right : t.db.bottom;
    long long j0 = 0, j1 = nd;
    if (sMajor > 0) {
        j0 = std::max(j0, lo - m0);
        j1 = std::min(j1, hi - m0);
    } else {
        j0 = std::max(j0, m0 - hi + 1);
        j1 = std::min(j1, m0 - lo + 1);
    }
    if (j0 >= j1) return;
    const bool opaque = s.bkMode == BkMode::Opaque;
    const long long dMinor = xMajor ? dy : dx;
    const long long minor0 = xMajor ? Y0 : X0;
    const long long den = 2 * nd;
    const __int128 num0 = (__int128)2 * j0 * dMinor + nd;
    long long q = floorDiv(num0, den);
    long long rem = static_cast<long long>(num0 - (__int128)q * den);
    for (long long j = j0; j < j1; ++j) {
        ColorRef c = s.pen.color;
        bool draw = true;
        if (pat) { // the pattern runs in logical pixels along the line
            bool on;
            int left;
            const long long li = (__int128)j * n / nd;
            patternAt(*pat, int((phase0 + li) % pat->length), on, left);
            if (!on) {
                draw = opaque;
                c = s.bkColor;
            }
        }
        const long long minor = minor0 + q;
        if (draw && minor >= INT32_MIN / 2 && minor <= INT32_MAX / 2) {
            const int major = int(m0 + j * sMajor);
            if (xMajor) dfill(t, major, int(minor), major + 1, int(minor) + lineW, c);
            else dfill(t, int(minor), major, int(minor) + lineW, major + 1, c);
        }
        rem += 2 * dMinor;
        if (rem >= den) {
            rem -= den;
            ++q;
        } else if (rem < 0) {
            rem += den;
            --q;
        }
    }
}

// Fills the pixels whose integer points lie inside the closed polygon (even-odd
// rule), so the fill keeps within an outline drawn through the same points.
void Surface::Impl::fillPolygon(const Point* pts, int n, ColorRef c)
{
    if (n < 3) return;
    const Target t = target();
    int minY = pts[0].y, maxY = pts[0].y;
    for (int i = 0; i < n; ++i) {
        const Point p = pts[i];
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    minY = std::max(minY, t.b.top);
    maxY = std::min(maxY, t.b.bottom - 1);
    std::vector<double> xs;
    for (int y = minY; y <= maxY; ++y) {
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const Point a = pts[i], b = pts[(i + 1) % n];
            // Each edge covers the rows from its lower y up to, not including, its upper y.
            if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y))
                xs.push_back(a.x + (double(y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            const double x0 = std::ceil(xs[i]), x1 = std::floor(xs[i + 1]);
            if (x0 <= x1)
                rowFill(t, y, int(std::max(x0, double(INT32_MIN))), int(std::min(x1 + 1, double(INT32_MAX))), c);
        }
    }
}

Point Surface::moveTo(int x, int y)
{
    const Point old = d->s.cur;
    d->s.cur = {x, y};
    d->s.dashPos = 0;
    return old;
}

Point Surface::position() const { return d->s.cur; }

void Surface::lineTo(int x, int y)
{
    const Point a = d->s.cur;
    d->s.cur = {x, y};
    if (!d->active || d->s.pen.style == PenStyle::Null) return;
    if (d->s.pen.style == PenStyle::Solid && d->s.pen.width <= 1 && (a.x == x || a.y == y)) {
        // The common case: a solid horizontal or vertical stroke.
        // The pixel after v; nothing is ever drawn at INT32_MAX, so the end may stop there.
        auto next = [](int v) { return v == INT32_MAX ? v : v + 1; };
        if (a.y == y) {
            if (a.x != x) d->hspan(d->target(), y, x > a.x ? a.x : next(x), x > a.x ? x : next(a.x), d->s.pen.color);
        } else {
            d->vspan(d->target(), x, y > a.y ? a.y : next(y), y > a.y ? y : next(a.y), d->s.pen.color);
        }
        return;
    }
    if (d->s.pen.width > 1) { // wide pens: solid, round ends, through the painter
        QPen qp(toQColor(d->s.pen.color), d->s.pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        d->flush();
        d->p->setPen(qp);
        d->p->drawLine(a.x, a.y, x, y);
        return;
    }
    d->line(a.x, a.y, x, y);
}

void Surface::fillRect(const Rect& r, ColorRef color)
{
    if (d->active) d->fill(r, color & 0xFFFFFFu);
}

void Surface::setPixel(int x, int y, ColorRef color)
{
    if (d->active) d->plot(d->target(), x, y, color & 0xFFFFFFu);
}

void Surface::rectangle(const Rect& r)
{
    if (!d->active) return;
    const int l = std::min(r.left, r.right), rr = std::max(r.left, r.right);
    const int t = std::min(r.top, r.bottom), bb = std::max(r.top, r.bottom);
    const bool pen = d->s.pen.style != PenStyle::Null;
    if (d->s.brush.style == BrushStyle::Solid) {
        // Without a pen the filled area is one pixel smaller, as in GDI.
        const Rect inner = pen ? Rect{l + 1, t + 1, rr - 1, bb - 1} : Rect{l, t, rr - 1, bb - 1};
        if (pen && d->scale != 1.0 && d->s.pen.width <= 1) {
            // Up to the outline's device lines, which are thinner than a logical pixel may be.
            const int w = d->lineW;
            const Impl::Target tg = d->target();
            if (inner.right > inner.left && inner.bottom > inner.top)
                d->dfill(tg, d->edge(l) + w, d->edge(t) + w, d->edge(rr - 1), d->edge(bb - 1), d->s.brush.color);
        } else {
            d->fill(inner, d->s.brush.color);
        }
    }
    if (!pen) return;
    const Point cur = d->s.cur;
    const int dash = d->s.dashPos;
    const Point pts[] = {{l, t}, {rr - 1, t}, {rr - 1, bb - 1}, {l, bb - 1}, {l, t}};
    d->s.cur = pts[0];
    d->s.dashPos = 0;
    for (int i = 1; i < 5; ++i) lineTo(pts[i].x, pts[i].y);
    d->s.cur = cur;
    d->s.dashPos = dash;
}

void Surface::polygon(const Point* points, int count)
{
    if (!d->active || !points || count < 2) return;
    if (d->s.brush.style == BrushStyle::Solid) d->fillPolygon(points, count, d->s.brush.color);
    const Point cur = d->s.cur;
    const int dash = d->s.dashPos;
    d->s.cur = points[0];
    d->s.dashPos = 0;
    for (int i = 1; i <= count; ++i) lineTo(points[i % count].x, points[i % count].y);
    d->s.cur = cur;
    d->s.dashPos = dash;
}

void Surface::etchedEdge(const Rect& r, unsigned sides)
{
    if (!d->active) return;
    const ColorRef dark = sys::btnShadow, light = sys::btnHighlight;
    const Impl::Target tg = d->target();
    if (d->scale != 1.0) { // two device lines of each side, side by side
        const int w = d->lineW;
        const int L = d->edge(r.left), T = d->edge(r.top), R = d->edge(r.right), B = d->edge(r.bottom);
        if (sides & edge::Top) d->dfill(tg, L, T, R, T + w, dark);
        if (sides & edge::Left) d->dfill(tg, L, T, L + w, B, dark);
        if (sides & edge::Bottom) d->dfill(tg, L, B - w, R, B, light);
        if (sides & edge::Right) d->dfill(tg, R - w, T, R, B, light);
        const int il = L + ((sides & edge::Left) ? w : 0), ir = R - ((sides & edge::Right) ? w : 0);
        const int it = T + ((sides & edge::Top) ? w : 0), ib = B - ((sides & edge::Bottom) ? w : 0);
        if (sides & edge::Top) d->dfill(tg, il, T + w, ir, T + 2 * w, light);
        if (sides & edge::Left) d->dfill(tg, L + w, it, L + 2 * w, ib, light);
        if (sides & edge::Bottom) d->dfill(tg, il, B - 2 * w, ir, B - w, dark);
        if (sides & edge::Right) d->dfill(tg, R - 2 * w, it, R - w, ib, dark);
        return;
    }
    // Outer lines: shadow on top/left, highlight on bottom/right.
    if (sides & edge::Top) d->hspan(tg, r.top, r.left, r.right, dark);
    if (sides & edge::Left) d->vspan(tg, r.left, r.top, r.bottom, dark);
    if (sides & edge::Bottom) d->hspan(tg, r.bottom - 1, r.left, r.right, light);
    if (sides & edge::Right) d->vspan(tg, r.right - 1, r.top, r.bottom, light);
    // Inner lines, one pixel inside, the other way round.
    const int l = r.left + ((sides & edge::Left) ? 1 : 0);
    const int rr = r.right - ((sides & edge::Right) ? 1 : 0);
    const int t = r.top + ((sides & edge::Top) ? 1 : 0);
    const int bb = r.bottom - ((sides & edge::Bottom) ? 1 : 0);
    if (sides & edge::Top) d->hspan(tg, r.top + 1, l, rr, light);
    if (sides & edge::Left) d->vspan(tg, r.left + 1, t, bb, light);
    if (sides & edge::Bottom) d->hspan(tg, r.bottom - 2, l, rr, dark);
    if (sides & edge::Right) d->vspan(tg, r.right - 2, t, bb, dark);
}

} // namespace nx
