#include "band_painter.h"

#include <algorithm>
#include <cmath>

namespace nx::plugin {

using nx::decode::Frame;
using nx::decode::FrameKind;

QString valueText(std::uint32_t value, int format, int bits)
{
    return QString::fromLatin1(nx::decode::valueText(value, format, bits));
}

namespace {

// Sample-to-pixel mapping of the band, as the waveform rows use it.
class Scale {
public:
    Scale(const nx::Rect& band, std::uint32_t centre, double scale)
        : cx_(band.left + (band.right - band.left) / 2), centre_(centre), scale_(scale)
    {
    }
    // x of a sample (truncated toward zero), limited to a safe range.
    int x(std::uint64_t sample) const
    {
        const double v = cx_ + (static_cast<double>(sample) - centre_) * scale_;
        return static_cast<int>(std::clamp(v, -1e6, 1e6));
    }
    // The first sample whose x is at least `px`.
    double sampleAt(int px) const { return centre_ + (px - cx_) / scale_; }

private:
    int cx_;
    double centre_;
    double scale_;
};

class Painter {
public:
    Painter(nx::Surface& s, const nx::Rect& band, const Scale& scale, const BandStyle& style)
        : s_(s), band_(band), scale_(scale), style_(style)
    {
        top_ = band.top + 2;
        bottom_ = band.bottom - 3;
        mid_ = (top_ + bottom_) / 2;
    }

    void condition(const Frame& f)
    {
        const int x = scale_.x(f.start);
        const nx::ColorRef c = f.kind == FrameKind::Stop ? style_.stop : style_.start;
        s_.fillRect({x - 1, top_, x + 1, bottom_ + 1}, c);
    }

    void word(const Frame& f)
    {
        const int x0 = scale_.x(f.start);
        const int x1 = scale_.x(std::uint64_t{f.end} + 1);
        // Parts in their colours: UART start, parity and stop bits; I2C R/W and acknowledge.
        int textEnd = x1;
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
        cell(x0, x1, (f.flags & nx::decode::kIncomplete) != 0);
        label(f, textStart, textEnd);
    }

    void block(int x0, int x1)
    {
        s_.fillRect({x0, top_ + 2, std::max(x1, x0 + 1), bottom_ - 1}, style_.data);
    }

private:
    void part(std::uint64_t from, std::uint64_t to, nx::ColorRef color)
    {
        const int a = scale_.x(from), b = scale_.x(to);
        if (b > a) {
            s_.fillRect({a, top_ + 1, b, bottom_}, color);
        }
    }

    // A cell outline with slanted ends when there is room.
    void cell(int x0, int x1, bool incomplete)
    {
        const nx::Pen old = s_.selectPen({incomplete ? nx::PenStyle::Dot : nx::PenStyle::Solid, 1, style_.data});
        const int slant = x1 - x0 > 8 ? 2 : 0;
        s_.moveTo(x0, mid_);
        s_.lineTo(x0 + slant, top_);
        s_.lineTo(x1 - 1 - slant, top_);
        s_.lineTo(x1 - 1, mid_);
        s_.lineTo(x1 - 1 - slant, bottom_);
        s_.lineTo(x0 + slant, bottom_);
        s_.lineTo(x0, mid_);
        s_.selectPen(old);
    }

    void label(const Frame& f, int x0, int x1)
    {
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
        const int left = std::max(x0, band_.left) + 2;
        const int right = std::min(x1, band_.right) - 2;
        if (right - left < 6 || s_.textExtent(text).cx > right - left) {
            return;
        }
        s_.setTextColor(style_.data);
        s_.drawText(text, {left, band_.top, right, band_.bottom},
                    nx::text::Center | nx::text::VCenter | nx::text::SingleLine);
    }

    nx::Surface& s_;
    nx::Rect band_;
    const Scale& scale_;
    const BandStyle& style_;
    int top_, bottom_, mid_;
};

int widthOf(const Scale& sc, const Frame& f)
{
    return sc.x(std::uint64_t{f.end} + 1) - sc.x(f.start);
}

} // namespace

void drawBand(nx::Surface& s, const nx::Rect& band, const nx::decode::Frames& frames,
              std::uint32_t centre, double scale, const BandStyle& style)
{
    if (band.isEmpty() || frames.empty() || !(scale > 0) || !std::isfinite(scale)) {
        return;
    }
    const Scale sc(band, centre, scale);
    s.saveState();
    s.setClipRect(band);
    s.setBkMode(nx::BkMode::Transparent);
    s.selectFont({QStringLiteral("Arial"), 13, 400, false});
    Painter p(s, band, sc, style);

    // Frames do not overlap, so their ends are in order too: the first one
    // in view is the first that ends at or after the left edge.
    const double firstSample = sc.sampleAt(band.left - 1);
    const double lastSample = sc.sampleAt(band.right + 1);
    auto it = std::partition_point(frames.begin(), frames.end(),
                                   [&](const Frame& f) { return f.end < firstSample; });
    constexpr int kGap = 2; // narrow frames closer than this join one block
    while (it != frames.end() && it->start <= lastSample) {
        const Frame& f = *it;
        const bool isCondition = f.kind == FrameKind::Start || f.kind == FrameKind::RepeatedStart ||
                                 f.kind == FrameKind::Stop;
        if (widthOf(sc, f) >= kMinFramePixels ||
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
        while (it != frames.end() && x1 <= band.right) {
            const double reach = sc.sampleAt(x1 + kGap);
            auto next = std::partition_point(it, frames.end(), [&](const Frame& g) { return g.start < reach; });
            if (next == it) {
                break;
            }
            if (next == it + 1 && widthOf(sc, *it) >= kMinFramePixels) {
                break; // a wide frame right after the block is drawn on its own
            }
            x1 = std::max(x1, sc.x(std::uint64_t{(next - 1)->end} + 1));
            it = next;
        }
        p.block(x0, x1);
    }
    s.restoreState();
}

} // namespace nx::plugin
