/*
 * Applies the OK rules of the mark and measurement dialogs: the blank-name test, the reading of
 * the "Samples" digits, the choice between centre and typed position, and the limiting of
 * measurement selections to what the lists hold.
 */
#include "nx/measure/MeasureDialogs.h"

#include <algorithm>
#include <limits>

namespace nx::measure {

bool isBlankName(const std::u16string& name)
{
    // An empty name counts as blank; the spaces taken are ASCII space, tab through carriage
    // return, no-break space and ideographic space.
    return std::all_of(name.begin(), name.end(), [](char16_t c) {
        return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x3000;
    });
}

std::int32_t samplesPosition(const std::u16string& digits, std::uint32_t sampleCount)
{
    std::uint64_t v = 0;
    // Reading stops at the first non-digit; for example "5000" in a 1000-sample capture gives 999,
    // and "" gives 0.
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            break;
        v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(c - u'0'), 0xFFFFFFFFull);
    }
    if (v >= sampleCount)
        v = sampleCount == 0 ? 0 : sampleCount - 1;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

bool acceptMarkDialog(const MarkDialogControls& controls, const MarkDialogContext& context, MarkDialogValues& out)
{
    if (isBlankName(controls.name))
        return false;
    out.name = controls.name;
    out.color = controls.color;
    const std::uint32_t count = context.sampleCount ? context.sampleCount() : 0;
    if (controls.centreTheWindow) {
        const std::uint32_t c = context.centreSample ? context.centreSample() : 0;
        // The centre is unsigned, so it is limited to the largest int32 rather than wrapping
        // negative.
        out.position = static_cast<std::int32_t>(std::min<std::uint32_t>(c, std::numeric_limits<std::int32_t>::max()));
    } else {
        out.position = samplesPosition(controls.samples, count);
    }
    return true;
}

MeasureDialogValues clampMeasureDialog(MeasureDialogValues v, int entries)
{
    const int last = std::max(entries - 1, 0);
    v.from = std::clamp(v.from, 0, last);
    v.to = std::clamp(v.to, 0, last);
    v.type = std::clamp(v.type, 0, 3);
    v.channel = std::clamp(v.channel, 0, 31);
    return v;
}

bool measureChannelShown(int type)
{
    return type == 2 || type == 3;
}

} // namespace nx::measure
