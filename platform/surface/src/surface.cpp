// Surface construction, selected objects, state stack, clip and transfers.
#include "surface_impl.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace nx {

namespace {

// True for the three 32-bit formats that store one 32-bit word per pixel, the only ones whose
// pixels are written straight through bits; any other format goes through the painter.
bool isDirectFormat(const QImage& img)
{
    const auto f = img.format();
    return (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
            f == QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void Surface::Impl::attach(QPainter* painter)
{
    p = painter;
    // An inactive painter (a null image, or a zero-sized device that was never begun) leaves every
    // size at 0 and bits null, and every drawing call then returns early.
    active = p->isActive();
    if (!active) return;
    QPaintDevice* dev = p->device();
    devW = dev->width();
    devH = dev->height();
    pxW = devW;
    pxH = devH;
    // Images and pixmaps report device pixels; other devices (printers,
    // PDF writers, widgets) already report logical ones.
    const int devType = dev->devType();
    if ((devType == QInternal::Image || devType == QInternal::Pixmap) && dev->devicePixelRatio() != 1.0 &&
        dev->devicePixelRatio() > 0.0) {
        scale = dev->devicePixelRatio();
        // Whole device pixels, at least one: ratio 1.5 gives 1 and ratio 2 gives 2; the tiny
        // addend keeps a ratio that falls just short of a whole number from rounding down.
        lineW = std::max(1, int(std::floor(scale + 1e-9)));
        // The logical size is rounded: a 301-pixel-wide image at ratio 2 gives 301 / 2 = 150.5, so
        // 151 logical pixels.
        devW = int(std::lround(pxW / scale));
        devH = int(std::lround(pxH / scale));
    }
    switch (p->paintEngine() ? p->paintEngine()->type() : QPaintEngine::Raster) {
    case QPaintEngine::Pdf:
    case QPaintEngine::Picture:
    case QPaintEngine::SVG:
    case QPaintEngine::Windows:
    // These engines are treated as vector painters only at ratio 1.
    case QPaintEngine::MacPrinter: vector = scale == 1.0; break;
    default: break;
    }
    if (devType == QInternal::Image) {
        img = static_cast<QImage*>(dev);
        if (isDirectFormat(*img)) {
            bits = reinterpret_cast<std::uint32_t*>(img->bits());
            // bytesPerLine is in bytes; the stride is kept in 32-bit pixels.
            stride = img->bytesPerLine() / 4;
        }
    }
    // With these hints off, what the painter draws has hard pixel edges, like the pixels written
    // straight into bits.
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::TextAntialiasing, false);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
}

Surface::Impl::Target Surface::Impl::target() const
{
    Target t;
    t.b = {0, 0, devW, devH};
    const QTransform& m = p->transform();
    // Direct writes need both pixel access and an identity transform.
    t.fast = bits && m.isIdentity();
    if (!m.isIdentity()) {
        const QRect r = m.inverted().mapRect(QRect(0, 0, devW, devH));
        // The device rectangle is mapped back through the inverse transform and widened by a pixel
        // on each side; QRect's right and bottom are inclusive, so +2 gives an exclusive bound
        // plus one pixel of margin.
        t.b = {r.left() - 1, r.top() - 1, r.right() + 2, r.bottom() + 2};
    }
    if (s.hasClip) {
        t.b.left = std::max(t.b.left, s.clip.left);
        t.b.top = std::max(t.b.top, s.clip.top);
        t.b.right = std::min(t.b.right, s.clip.right);
        t.b.bottom = std::min(t.b.bottom, s.clip.bottom);
    }
    if (scale != 1.0) {
        // Logical bounds are mapped with edge() and clamped to the device: logical 0..151 at ratio
        // 2 gives 0..302, which is clamped to pxW = 301.
        t.db = {std::max(edge(t.b.left), 0), std::max(edge(t.b.top), 0), std::min(edge(t.b.right), pxW),
                std::min(edge(t.b.bottom), pxH)};
        // Under a transform the device bounds are left practically unlimited, and the painter's
        // own clipping applies instead.
        if (!m.isIdentity()) t.db = {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    }
    return t;
}

void Surface::Impl::applyClip()
{
    if (!active) return;
    flush(); // what was drawn so far keeps the clip it was drawn with
    if (s.hasClip) {
        // Limited to a range QRect can hold; far beyond any device either way.
        auto lim = [](int v) { return std::clamp(v, -(1 << 29), 1 << 29); };
        const int l = lim(s.clip.left), t = lim(s.clip.top);
        // Width and height are floored at 0, so an inverted clip (left past right) becomes an
        // empty clip that hides everything rather than a negative rectangle.
        p->setClipRect(QRect(l, t, std::max(0, lim(s.clip.right) - l), std::max(0, lim(s.clip.bottom) - t)));
    } else {
        p->setClipping(false);
    }
}

const FontInfo& Surface::Impl::fi()
{
    // Resolved lazily and kept until selectFont or restoreState clears it; the reference points
    // into resolveFont's per-thread cache.
    if (!fontInfo) fontInfo = &resolveFont(s.font);
    return *fontInfo;
}

Surface::Surface(int width, int height) : d(std::make_unique<Impl>())
{
    // Negative sizes are clamped to 0; a zero size gives a null image, which is neither filled nor
    // begun, so the surface stays inactive.
    d->ownedImage = std::make_unique<QImage>(std::max(width, 0), std::max(height, 0),
                                             QImage::Format_RGB32);
    if (!d->ownedImage->isNull()) d->ownedImage->fill(0xFF000000u);
    d->ownedPainter = std::make_unique<QPainter>();
    if (!d->ownedImage->isNull()) d->ownedPainter->begin(d->ownedImage.get());
    d->attach(d->ownedPainter.get());
}

Surface::Surface(QImage& image) : Surface(static_cast<QPaintDevice&>(image)) {}

Surface::Surface(QPaintDevice& device) : d(std::make_unique<Impl>())
{
    d->ownedPainter = std::make_unique<QPainter>();
    // A device with no area is never begun, and attach then sees an inactive painter.
    if (device.width() > 0 && device.height() > 0) d->ownedPainter->begin(&device);
    d->attach(d->ownedPainter.get());
}

Surface::Surface(QPainter& painter) : d(std::make_unique<Impl>())
{
    d->callerPainter = true;
    // The caller's painter state is saved so that the destructor's restore() undoes the render
    // hints, clip and font this surface sets on it.
    if (painter.isActive()) painter.save();
    d->attach(&painter);
}

Surface::~Surface()
{
    // Pending fills must reach the painter before it is restored or ended.
    if (d->active) d->flush();
    if (d->callerPainter) {
        if (d->active) d->p->restore();
    } else if (d->ownedPainter && d->ownedPainter->isActive()) {
        d->ownedPainter->end();
    }
}

QPainter& Surface::painter()
{
    // Flushing first keeps the order right: queued fills land before whatever the caller draws
    // directly.
    if (d->active) d->flush();
    return *d->p;
}
QImage* Surface::image() { return d->img; }
const QImage* Surface::image() const { return d->img; }
int Surface::width() const { return d->devW; }
int Surface::height() const { return d->devH; }

Pen Surface::selectPen(const Pen& pen)
{
    Pen old = d->s.pen;
    d->s.pen = pen;
    // A newly selected pen starts its dash pattern from the beginning.
    d->s.dashPos = 0;
    return old;
}

Brush Surface::selectBrush(const Brush& brush)
{
    Brush old = d->s.brush;
    d->s.brush = brush;
    return old;
}

Font Surface::selectFont(const Font& font)
{
    Font old = d->s.font;
    // An equal font keeps the resolved font and the font already set on the painter.
    if (!(font == d->s.font)) {
        d->s.font = font;
        d->fontInfo = nullptr;
        d->fontOnPainter = false;
    }
    return old;
}

BkMode Surface::setBkMode(BkMode mode) { return std::exchange(d->s.bkMode, mode); }
// Only the low 24 bits are kept; the top byte is dropped.
ColorRef Surface::setBkColor(ColorRef color) { return std::exchange(d->s.bkColor, color & 0xFFFFFFu); }
ColorRef Surface::setTextColor(ColorRef color) { return std::exchange(d->s.textColor, color & 0xFFFFFFu); }
const Pen& Surface::pen() const { return d->s.pen; }
const Brush& Surface::brush() const { return d->s.brush; }
const Font& Surface::font() const { return d->s.font; }
BkMode Surface::bkMode() const { return d->s.bkMode; }
ColorRef Surface::bkColor() const { return d->s.bkColor; }
ColorRef Surface::textColor() const { return d->s.textColor; }

void Surface::saveState() { d->saved.push_back(d->s); }

void Surface::restoreState()
{
    if (d->saved.empty()) return;
    // Compared before the state is overwritten, since afterwards both sides would be equal.
    const bool fontChanged = !(d->saved.back().font == d->s.font);
    d->s = d->saved.back();
    d->saved.pop_back();
    if (fontChanged) {
        d->fontInfo = nullptr;
        d->fontOnPainter = false;
    }
    // The restored clip may differ from the current one, so it is pushed to the painter again.
    d->applyClip();
}

void Surface::setClipRect(const Rect& r)
{
    d->s.hasClip = true;
    d->s.clip = r;
    d->applyClip();
}

void Surface::intersectClipRect(const Rect& r)
{
    // The intersection may be empty (left past right); applyClip then clips everything away.
    Rect c = r;
    if (d->s.hasClip) {
        c.left = std::max(c.left, d->s.clip.left);
        c.top = std::max(c.top, d->s.clip.top);
        c.right = std::min(c.right, d->s.clip.right);
        c.bottom = std::min(c.bottom, d->s.clip.bottom);
    }
    setClipRect(c);
}

void Surface::clearClip()
{
    d->s.hasClip = false;
    d->applyClip();
}

ColorRef Surface::pixel(int x, int y) const
{
    // Outside the surface, or with no image, the result is 0xFFFFFFFF, which no 24-bit colour can
    // equal.
    if (!d->img || x < 0 || y < 0 || x >= d->devW || y >= d->devH) return 0xFFFFFFFFu;
    if (d->scale != 1.0) { // the top left device pixel of the logical one
        // Rounding can land on the device edge: logical 150 at ratio 2 with pxW 301 gives 300,
        // which stays inside.
        x = std::min(d->edge(x), d->pxW - 1);
        y = std::min(d->edge(y), d->pxH - 1);
    }
    const QRgb c = d->bits ? d->bits[y * d->stride + x] : d->img->pixel(x, y);
    return rgb(unsigned(qRed(c)), unsigned(qGreen(c)), unsigned(qBlue(c)));
}

void Surface::bitBlt(int x, int y, int w, int h, const Surface& src, int sx, int sy)
{
    const Impl& sd = *src.d;
    if (!d->active || !sd.img || w <= 0 || h <= 0) return;
    const Impl::Target t = d->target();
    if (d->scale != 1.0 || sd.scale != 1.0) { // both sides in logical pixels
        d->flush();
        d->p->drawImage(QRectF(x, y, w, h), *sd.img,
                        QRectF(sx * sd.scale, sy * sd.scale, w * sd.scale, h * sd.scale));
        return;
    }
    // The fast copy needs direct pixels on both sides; otherwise the painter does the copy.
    if (!(t.fast && sd.bits)) {
        d->flush();
        d->p->drawImage(QRect(x, y, w, h), *sd.img, QRect(sx, sy, w, h));
        return;
    }
    // Clip against the destination area, then against the source image.
    const Rect b = t.b;
    // Computed in long long so that x + w and x - sx cannot overflow. The left edge is the
    // greatest of the destination x, the clip's left and where source column 0 lands: x = 10 and
    // sx = -5 put column 0 at 15, so x0 is at least 15.
    long long x0 = std::max<long long>({x, b.left, (long long)x - sx});
    long long y0 = std::max<long long>({y, b.top, (long long)y - sy});
    long long x1 = std::min<long long>({(long long)x + w, b.right, (long long)x - sx + sd.devW});
    long long y1 = std::min<long long>({(long long)y + h, b.bottom, (long long)y - sy + sd.devH});
    if (x0 >= x1 || y0 >= y1) return;
    const std::size_t bytes = std::size_t(x1 - x0) * 4;
    auto copyRow = [&](long long row) {
        // memmove, because source and destination rows may overlap when both are the same image.
        std::memmove(d->bits + row * d->stride + x0, sd.bits + (row - y + sy) * sd.stride + (x0 - x + sx),
                     bytes);
    };
    if (&sd == d.get() && sy < y) { // same image, moving down: copy bottom rows first
        for (long long row = y1 - 1; row >= y0; --row) copyRow(row);
    } else {
        // Moving up or staying on the same rows, copying top to bottom never reads a row that was
        // already overwritten; overlap within a row is left to memmove.
        for (long long row = y0; row < y1; ++row) copyRow(row);
    }
}

void Surface::stretchBlt(const Rect& dst, const Surface& src, const Rect& srcRect)
{
    if (!d->active || !src.d->img) return;
    d->flush();
    if (src.d->scale != 1.0) {
        // The source rectangle is scaled from logical to device pixels of the source image, while
        // the destination stays in logical coordinates for the painter.
        const double k = src.d->scale;
        d->p->drawImage(QRectF(dst.left, dst.top, dst.width(), dst.height()), *src.d->img,
                        QRectF(srcRect.left * k, srcRect.top * k, srcRect.width() * k, srcRect.height() * k));
        return;
    }
    d->p->drawImage(QRect(dst.left, dst.top, dst.width(), dst.height()), *src.d->img,
                    QRect(srcRect.left, srcRect.top, srcRect.width(), srcRect.height()));
}

} // namespace nx
