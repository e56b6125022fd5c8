#pragma once
// What every decoder band draws the same way, whichever decoder found the
// frames: the band's mapping of samples to pixels, a frame's cell with
// slanted ends, the label that fits in it, and the block standing for a run
// of frames too narrow to draw one by one.
#include <nx/surface.h>

#include <QtCore/QString>

#include <algorithm>
#include <cstdint>
#include <span>

namespace nx::band {

// Sample-to-pixel mapping of a band, as the waveform rows use it: sample
// `centre` at the band's centre x, `scale` pixels per sample.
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
    // Pixels a frame takes, from its first sample to the one after its last.
    template <typename Frame> int width(const Frame& f) const { return x(std::uint64_t{f.end} + 1) - x(f.start); }

private:
    int cx_;
    double centre_;
    double scale_;
};

// The rows of a band's cells: top and bottom lines, and the middle where
// the slanted ends meet.
struct CellRows {
    explicit CellRows(const nx::Rect& band) : top(band.top + 2), bottom(band.bottom - 3), mid((top + bottom) / 2) {}
    int top;
    int bottom;
    int mid;
};

// Saves the surface's state and sets it up for a band: clipped to it,
// transparent text in the bands' font. restoreState() ends it.
void beginBand(nx::Surface& s, const nx::Rect& band);

// The outline of a cell from x0 to x1 (excluded) in `pen`, with ends slanted
// by 2 pixels when it is wider than 8; the slant is returned.
int drawCell(nx::Surface& s, const CellRows& rows, int x0, int x1, const nx::Pen& pen);

// A block from x0 to x1 (at least a pixel wide) inside the cell rows.
void drawBlock(nx::Surface& s, const CellRows& rows, int x0, int x1, nx::ColorRef color);

// The first of `texts` (most wanted first) that fits between x0 and x1 and
// inside the band, 2 pixels in from either side, centred there; nothing
// when none fits or fewer than 6 pixels are left. The index of the text
// drawn, -1 for none.
int drawLabel(nx::Surface& s, const nx::Rect& band, int x0, int x1, std::span<const QString> texts,
               nx::ColorRef color);

} // namespace nx::band
