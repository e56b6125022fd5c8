// Fonts and text with GDI's placement rules.
#include "surface_impl.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace nx {

namespace {

constexpr int kDefaultHeight = 16;

// The average character width as fonts declared it before it meant "all
// glyphs": the advances of the lowercase letters and the space, weighted by
// how often each occurs in English text (per thousand characters). Layout
// rules that count characters assume this figure; newer fonts declare an
// average over every glyph, which is about a third wider for sans faces.
int classicAverageCharWidth(const QFont& font)
{
    static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20,
                                         56, 56, 17, 4,  49, 56, 71,  31, 10, 18, 3,  18, 2, 166};
    const QFontMetricsF m(font);
    double sum = 0.0;
    for (int i = 0; i < 26; ++i)
        sum += kWeights[i] * m.horizontalAdvance(QChar(u'a' + i));
    sum += kWeights[26] * m.horizontalAdvance(QChar(u' '));
    return std::max(1, int(std::lround(sum / 1000.0)));
}

FontInfo makeFont(const Font& f)
{
    QFont q(f.face);
    q.setStyleStrategy(QFont::NoAntialias);
    q.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    q.setItalic(f.italic);
    const int h = f.height == 0 ? kDefaultHeight : f.height;
    int px = 0;
    if (h > 0) { // cell height: scale the em so that ascent + descent is h
        QFont ref = q;
        ref.setPixelSize(1000);
        const QFontMetricsF m(ref);
        const double cell = m.ascent() + m.descent();
        px = int(std::lround(h * 1000.0 / (cell > 0 ? cell : 1000.0)));
    } else {
        px = h == INT32_MIN ? INT32_MAX : -h;
    }
    q.setPixelSize(std::clamp(px, 1, 4096));
    QFontMetrics m(q);
    return FontInfo{q, m, m.ascent(), m.descent(), classicAverageCharWidth(q)};
}

} // namespace

const FontInfo& resolveFont(const Font& font)
{
    // Qt's font objects are not shared between threads: one cache per thread.
    thread_local std::map<std::tuple<QString, int, int, bool>, FontInfo> cache;
    const auto key = std::make_tuple(font.face, font.height, font.weight, font.italic);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, makeFont(font)).first;
    return it->second;
}

Size Surface::textExtent(const QString& text) const
{
    const FontInfo& f = d->fi();
    return {f.metrics.horizontalAdvance(text), f.ascent + f.descent};
}

int Surface::averageCharWidth() const { return d->fi().averageCharWidth; }

int Surface::fontAscent() const { return d->fi().ascent; }

void Surface::textOut(int x, int y, const QString& text)
{
    if (!d->active || text.isEmpty()) return;
    const FontInfo& f = d->fi();
    if (d->s.bkMode == BkMode::Opaque) {
        const int w = f.metrics.horizontalAdvance(text);
        d->fill({x, y, x + w, y + f.ascent + f.descent}, d->s.bkColor);
    }
    d->flush();
    if (!d->fontOnPainter) {
        d->p->setFont(f.qfont);
        d->fontOnPainter = true;
    }
    d->p->setPen(toQColor(d->s.textColor));
    d->p->drawText(x, y + f.ascent, text);
}

void Surface::drawText(const QString& text, const Rect& box, unsigned flags)
{
    if (!d->active || text.isEmpty()) return;
    const FontInfo& f = d->fi();
    const int w = f.metrics.horizontalAdvance(text);
    const int h = f.ascent + f.descent;
    int x = box.left;
    if (flags & text::Center) x = box.left + (box.width() - w) / 2;
    else if (flags & text::Right) x = box.right - w;
    int y = box.top;
    if (flags & text::SingleLine) {
        if (flags & text::VCenter) y = box.top + (box.height() - h) / 2;
        else if (flags & text::Bottom) y = box.bottom - h;
    }
    const bool inside = x >= box.left && y >= box.top && x + w <= box.right && y + h <= box.bottom;
    if (inside || (flags & text::NoClip)) {
        textOut(x, y, text);
        return;
    }
    saveState();
    Rect clip = box;
    if (d->s.hasClip) {
        clip.left = std::max(clip.left, d->s.clip.left);
        clip.top = std::max(clip.top, d->s.clip.top);
        clip.right = std::min(clip.right, d->s.clip.right);
        clip.bottom = std::min(clip.bottom, d->s.clip.bottom);
    }
    if (!clip.isEmpty()) {
        setClipRect(clip);
        textOut(x, y, text);
    }
    restoreState();
}

} // namespace nx
