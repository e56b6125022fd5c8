/*
 * Builds the drag readout of one mark: its time from the trigger, then the nearest other mark's Δt
 * and its frequency, both formatted by measurementValue so they read as the measurement pane does.
 */
#include "nx/measure/MarkReadout.h"

#include "nx/measure/MeasureRecord.h"
#include "nx/measure/MeasurementLine.h"

#include <nx/acquisition/CaptureRecord.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/view/formats.h>

#include <cstdlib>

namespace nx::measure {
namespace {

std::u16string widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end()); // the value texts are ASCII
}

} // namespace

std::vector<std::u16string> markReadout(const std::vector<MarkRecord>& marks, int index, const CaptureRecord& shown,
                                        const std::u16string& fromTrigger)
{
    if (index < 0 || static_cast<std::size_t>(index) >= marks.size())
        return {};
    auto at = [&shown](const MarkRecord& m) { return shownMarkPosition(m.position, shown.sampleCount); };
    const MarkRecord& mark = marks[static_cast<std::size_t>(index)];
    const std::int32_t p = at(mark);

    // Taken in 64 bits so a position far from the trigger cannot overflow; with the mark at 904
    // and the trigger at 1000 this is -96.
    const std::int64_t fromT = static_cast<std::int64_t>(p) - static_cast<std::int64_t>(shown.triggerSample);
    const auto rate = static_cast<unsigned>(shown.rateIndex);
    const bool external = shown.rateIndex < 0 || isExternalClock(rate);
    std::string time;
    // On an external clock the count of samples is shown, with an explicit "+" for zero and above.
    if (external)
        time = (fromT >= 0 ? "+" : "") + std::to_string(fromT);
    else
        time = FormatSignedTime(static_cast<double>(fromT) * samplePeriod(rate));
    std::vector<std::u16string> lines{mark.name + u"  " + widen(time) + u" " + fromTrigger};

    const MarkRecord* nearest = nullptr;
    std::int64_t best = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (static_cast<int>(i) == index)
            continue;
        const std::int64_t d = std::llabs(static_cast<std::int64_t>(at(marks[i])) - p);
        // The strict less-than keeps the first mark in list order when two are equally near.
        if (nearest == nullptr || d < best) {
            nearest = &marks[i];
            best = d;
        }
    }
    if (nearest == nullptr)
        return lines;
    const std::int32_t q = at(*nearest);
    // Passing p as the end and q as the start gives p minus q, the sign the header describes.
    lines.push_back(u"\u0394t " + nearest->name + u" = " + widen(measurementValue(shown, p, q, kInterval, 0)));
    // The frequency of one period of |Δt|: from the smaller position to the larger.
    lines.push_back(u"1/\u0394t = " + widen(measurementValue(shown, std::max(p, q), std::min(p, q), kRate, 0)));
    return lines;
}

} // namespace nx::measure
