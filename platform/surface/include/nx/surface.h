#pragma once
// The drawing surface: a device context with GDI's rules, drawn with QPainter.
//
// - Colours are 0x00BBGGRR values (see rgb()).
// - A line drawn to a point stops just before it; moveTo() sets the start.
//   The dash pattern of a dotted pen carries on across consecutive lineTo()
//   calls and starts again at moveTo() and when a pen is selected.
// - Rectangles {left, top, right, bottom} include left/top and exclude
//   right/bottom.
// - Pens, brushes and fonts are values: select*() installs one and returns
//   the one it replaced, so a caller restores what it selected.
// - Font heights follow GDI: a positive height is the cell height
//   (ascent + descent), a negative one the character (em) height.
// - Rendering is deterministic: no antialiasing of lines or text.
//
// A surface draws on a QImage it owns (memory surface), on a caller's QImage
// or paint device (a QPrinter, for example) or through a caller's active
// QPainter. On 32-bit images without a transform, lines and fills are written
// straight into the pixels; everything else goes through QPainter.
//
// C callers (the drawing library) receive the surface as an opaque NxDC*
// handle: handle() / fromHandle().
//
// A surface is used by one thread at a time (Qt painters and fonts are not
// shared between threads); different surfaces may draw on different threads.
#include <QtCore/QString>

#include <cstdint>
#include <memory>

#if defined(NXSURFACE_BUILD)
#define NXSURFACE_API __attribute__((visibility("default")))
#else
#define NXSURFACE_API
#endif

class QImage;
class QPainter;
class QPaintDevice;

// Opaque device-context handle handed to C code; really an nx::Surface.
struct NxDC;

namespace nx {

using ColorRef = std::uint32_t;

constexpr ColorRef rgb(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}
constexpr unsigned redOf(ColorRef c) { return c & 0xFFu; }
constexpr unsigned greenOf(ColorRef c) { return (c >> 8) & 0xFFu; }
constexpr unsigned blueOf(ColorRef c) { return (c >> 16) & 0xFFu; }

// System colours of the classic desktop look.
namespace sys {
inline constexpr ColorRef btnFace = rgb(240, 240, 240);
inline constexpr ColorRef btnShadow = rgb(160, 160, 160);
inline constexpr ColorRef btnHighlight = rgb(255, 255, 255);
} // namespace sys

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int x = 0, y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0, cy = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// Dot: 3 on, 3 off. DashDotDot: 9 on, 3 off, 3 on, 3 off, 3 on, 3 off.
// Styles apply to 1-pixel pens; wider pens draw solid.
enum class PenStyle : std::uint8_t { Solid, Dot, DashDotDot, Null };

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    ColorRef color = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle : std::uint8_t { Solid, Null };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    ColorRef color = rgb(255, 255, 255);
    friend bool operator==(const Brush&, const Brush&) = default;
};

struct Font {
    QString face = QStringLiteral("Arial");
    int height = 16;   // > 0 cell height, < 0 em height, 0 default (16)
    int weight = 400;  // 100..900; 0 means 400
    bool italic = false;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class BkMode : std::uint8_t { Transparent = 1, Opaque = 2 };

// Text box flags (the values of the classic DT_* flags).
namespace text {
inline constexpr unsigned Left = 0x0, Center = 0x1, Right = 0x2, Top = 0x0, VCenter = 0x4,
                          Bottom = 0x8, SingleLine = 0x20, NoClip = 0x100;
}

// Sides of an etched edge (the classic BF_* flags).
namespace edge {
inline constexpr unsigned Left = 0x1, Top = 0x2, Right = 0x4, Bottom = 0x8, All = 0xF;
}

class NXSURFACE_API Surface {
public:
    // Memory surface owning a width × height RGB32 image, initially black.
    Surface(int width, int height);
    // Draws on the caller's image, which must outlive the surface.
    explicit Surface(QImage& image);
    // Draws on any paint device (image, printer, PDF writer...).
    explicit Surface(QPaintDevice& device);
    // Draws through the caller's active painter; its state is restored when
    // the surface goes.
    explicit Surface(QPainter& painter);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    NxDC* handle() { return reinterpret_cast<NxDC*>(this); }
    static Surface* fromHandle(NxDC* dc) { return reinterpret_cast<Surface*>(dc); }

    QPainter& painter();
    // The image drawn on, or null when the device is not an image.
    QImage* image();
    const QImage* image() const;
    int width() const;
    int height() const;

    // Selected objects and modes; each setter returns the previous value.
    Pen selectPen(const Pen& pen);
    Brush selectBrush(const Brush& brush);
    Font selectFont(const Font& font);
    BkMode setBkMode(BkMode mode);
    ColorRef setBkColor(ColorRef color);
    ColorRef setTextColor(ColorRef color);
    const Pen& pen() const;
    const Brush& brush() const;
    const Font& font() const;
    BkMode bkMode() const;
    ColorRef bkColor() const;
    ColorRef textColor() const;

    // Saves / restores the selected objects, modes, position and clip.
    void saveState();
    void restoreState();

    // Lines and shapes.
    Point moveTo(int x, int y); // returns the previous position
    Point position() const;
    void lineTo(int x, int y);
    void fillRect(const Rect& r, ColorRef color);
    void rectangle(const Rect& r); // outline with the pen, inside with the brush
    void polygon(const Point* points, int count);
    void setPixel(int x, int y, ColorRef color);
    ColorRef pixel(int x, int y) const; // image surfaces only; 0xFFFFFFFF outside
    // Etched edge: a shadow line and a highlight line along each given side.
    void etchedEdge(const Rect& r, unsigned sides);
    // Curves on the ellipse inscribed in `box` (its pixels run from left to
    // right - 1 and top to bottom - 1). A curve runs counter-clockwise from
    // where the ray from the centre through `start` meets the ellipse to
    // where the ray through `end` meets it; equal rays give the whole
    // ellipse. arc() draws the curve with the pen; chord() closes it with a
    // straight line, outlines it with the pen and fills it with the brush.
    void arc(const Rect& box, Point start, Point end);
    void chord(const Rect& box, Point start, Point end);

    // Text with the selected font, text colour and background mode.
    void textOut(int x, int y, const QString& text);  // (x, y) = top left of the cell
    void drawText(const QString& text, const Rect& box, unsigned flags);
    Size textExtent(const QString& text) const;
    // Weighted average advance of the lowercase letters and the space: the
    // figure layout rules that count characters are made for.
    int averageCharWidth() const;
    int fontAscent() const;

    // Transfers. bitBlt copies w × h pixels from src (an image surface) at
    // (sx, sy) to (x, y); stretchBlt scales src's rectangle onto dst.
    void bitBlt(int x, int y, int w, int h, const Surface& src, int sx, int sy);
    void stretchBlt(const Rect& dst, const Surface& src, const Rect& srcRect);

    // Clip rectangle for everything drawn afterwards.
    void setClipRect(const Rect& r);
    // Narrows the clip to its intersection with r (r alone when there is none).
    void intersectClipRect(const Rect& r);
    void clearClip();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace nx
