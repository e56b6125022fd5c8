/*
 * Formats the result of one measurement: measurementValue turns two positions, a type and a
 * channel into value text using the capture's sample period and clock, and MeasurementLine wraps
 * that text with the type, channel and point names. Transition counts come from the caller when it
 * passes them, else from countTransitions.
 */
#include "nx/measure/MeasurementLine.h"

#include "nx/measure/MeasureRecord.h"
#include "nx/measure/TransitionCount.h"

#include <nx/acquisition/CaptureRecord.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/view/formats.h>

#include <cmath>
#include <limits>
#include <span>

namespace nx::measure {

namespace {

std::u16string widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end()); // the value texts are ASCII
}

// 1 / (period × d) truncated toward zero to 32 bits (saturating: no 32-bit
// value is out of reach for a real period, but the conversion stays defined).
std::int32_t periodFrequency(double period, std::int32_t d)
{
    // For example, a period of 1e-6 s over d = 250 gives trunc(1 / 2.5e-4) = 4000; a negative d
    // gives a negative frequency.
    const double f = std::trunc(1.0 / (period * static_cast<double>(d)));
    // Negated comparisons send a NaN to the minimum too, so no value outside int32 reaches the
    // cast.
    if (!(f > static_cast<double>(std::numeric_limits<std::int32_t>::min())))
        return std::numeric_limits<std::int32_t>::min();
    if (!(f < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

} // namespace

std::string measurementValue(const CaptureRecord& shown, std::int32_t toPosition, std::int32_t fromPosition,
                             std::int32_t type, std::int32_t channel, const std::int64_t* transitions)
{
    // 32-bit signed difference, wrapping as the positions' own type does.
    const auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(toPosition) -
                                             static_cast<std::uint32_t>(fromPosition));
    // A negative rate index counts as an external clock, as does an index the settings tables mark
    // external; both skip the time formatting.
    const auto r = static_cast<unsigned>(shown.rateIndex);
    const bool external = shown.rateIndex < 0 || isExternalClock(r);
    switch (type) {
    case kInterval: {
        if (external)
            return std::to_string(d);
        std::string t = FormatSignedTime(static_cast<double>(d) * samplePeriod(r));
        if (d >= 0 && !t.empty())
            t.erase(0, 1); // no plus sign
        return t;
    }
    case kRate:
        if (external)
            return std::to_string(d);
        // Zero distance is answered before periodFrequency so it never divides by zero.
        if (d == 0)
            return "0Hz";
        return FormatFrequency(periodFrequency(samplePeriod(r), d));
    case kTransitions:
    case kCycles: {
        std::int64_t t = 0;
        // A count passed by the caller wins even when the capture has no samples; without either
        // the value is 0.
        if (transitions != nullptr) {
            t = *transitions;
        } else if (shown.hasSamples()) {
            t = countTransitions(std::span<const std::uint32_t>(shown.samples.get(), shown.sampleCount), channel,
                                 fromPosition, toPosition);
        }
        // Integer division truncates toward zero, so -5 transitions give -2 cycles.
        return std::to_string(type == kCycles ? t / 2 : t);
    }
    default:
        return std::string();
    }
}

std::u16string MeasurementLine(const CaptureRecord& shown, std::int32_t toPosition, std::int32_t fromPosition,
                               std::int32_t type, std::int32_t channel, const std::u16string& fromName,
                               const std::u16string& toName, const std::u16string& channelName,
                               const std::u16string& typeName, const std::int64_t* transitions)
{
    if (shown.valid == 0)
        return std::u16string();
    std::u16string line = u"  " + typeName + u"  ";
    // Only Transitions and Cycles show a channel, the same types measureChannelShown accepts.
    if (type == kTransitions || type == kCycles)
        line += channelName + u"  ";
    line += fromName + u" - " + toName + u" = ";
    line += widen(measurementValue(shown, toPosition, fromPosition, type, channel, transitions));
    return line;
}

} // namespace nx::measure
