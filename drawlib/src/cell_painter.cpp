/*
 * Paints the value cells of one bus row. The constructor selects a pen, a font, a text colour and
 * a transparent background, and the destructor restores them in reverse order, so one instance
 * spans every draw call of a row. draw outlines a cell between xl and xr, with open or pointed
 * ends, inside the row inset 2 pixels at the top and 3 at the bottom. It then packs the masked
 * value, formats it with formatValue and centres it as text only when an estimate from the average
 * character width says it fits.
 */
#include "cell_painter.h"

#include <algorithm>
#include <cstdio>

namespace nx::draw {

CellPainter::CellPainter(Surface& s, const RECT& row, ColorRef color, uint32_t mask, uint16_t format)
    : s_(s), top_(row.top + 2), bottom_(row.bottom - 3), mask_(mask), format_(format),
      members_(memberCount(mask))
{
    // Pointed ends meet at this y, halfway between the inset top and bottom, truncating.
    mid_ = top_ + (bottom_ - top_) / 2;
    oldPen_ = s_.selectPen({PenStyle::Solid, 1, color});
    oldFont_ = s_.selectFont({QStringLiteral("Arial"), 15, 400, false});
    oldText_ = s_.setTextColor(rgb(0, 255, 255));
    oldMode_ = s_.setBkMode(BkMode::Transparent);
    avgWidth_ = s_.averageCharWidth();
}

CellPainter::~CellPainter()
{
    s_.setBkMode(oldMode_);
    s_.setTextColor(oldText_);
    s_.selectFont(oldFont_);
    s_.selectPen(oldPen_);
}

// Format 0 writes members_ binary digits, most significant first. Format 1 writes decimal, and any
// other format writes hex with an 'h' suffix, zero-padded to one digit per four members when there
// are more than 4 members. Example: 6 members and value 5 give digits 2, so "05h".
int CellPainter::formatValue(uint32_t value, char* out) const
{
    if (format_ == 0) {
        for (int i = 0; i < members_; ++i) out[i] = (value >> (members_ - 1 - i)) & 1u ? '1' : '0';
        out[members_] = '\0';
        return members_;
    }
    if (format_ == 1) return std::snprintf(out, 40, "%lu", static_cast<unsigned long>(value));
    const int digits = std::max(1, (members_ + 3) / 4);
    if (members_ <= 4) return std::snprintf(out, 40, "%Xh", value);
    return std::snprintf(out, 40, "%.*Xh", digits, value);
}

void CellPainter::draw(int xl, int xr, uint32_t word, End left, End right)
{
    const int w = xr - xl;
    // The slant is 2 pixels for cells at least 3 wide, 1 for width 2, and otherwise the width
    // itself, so a pointed end never crosses the other end.
    const int slant = w >= 3 ? 2 : (w == 2 ? 1 : w);
    const int ct = top_, cb = bottom_, mid = mid_;
    if (left == End::Open && right == End::Open) {
        s_.moveTo(xl, ct);
        s_.lineTo(xr, ct);
        s_.moveTo(xl, cb);
        s_.lineTo(xr, cb);
    } else if (left == End::Open) {
        for (int y : {ct, cb}) {
            s_.moveTo(xl, y);
            if (xr - slant > xl) s_.lineTo(xr - slant, y);
            s_.lineTo(xr, mid);
        }
    } else if (right == End::Open) {
        for (int y : {ct, cb}) {
            s_.moveTo(xl, mid);
            if (xl + slant < xr) s_.lineTo(xl + slant, y);
            s_.lineTo(xr, y);
        }
    } else {
        for (int y : {ct, cb}) {
            s_.moveTo(xl, mid);
            s_.lineTo(std::min(xl + slant, xr), y);
            s_.lineTo(std::max(xr - slant, xl), y);
            s_.lineTo(xr, mid);
        }
    }

    // The shortest text is one character: skip the formatting when even
    // that cannot fit.
    if (5ll * avgWidth_ >= w) return;
    char text[48];
    const int len = formatValue(QZGetBusData(word, mask_), text);
    // The text needs its own characters plus four more character widths of margin. Example: with
    // avgWidth_ 7, "05h" needs a cell wider than (3 + 4) * 7 = 49.
    if ((long long)(len + 4) * avgWidth_ >= w) return;
    s_.drawText(QString::fromLatin1(text, len), {xl, ct, xr, cb},
                text::Center | text::VCenter | text::SingleLine);
}

} // namespace nx::draw
