/*
 * Maps decoded frames, given in sample order, onto the pixels of a band through Scale and draws
 * only those in view. drawBand finds the first visible frame by binary search. Frames at least
 * kMinFramePixels wide go to Painter, which draws a bar for an I2C condition, or a cell for a word
 * with its coloured parts and label. A run of narrower frames is jumped over and drawn as one
 * block. The surface state saved by beginBand is restored once the band is drawn.
 */
#include "band_painter.h"

#include <nx/band/cell.h>

#include <algorithm>
#include <cmath>

namespace nx::plugin {

using nx::decode::Frame;
using nx::decode::FrameKind;

QString valueText(std::uint32_t value, int format, int bits)
{
    // The decode library's text becomes a QString with fromLatin1, one character per byte.
    return QString::fromLatin1(nx::decode::valueText(value, format, bits));
}

namespace {

using nx::band::CellRows;
using nx::band::Scale;

class Painter {
public:
    Painter(nx::Surface& s, const nx::Rect& band, const Scale& scale, const BandStyle& style)
        : s_(s), band_(band), rows_(band), scale_(scale), style_(style)
    {
    }

    void condition(const Frame& f)
    {
        const int x = scale_.x(f.start);
        // Only Stop uses the stop colour; Start and RepeatedStart both get the start colour. The
        // bar is two pixels wide, centred on the start.
        const nx::ColorRef c = f.kind == FrameKind::Stop ? style_.stop : style_.start;
        s_.fillRect({x - 1, rows_.top, x + 1, rows_.bottom + 1}, c);
    }

    void word(const Frame& f)
    {
        const int x0 = scale_.x(f.start);
        // The end sample is inclusive, so the cell runs to the pixel of end + 1. Widening to 64
        // bits keeps an end of UINT32_MAX from wrapping to 0.
        const int x1 = scale_.x(std::uint64_t{f.end} + 1);
        // Parts in their colours: UART start, parity and stop bits; I2C R/W and acknowledge.
        int textEnd = x1;
        // For UART the label is kept to the data bits, from parts.data to parts.parity. A part
        // whose ends land on the same pixel draws nothing.
        if (style_.kind == BandKind::Uart) {
            part(f.start, f.parts.data, style_.start);
            part(f.parts.parity, f.parts.stop, style_.ack);
            part(f.parts.stop, std::uint64_t{f.end} + 1, style_.stop);
            textEnd = scale_.x(f.parts.parity);
        } else if (style_.kind == BandKind::I2c && (f.flags & nx::decode::kIncomplete) == 0) {
            part(f.parts.parity, f.parts.stop, style_.rw);
            part(f.parts.stop, std::uint64_t{f.end} + 1, style_.ack);
            textEnd = scale_.x(f.parts.parity);
        }
        const int textStart = style_.kind == BandKind::Uart ? scale_.x(f.parts.data) : x0;
        const bool incomplete = (f.flags & nx::decode::kIncomplete) != 0;
        // An incomplete frame gets a dotted outline instead of a solid one.
        nx::band::drawCell(s_, rows_, x0, x1, {incomplete ? nx::PenStyle::Dot : nx::PenStyle::Solid, 1, style_.data});
        label(f, textStart, textEnd);
    }

    void block(int x0, int x1) { nx::band::drawBlock(s_, rows_, x0, x1, style_.data); }

private:
    void part(std::uint64_t from, std::uint64_t to, nx::ColorRef color)
    {
        const int a = scale_.x(from), b = scale_.x(to);
        if (b > a) {
            s_.fillRect({a, rows_.top + 1, b, rows_.bottom}, color);
        }
    }

    void label(const Frame& f, int x0, int x1)
    {
        // I2C values are always formatted as 8 bits; the other kinds use the style's word length.
        QString text = valueText(f.value, style_.format, style_.kind == BandKind::I2c ? 8 : style_.bits);
        if (f.kind == FrameKind::Address) {
            text = QStringLiteral("@") + text;
        }
        if ((f.flags & nx::decode::kParityError) != 0) {
            text += u'?';
        }
        if ((f.flags & nx::decode::kFramingError) != 0) {
            text += u'!';
        }
        nx::band::drawLabel(s_, band_, x0, x1, std::span<const QString>(&text, 1), style_.data);
    }

    nx::Surface& s_;
    nx::Rect band_;
    CellRows rows_;
    const Scale& scale_;
    const BandStyle& style_;
};

} // namespace

void drawBand(nx::Surface& s, const nx::Rect& band, const nx::decode::Frames& frames,
              std::uint32_t centre, double scale, const BandStyle& style)
{
    // Writing !(scale > 0) also rejects a NaN scale. This return comes before beginBand, so it
    // leaves no saved state behind.
    if (band.isEmpty() || frames.empty() || !(scale > 0) || !std::isfinite(scale)) {
        return;
    }
    const Scale sc(band, centre, scale);
    nx::band::beginBand(s, band);
    Painter p(s, band, sc, style);

    // Frames do not overlap, so their ends are in order too: the first one
    // in view is the first that ends at or after the left edge.
    const double firstSample = sc.sampleAt(band.left - 1);
    const double lastSample = sc.sampleAt(band.right + 1);
    // The binary search is only valid because frame ends rise in order.
    auto it = std::partition_point(frames.begin(), frames.end(),
                                   [&](const Frame& f) { return f.end < firstSample; });
    constexpr int kGap = 2; // narrow frames closer than this join one block
    while (it != frames.end() && it->start <= lastSample) {
        const Frame& f = *it;
        const bool isCondition = f.kind == FrameKind::Start || f.kind == FrameKind::RepeatedStart ||
                                 f.kind == FrameKind::Stop;
        // A condition is drawn on its own even though it has no width, when it is the last frame
        // or the next frame starts at least kMinFramePixels away. Otherwise it joins a block.
        if (sc.width(f) >= kMinFramePixels ||
            (isCondition && (it + 1 == frames.end() || sc.x((it + 1)->start) - sc.x(f.start) >= kMinFramePixels))) {
            if (isCondition) {
                p.condition(f);
            } else {
                p.word(f);
            }
            ++it;
            continue;
        }
        // A run of narrow frames: jump over everything that starts within
        // reach of the block's right end.
        const int x0 = sc.x(f.start);
        int x1 = sc.x(std::uint64_t{f.end} + 1);
        ++it;
        // Each pass jumps over every frame starting before the sample at x1 + kGap pixels and
        // extends x1 to the last such frame's end. For example, with x1 = 100 the reach is pixel
        // 102. The run stops when nothing starts within reach, when x1 passes the band's right
        // edge, or when the only frame in reach is itself wide.
        while (it != frames.end() && x1 <= band.right) {
            const double reach = sc.sampleAt(x1 + kGap);
            auto next = std::partition_point(it, frames.end(), [&](const Frame& g) { return g.start < reach; });
            if (next == it) {
                break;
            }
            if (next == it + 1 && sc.width(*it) >= kMinFramePixels) {
                break; // a wide frame right after the block is drawn on its own
            }
            // The max stops x1 from ever moving left.
            x1 = std::max(x1, sc.x(std::uint64_t{(next - 1)->end} + 1));
            it = next;
        }
        p.block(x0, x1);
    }
    // This pairs with the saveState in beginBand.
    s.restoreState();
}

} // namespace nx::plugin
