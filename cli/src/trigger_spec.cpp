/*
 * Parses the --trigger argument into a TriggerSpec. The kind is the text before the first colon.
 * The arguments after it are split on commas and checked by count for each kind, then filled in
 * through channelArg, busValue and parseValue. Advance arguments are passed to parseAdvanceSpec.
 * Each failure leaves a message in *error.
 */
#include "trigger_spec.h"

#include "advance_spec.h"
#include "text_fields.h"

#include <nx/trigger/ValueFormat.h>

#include <vector>

namespace nx::cli {
namespace {

bool channelArg(const std::string& text, int& channel, std::string* error)
{
    // channelFromLabel gives a negative index for text that is not a label.
    channel = channelFromLabel(text);
    if (channel < 0) {
        *error = "'" + text + "' is not a channel label (A0..A15, B0..B15)";
        return false;
    }
    return true;
}

// MASK=VALUE
bool busValue(const std::string& text, TriggerSpec& spec, std::string* error)
{
    // The first '=' splits mask from value.
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
        *error = "expected MASK=VALUE, got '" + text + "'";
        return false;
    }
    const std::string mask = text.substr(0, eq), value = text.substr(eq + 1);
    if (!parseValue(mask, spec.mask)) {
        *error = "bad channel mask '" + mask + "' (use 1010b, 1Fh or decimal)";
        return false;
    }
    // A zero mask would select no channel for the bus that the trigger compares.
    if (spec.mask == 0) {
        *error = "the channel mask selects no channel";
        return false;
    }
    if (!parseValue(value, spec.value)) {
        *error = "bad value '" + value + "' (use 1010b, 1Fh or decimal)";
        return false;
    }
    return true;
}

} // namespace

bool parseValue(const std::string& text, std::uint32_t& value)
{
    // Empty text is refused before the value parser is called.
    if (text.empty())
        return false;
    const auto r = nx::trigger::parseValueText(std::string_view(text));
    // A value that does not fit in 32 bits is refused rather than truncated.
    if (!r.valid || r.overflow)
        return false;
    value = r.value;
    return true;
}

bool parseTriggerSpec(const std::string& text, TriggerSpec& spec, std::string* error)
{
    // The spec is reset first so no field from an earlier parse remains.
    spec = TriggerSpec{};
    const auto colon = text.find(':');
    // Without a colon, the whole text is the kind and there are no arguments.
    const std::string kind = text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    const bool hasArgs = colon != std::string::npos;

    if (kind == "immediate") {
        if (hasArgs) {
            *error = "'immediate' takes no arguments";
            return false;
        }
        spec.kind = TriggerKind::Immediate;
        return true;
    }
    // Every kind except immediate needs a colon, so any bare word, known or not, gets the list of
    // accepted forms.
    if (!hasArgs) {
        *error = "unknown trigger '" + text + "' (rise:CH, fall:CH, edge:CH, data:MASK=VALUE, "
                 "delay:MASK=VALUE,SAMPLES, data-edge:MASK=VALUE,CH,rise|fall|edge, "
                 "advance:MODE/CONDITIONS[/CONDITIONS], immediate)";
        return false;
    }
    if (kind == "advance")
        return parseAdvanceSpec(rest, spec, error);
    if (kind == "rise" || kind == "fall" || kind == "edge") {
        spec.kind = kind == "rise" ? TriggerKind::Rise : kind == "fall" ? TriggerKind::Fall : TriggerKind::Edge;
        return channelArg(rest, spec.channel, error);
    }
    // split always returns at least one part, so "data:" gives one empty part, which busValue
    // refuses.
    const auto parts = split(rest, ',');
    if (kind == "data") {
        spec.kind = TriggerKind::Data;
        if (parts.size() != 1) {
            *error = "expected data:MASK=VALUE";
            return false;
        }
        return busValue(parts[0], spec, error);
    }
    if (kind == "delay") {
        spec.kind = TriggerKind::Delay;
        if (parts.size() != 2) {
            *error = "expected delay:MASK=VALUE,SAMPLES";
            return false;
        }
        if (!busValue(parts[0], spec, error))
            return false;
        if (!parseValue(parts[1], spec.samples)) {
            *error = "bad sample count '" + parts[1] + "'";
            return false;
        }
        return true;
    }
    if (kind == "data-edge") {
        spec.kind = TriggerKind::DataEdge;
        if (parts.size() != 3) {
            *error = "expected data-edge:MASK=VALUE,CH,rise|fall|edge";
            return false;
        }
        if (!busValue(parts[0], spec, error) || !channelArg(parts[1], spec.channel, error))
            return false;
        // The edge channel must be one of the masked channels. For example, mask 5 selects bits 0
        // and 2, so a channel with index 1 is refused.
        if (!((spec.mask >> spec.channel) & 1u)) {
            *error = "channel " + parts[1] + " is not in the channel mask";
            return false;
        }
        // The edge is stored as a code: 0 for rise, 1 for fall, 2 for either; triggerInputs passes
        // it on as edgeCode.
        if (parts[2] == "rise")
            spec.edge = 0;
        else if (parts[2] == "fall")
            spec.edge = 1;
        else if (parts[2] == "edge")
            spec.edge = 2;
        else {
            *error = "edge must be rise, fall or edge, not '" + parts[2] + "'";
            return false;
        }
        return true;
    }
    *error = "unknown trigger type '" + kind + "'";
    return false;
}

} // namespace nx::cli
