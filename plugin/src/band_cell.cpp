/*
 * Drawing helpers for one band on a Surface. beginBand saves the surface state, clips to the band,
 * draws text over a transparent background and selects the label font, so every call to it needs a
 * later restoreState. drawCell outlines a word, drawBlock fills a bar for merged frames, and
 * drawLabel writes the first of several texts that fits.
 */
#include <nx/band/cell.h>

namespace nx::band {

void beginBand(nx::Surface& s, const nx::Rect& band)
{
    s.saveState();
    s.setClipRect(band);
    s.setBkMode(nx::BkMode::Transparent);
    s.selectFont({QStringLiteral("Arial"), 13, 400, false});
}

int drawCell(nx::Surface& s, const CellRows& rows, int x0, int x1, const nx::Pen& pen)
{
    const nx::Pen old = s.selectPen(pen);
    // Cells wider than 8 pixels get 2-pixel slanted ends. For example, x0 = 10 and x1 = 30 put the
    // corners at 12 and 27, and the points at 10 and 29.
    const int slant = x1 - x0 > 8 ? 2 : 0;
    s.moveTo(x0, rows.mid);
    s.lineTo(x0 + slant, rows.top);
    s.lineTo(x1 - 1 - slant, rows.top);
    s.lineTo(x1 - 1, rows.mid);
    s.lineTo(x1 - 1 - slant, rows.bottom);
    s.lineTo(x0 + slant, rows.bottom);
    s.lineTo(x0, rows.mid);
    s.selectPen(old);
    return slant;
}

void drawBlock(nx::Surface& s, const CellRows& rows, int x0, int x1, nx::ColorRef color)
{
    // The max keeps the block at least one pixel wide even when x1 <= x0.
    s.fillRect({x0, rows.top + 2, std::max(x1, x0 + 1), rows.bottom - 1}, color);
}

int drawLabel(nx::Surface& s, const nx::Rect& band, int x0, int x1, std::span<const QString> texts,
              nx::ColorRef color)
{
    const int left = std::max(x0, band.left) + 2;
    const int right = std::min(x1, band.right) - 2;
    if (right - left < 6)
        return -1;
    // The texts are tried in order of preference. The result is the index of the first text that
    // fits, or -1 when none fits or the space is under 6 pixels.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (s.textExtent(texts[i]).cx <= right - left) {
            s.setTextColor(color);
            s.drawText(texts[i], {left, band.top, right, band.bottom},
                       nx::text::Center | nx::text::VCenter | nx::text::SingleLine);
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace nx::band
