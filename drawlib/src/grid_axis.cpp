// Dotted grid, tick axis, group grid, trigger line and free text.
#include "draw_common.h"

#include <algorithm>

using namespace nx;
using namespace nx::draw;

namespace {

ColorRef grey(uint16_t level)
{
    const unsigned g = std::min<unsigned>(level, 255);
    return rgb(g, g, g);
}

} // namespace

extern "C" QZDISPLAY_API void QZDrawGridNX(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                           int32_t bottom, uint16_t greyLevel, uint16_t show)
{
    // A zero show flag or a null dc draws nothing.
    if (!show || !dc) return;
    Surface& s = *surfaceOf(dc);
    PenScope pen(s, PenStyle::Dot, grey(greyLevel));
    // The background mode and pen position are saved here and put back after the loops, so the
    // caller finds both unchanged.
    const BkMode oldMode = s.setBkMode(BkMode::Transparent);
    const Point oldPos = s.position();
    // Lines go every 100 pixels outward from the centre, and both edges are included when they
    // fall on a step. The position is kept in 64 bits so adding 100 near the int32 limit cannot
    // overflow. For example, with cx = 200, left = 0 and right = 450, lines are drawn at 200, 300
    // and 400, then at 100 and 0.
    const std::int64_t cx = centreX(left, right);
    for (std::int64_t x = cx; x <= right; x += 100) {
        s.moveTo(int(x), top);
        s.lineTo(int(x), bottom);
    }
    // The walk to the left starts one step past the centre, so the centre line is drawn only once.
    for (std::int64_t x = cx - 100; x >= left; x -= 100) {
        s.moveTo(int(x), top);
        s.lineTo(int(x), bottom);
    }
    s.moveTo(oldPos.x, oldPos.y);
    s.setBkMode(oldMode);
}

extern "C" QZDISPLAY_API int32_t QZDrawAxisNX(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                              int32_t bottom)
{
    (void)top;
    // The result is 1 in every case, even when dc is null.
    if (!dc) return 1;
    Surface& s = *surfaceOf(dc);
    // The strip the ticks occupy is cleared to white first, so old ticks do not show through.
    s.fillRect({left, bottom - 8, right, bottom}, rgb(255, 255, 255));
    PenScope pen(s, PenStyle::Solid, rgb(0, 0, 0));
    const Point oldPos = s.position();
    auto tick = [&](std::int64_t x, bool major) {
        s.moveTo(int(x), bottom - 1);
        s.lineTo(int(x), major ? bottom - 8 : bottom - 5);
    };
    const std::int64_t cx = centreX(left, right);
    tick(cx, true);
    // Ticks fall every 20 pixels from the centre, and every fifth one is long. For example, k = 5
    // gives cx + 100, a major tick, which matches the 100-pixel spacing of QZDrawGridNX.
    for (std::int64_t k = 1; cx + 20 * k <= right; ++k) tick(cx + 20 * k, k % 5 == 0);
    for (std::int64_t k = 1; cx - 20 * k >= left; ++k) tick(cx - 20 * k, k % 5 == 0);
    s.moveTo(oldPos.x, oldPos.y);
    return 1;
}

// The unnamed arguments are ignored. Solid horizontal lines run every 20 pixels from top down to
// bottom inclusive, and the result is always 1.
extern "C" QZDISPLAY_API int32_t QZDrawGroupGridNX(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                   int32_t bottom, int32_t, int32_t, uint16_t greyLevel,
                                                   int32_t)
{
    if (!dc) return 1;
    Surface& s = *surfaceOf(dc);
    PenScope pen(s, PenStyle::Solid, grey(greyLevel));
    const Point oldPos = s.position();
    for (std::int64_t y = top; y <= bottom; y += 20) {
        s.moveTo(left, int(y));
        s.lineTo(right, int(y));
    }
    s.moveTo(oldPos.x, oldPos.y);
    return 1;
}

extern "C" QZDISPLAY_API void QZDrawDefineText(HDC_NX dc, uint16_t height, const char* face,
                                               int32_t bkMode, const char* text, int32_t length, int32_t x,
                                               int32_t y)
{
    // A null text or a length of zero or less draws nothing.
    if (!dc || !text || length <= 0) return;
    Surface& s = *surfaceOf(dc);
    // A null face falls back to Arial.
    const QString faceName = face ? QString::fromUtf8(face) : QStringLiteral("Arial");
    // The previously selected font is kept and reselected after the text is drawn.
    const Font old = s.selectFont({faceName, height, 400, false});
    const BkMode oldMode =
        s.setBkMode(bkMode == QZ_TRANSPARENT ? BkMode::Transparent : BkMode::Opaque);
    // Here length counts bytes of the UTF-8 text, not characters.
    s.textOut(x, y, QString::fromUtf8(text, length));
    s.setBkMode(oldMode);
    s.selectFont(old);
}

extern "C" QZDISPLAY_API void QZDrawNXTrigLine(HDC_NX dc, const RECT* rect, uint32_t total,
                                               int32_t position, uint16_t percent, COLORREF_NX color)
{
    if (!dc || !rect) return;
    Surface& s = *surfaceOf(dc);
    const RECT r = *rect;
    // pre is the sample count that percent of total stands for. For example, total 1000 with
    // percent 25 gives pre = 250.
    const uint32_t pre = uint32_t(total * uint32_t(percent)) / 100u;
    // The offset is taken as a signed difference: a position before the
    // trigger sample lies left of the centre.
    const std::int64_t offset = std::int64_t(position) - std::int64_t(pre);
    // Each sample of offset moves the line half a pixel from the centre, in the opposite
    // direction. For example, position 450 with pre 250 gives offset 200, so x = centre − 100. The
    // result is clamped so the cast to int stays in range.
    const int x = int(std::clamp<std::int64_t>(centreX(r.left, r.right) - std::int64_t(offset * 0.5),
                                               INT32_MIN, INT32_MAX));
    {
        PenScope pen(s, PenStyle::Solid, color);
        const Point oldPos = s.position();
        // The line starts 15 pixels below the top, which leaves room for the label.
        s.moveTo(x, r.top + 15);
        s.lineTo(x, r.bottom);
        s.moveTo(oldPos.x, oldPos.y);
    }
    // The label is drawn through QZDrawDefineText in the line's colour, 3 pixels left of the line
    // and 35 above the rect. The caller's text colour is restored afterwards.
    const ColorRef oldText = s.setTextColor(color);
    QZDrawDefineText(dc, 15, "Arial", QZ_TRANSPARENT, "T", 1, x - 3, r.top - 35);
    s.setTextColor(oldText);
}
