// Time labels every 100 pixels from the centre and the tick axis.
#include "nx/view/ruler.h"

#include "layers.h"
#include "nx/view/formats.h"

#include <QZDisplayDll.h>
#include <nx/acquisition/SettingsTables.h>

#include <algorithm>
#include <cmath>

namespace nx::view {

namespace {

bool isInternalRate(std::int32_t rateIndex)
{
    // Rate indices inside the internal rate table are shown as times, and any other index as
    // sample counts.
    return rateIndex >= 0 && rateIndex < kInternalRateCount;
}

// Whole samples, truncated; saturates far out.
std::string sampleText(double samples)
{
    // The clamp keeps the value within the range of long long, and the truncation goes toward
    // zero: -2.7 prints as "-2".
    const double t = std::trunc(std::clamp(samples, -9.0e18, 9.0e18));
    return std::to_string(static_cast<long long>(t));
}

std::string offsetText(double samples, std::int32_t rateIndex)
{
    if (isInternalRate(rateIndex)) {
        return FormatSignedTime(samples * samplePeriod(static_cast<unsigned>(rateIndex)));
    }
    return sampleText(samples);
}

} // namespace

std::vector<RulerLabel> rulerLabels(const Rect& ruler, std::int32_t rateIndex, double zoom,
                                    std::uint32_t centreSample, std::uint32_t triggerSample)
{
    std::vector<RulerLabel> labels;
    const int c = centreX(ruler);
    if (zoom > 0) {
        // Labels are 100 pixels apart, so at zoom 0.5 they are 200 samples apart and the first
        // label to the right of the centre reads 200 samples' time.
        const double perLabel = 100.0 / zoom; // samples between two labels
        // Labels to the right come first, then those to the left, each reaching the strip's edge
        // inclusively. These give the offset from the centre, while the centre label added last
        // gives the centre's distance from the trigger.
        for (int k = 1; c + 100 * k <= ruler.right; ++k) {
            labels.push_back({c + 100 * k, offsetText(k * perLabel, rateIndex)});
        }
        for (int k = 1; c - 100 * k >= ruler.left; ++k) {
            labels.push_back({c - 100 * k, offsetText(-k * perLabel, rateIndex)});
        }
    }
    // The signed difference is negative when the centre lies before the trigger: centre 1000 with
    // trigger 1024 gives -24.
    const std::int64_t fromTrigger =
        static_cast<std::int64_t>(centreSample) - static_cast<std::int64_t>(triggerSample);
    if (isInternalRate(rateIndex)) {
        labels.push_back({c, "T" + FormatSignedTime(static_cast<double>(fromTrigger) *
                                                    samplePeriod(static_cast<unsigned>(rateIndex)))});
    } else {
        labels.push_back({c, std::to_string(fromTrigger)});
    }
    return labels;
}

namespace detail {

void drawRuler(nx::Surface& s, const Rect& ruler, const Scalars& v)
{
    // Background mode, colour and font are restored in reverse order after the labels.
    const nx::BkMode oldMode = s.setBkMode(nx::BkMode::Transparent);
    const nx::ColorRef oldColor = s.setTextColor(nx::rgb(0, 0, 0));
    const nx::Font oldFont = s.selectFont(nx::Font{QStringLiteral("Arial"), 13, 400, false});
    for (const RulerLabel& label :
         rulerLabels(ruler, v.rateIndex, v.zoom, v.centreSample, v.triggerSample)) {
        const QString text = QString::fromStdString(label.text);
        const int w = s.textExtent(text).cx;
        int left = label.x - w / 2 - 1;
        int right = label.x + w / 2 + 1;
        // A label at either end of the strip is moved inside it, not cut.
        const int shift = left < ruler.left ? ruler.left - left : std::min(0, ruler.right - right);
        // An overflow on the left takes precedence: left -5 against ruler.left 0 shifts the label
        // by 5. A label wider than the strip is aligned to its left edge.
        left += shift;
        right += shift;
        s.drawText(text, {left, ruler.top, right, ruler.bottom},
                   nx::text::Center | nx::text::Top | nx::text::SingleLine);
    }
    s.selectFont(oldFont);
    s.setTextColor(oldColor);
    s.setBkMode(oldMode);

    // The axis is drawn after the labels, over them, through the surface's handle.
    QZDrawAxisNX(reinterpret_cast<HDC_NX>(s.handle()), ruler.left, ruler.top, ruler.right,
                 ruler.bottom);
}

} // namespace detail

} // namespace nx::view
