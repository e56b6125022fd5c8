// Trigger line, mark lines and their labels in the header strip.
#include "layers.h"

namespace nx::view::detail {

namespace {

constexpr nx::ColorRef kTriggerRed = nx::rgb(255, 0, 0);

// Both edges count as inside, so a line on wave.right is still drawn.
bool insideArea(const Rect& wave, int x)
{
    return x >= wave.left && x <= wave.right;
}

void verticalLine(nx::Surface& s, const Rect& wave, int x, nx::ColorRef color)
{
    // A column one pixel wide, running the full height of the waveform area.
    s.fillRect({x, wave.top, x + 1, wave.bottom}, color);
}

Horizontal horizontalOf(const ViewAreas& a, const Scalars& v)
{
    // The centre sample sits at the middle column of the waveform area at the current zoom, and
    // the trigger line and the marks all use this same mapping.
    return Horizontal{v.centreSample, v.zoom, centreX(a.wave)};
}

} // namespace

void drawHeaderLabel(nx::Surface& s, const Rect& header, int x, const QString& text,
                     nx::ColorRef color)
{
    // Font, colour and background mode are saved here and restored in reverse order, so the
    // caller's surface state is unchanged afterwards.
    const nx::Font oldFont = s.selectFont(nx::Font{QStringLiteral("Arial"), 15, 400, false});
    const nx::ColorRef oldColor = s.setTextColor(color);
    const nx::BkMode oldMode = s.setBkMode(nx::BkMode::Transparent);
    const int w = s.textExtent(text).cx;
    // The box is the text width plus one pixel on each side, centred on x: w = 20 at x = 100 gives
    // 89 to 111.
    s.drawText(text, {x - w / 2 - 1, header.top, x + w / 2 + 1, header.bottom},
               nx::text::Center | nx::text::VCenter | nx::text::SingleLine);
    s.setBkMode(oldMode);
    s.setTextColor(oldColor);
    s.selectFont(oldFont);
}

void drawTriggerLine(nx::Surface& s, const ViewAreas& a, const Scalars& v)
{
    // clampToCapture brings the trigger within the capture before it is mapped to a column.
    const std::uint32_t t = clampToCapture(v.triggerSample, v.sampleCount);
    const int x = sampleToX(horizontalOf(a, v), t);
    // A trigger outside the waveform area draws neither its line nor its "T" label.
    if (!insideArea(a.wave, x)) {
        return;
    }
    verticalLine(s, a.wave, x, kTriggerRed);
    drawHeaderLabel(s, a.header, x, QStringLiteral("T"), kTriggerRed);
}

void drawMarks(nx::Surface& s, const ViewAreas& a, const Scalars& v, const std::vector<MarkRecord>& marks)
{
    const Horizontal h = horizontalOf(a, v);
    for (const MarkRecord& m : marks) {
        // Each mark passes through shownMarkPosition. An off-screen mark is skipped alone, and
        // later marks are drawn over earlier ones.
        const int x = sampleToX(h, shownMarkPosition(m.position, v.sampleCount));
        if (!insideArea(a.wave, x)) {
            continue;
        }
        verticalLine(s, a.wave, x, m.color);
        drawHeaderLabel(s, a.header, x, QString::fromStdU16String(m.name), m.color);
    }
}

} // namespace nx::view::detail
