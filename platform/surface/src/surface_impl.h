#pragma once
// Internal state of a drawing surface, shared by the files that implement it.
#include "nx/surface.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtCore/QRect>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class QImage;
class QPainter;

namespace nx {

// A resolved font: the Qt font and its metrics.
struct FontInfo {
    QFont qfont;
    QFontMetrics metrics;
    int ascent = 0;
    int descent = 0;
    int averageCharWidth = 0;
};

// The Qt font for a GDI-style font description (cached per thread).
const FontInfo& resolveFont(const Font& font);

inline QColor toQColor(ColorRef c) { return QColor(int(redOf(c)), int(greenOf(c)), int(blueOf(c))); }
inline std::uint32_t toArgb(ColorRef c)
{
    return 0xFF000000u | (redOf(c) << 16) | (greenOf(c) << 8) | blueOf(c);
}

struct Surface::Impl {
    std::unique_ptr<QImage> ownedImage;
    std::unique_ptr<QPainter> ownedPainter;
    QPainter* p = nullptr;
    bool callerPainter = false;
    bool active = false;
    // The painter records shapes rather than pixels (PDF, printer, print
    // preview): slanted lines go out as one shape each instead of a
    // rectangle per pixel.
    bool vector = false;
    // Fills of one colour gathered on such painters and drawn, merged, before
    // anything else goes to the painter (flush()): rows of pixels joined into
    // spans and rectangles, larger rectangles, and slanted bands.
    struct Span {
        int y, x0, x1;
    };
    std::vector<Span> pendingSpans;
    std::vector<QRect> pendingRects;
    QPainterPath pendingPath;
    ColorRef pendingColor = 0;
    std::size_t pendingCount = 0;
    QImage* img = nullptr;
    // Pixels of a 32-bit image, written directly when there is no transform.
    std::uint32_t* bits = nullptr;
    std::ptrdiff_t stride = 0; // in pixels
    int devW = 0; // logical size
    int devH = 0;
    // Device pixels per logical pixel. Everything is drawn at logical
    // coordinates; at a ratio other than 1 they are mapped to device pixels
    // (edge() below) and text is rasterised at the device resolution.
    double scale = 1.0;
    int lineW = 1; // device thickness of a 1-pixel line: whole device pixels
    int pxW = 0;   // device size
    int pxH = 0;
    int edge(int v) const { return int(std::floor(double(v) * scale + 0.5)); }

    struct State {
        Pen pen;
        Brush brush;
        Font font;
        BkMode bkMode = BkMode::Opaque;
        ColorRef bkColor = rgb(255, 255, 255);
        ColorRef textColor = 0;
        Point cur;
        int dashPos = 0;
        bool hasClip = false;
        Rect clip;
    };
    State s;
    std::vector<State> saved;
    const FontInfo* fontInfo = nullptr; // resolved s.font
    bool fontOnPainter = false;

    // Where pixels may go, looked up once per drawing call: the drawable
    // area in the surface's coordinates and whether pixels are written
    // straight into the image.
    struct Target {
        Rect b;
        bool fast = false;
        Rect db; // device-pixel bounds, at ratios other than 1
    };

    void attach(QPainter* painter);
    Target target() const;
    void applyClip();
    const FontInfo& fi();

    // Pixel runs, clipped: [x0, x1) on row y, [y0, y1) in column x.
    void hspan(const Target& t, int y, int x0, int x1, ColorRef c);
    void vspan(const Target& t, int x, int y0, int y1, ColorRef c);
    void fill(const Rect& r, ColorRef c);
    // Device-pixel rectangle [x0, x1) × [y0, y1), clipped to t.db.
    void dfill(const Target& t, int x0, int y0, int x1, int y1, ColorRef c);
    // Row y of a filled area: [x0, x1) covering the whole logical row.
    void rowFill(const Target& t, int y, int x0, int x1, ColorRef c);
    void plot(const Target& t, int x, int y, ColorRef c);
    // A 1-pixel line from (x0, y0) up to, not including, (x1, y1).
    void line(int x0, int y0, int x1, int y1);
    // Adds a filled rectangle or convex polygon to the pending fills.
    void vectorRect(int x, int y, int w, int h, ColorRef c);
    void vectorPolygon(const QPointF* pts, int n, ColorRef c);
    void vectorColor(ColorRef c);
    void flush();
    // Steps [a, e) of such a line as one band a pixel wide along the major
    // axis, covering the same area as its pixels (vector painters only).
    void band(bool xMajor, long long m0, int sMajor, long long minor0, long long dMinor, long long n, long long a,
              long long e, ColorRef c);
    // The same line stepped in device pixels (ratios other than 1): `n`
    // logical steps, the dash pattern `pat` (or null) from `phase0`.
    void deviceLine(const Target& t, int x0, int y0, int x1, int y1, long long n, const void* pat, int phase0);
    // Fills the pixels whose integer points lie inside the closed polygon
    // (even-odd rule), so a fill keeps within an outline through the same points.
    void fillPolygon(const Point* pts, int n, ColorRef c);
};

} // namespace nx
