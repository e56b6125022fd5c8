/*
 * Turns the text after "advance:" into a TriggerSpec with two AdvanceSpec conditions, and later
 * turns that spec into trigger inputs. parseAdvanceSpec splits on '/' into a mode and one or two
 * lists. conditions() resets each AdvanceSpec and passes every comma-separated part to part(),
 * which checks the part's field count and fills one group of fields. advanceInputs copies both
 * conditions into AdvanceCondition values and appends a bus record to the caller's CNXSignal for
 * each mask a condition uses.
 */
#include "advance_spec.h"

#include "trigger_spec.h"
#include "text_fields.h"

#include <nx/model/CNXSignal.h>

#include <array>
#include <set>
#include <vector>

namespace nx::cli {
namespace {

// Position of `word` in `names`, or -1.
template <std::size_t N>
int indexOf(const std::array<const char*, N>& names, const std::string& word)
{
    // An exact, case-sensitive compare. The returned position becomes the numeric code stored in
    // the spec, so "either" in kModes gives 2.
    for (std::size_t i = 0; i < N; ++i)
        if (word == names[i])
            return static_cast<int>(i);
    return -1;
}

// The order of each table fixes the codes: "min-or-max" becomes rangeMode 1, "previous" becomes
// equalMode 2, and the kModes position is cast straight to Combination.
constexpr std::array<const char*, 4> kModes{"only-a", "only-b", "either", "both"};
constexpr std::array<const char*, 4> kRanges{"max", "min-or-max", "outside", "inside"};
constexpr std::array<const char*, 4> kEdges{"rise", "fall", "edge", "none"};
constexpr std::array<const char*, 3> kEquals{"next", "current", "previous"};

// Returns false so that callers can `return fail(...)`. The message is written through `error`
// with no null check, so every caller must pass a valid pointer.
bool fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

bool number(const std::string& text, std::uint32_t& v, const std::string& what, std::string* error)
{
    if (!parseValue(text, v))
        return fail(error, "bad " + what + " '" + text + "' (use 1010b, 1Fh or decimal)");
    return true;
}

bool mask(const std::string& text, std::uint32_t& m, std::string* error)
{
    if (!number(text, m, "channel mask", error))
        return false;
    if (m == 0)
        return fail(error, "the channel mask selects no channel");
    return true;
}

// RANGE:MIN..MAX or RANGE:MAX
bool range(const std::string& modeText, const std::string& limits, std::uint16_t& mode, std::uint32_t& min,
           std::uint32_t& max, std::string* error)
{
    const int m = indexOf(kRanges, modeText);
    if (m < 0)
        return fail(error, "range must be max, min-or-max, outside or inside, not '" + modeText + "'");
    mode = static_cast<std::uint16_t>(m);
    // With no "..", the whole text is MAX and MIN is 0, so "outside:200" gives 0..200. Otherwise
    // the text splits at the first "..", and both halves must parse: "10..20" gives min 10, max
    // 20.
    const auto dots = limits.find("..");
    if (dots == std::string::npos) {
        min = 0;
        return number(limits, max, "maximum", error);
    }
    return number(limits.substr(0, dots), min, "minimum", error) &&
           number(limits.substr(dots + 2), max, "maximum", error);
}

bool part(const std::string& text, AdvanceSpec& c, std::set<std::string>& seen, std::string* error)
{
    const auto f = split(text, ':');
    const std::string& key = f[0];
    // `seen` spans the whole list, and duplicates are checked before the field count. So a second
    // "data" part fails as a repeat even when it is malformed.
    if (!seen.insert(key).second)
        return fail(error, "'" + key + "' is given twice for one condition");
    if (key == "data") {
        if (f.size() != 4)
            return fail(error, "expected data:MASK:RANGE:MIN..MAX, got '" + text + "'");
        c.data = true;
        return mask(f[1], c.rangeMask, error) && range(f[2], f[3], c.rangeMode, c.rangeMin, c.rangeMax, error);
    }
    if (key == "duration") {
        if (f.size() != 3)
            return fail(error, "expected duration:RANGE:MIN..MAX, got '" + text + "'");
        c.duration = true;
        return range(f[1], f[2], c.durationMode, c.durationMin, c.durationMax, error);
    }
    if (key == "edge") {
        if (f.size() != 3)
            return fail(error, "expected edge:CH:rise|fall|edge|none, got '" + text + "'");
        c.edge = true;
        // A negative result means the text is not a channel label.
        c.edgeChannel = channelFromLabel(f[1]);
        if (c.edgeChannel < 0)
            return fail(error, "'" + f[1] + "' is not a channel label (A0..A15, B0..B15)");
        const int e = indexOf(kEdges, f[2]);
        if (e < 0)
            return fail(error, "edge must be rise, fall, edge or none, not '" + f[2] + "'");
        c.edgeCode = static_cast<std::uint16_t>(e);
        return true;
    }
    if (key == "equal") {
        if (f.size() != 4)
            return fail(error, "expected equal:MASK:next|current|previous:VALUE, got '" + text + "'");
        c.equal = true;
        const int m = indexOf(kEquals, f[2]);
        if (m < 0)
            return fail(error, "equal must be next, current or previous, not '" + f[2] + "'");
        c.equalMode = static_cast<std::uint16_t>(m);
        return mask(f[1], c.equalMask, error) && number(f[3], c.equalValue, "value", error);
    }
    return fail(error, "unknown condition '" + key + "' (data, duration, edge, equal)");
}

bool conditions(const std::string& text, AdvanceSpec& c, const char* which, std::string* error)
{
    // Resetting first means that an empty list, "-" or a missing third list leaves every condition
    // off. No fields from an earlier value survive.
    c = AdvanceSpec{};
    if (text.empty() || text == "-")
        return true;
    std::set<std::string> seen;
    for (const std::string& p : split(text, ','))
        if (!part(p, c, seen, error)) {
            *error = std::string("condition ") + which + ": " + *error;
            return false;
        }
    // Checked after all the parts, so "duration" may come before "data" in the list.
    if (c.duration && !c.data)
        return fail(error, std::string("condition ") + which + ": duration needs data");
    return true;
}

nx::trigger::AdvanceCondition condition(const AdvanceSpec& s, CNXSignal& buses)
{
    // Each use adds a fresh bus (never reused) and returns its index as the last record. A data
    // mask in A, an equal mask in A and a data mask in B append three records, in that order.
    auto busFor = [&buses](std::uint32_t m) {
        buses.AddBus(m, 0, 1, 2);
        return static_cast<int>(buses.size()) - 1;
    };
    nx::trigger::AdvanceCondition c;
    c.data = s.data;
    if (s.data)
        c.rangeBus = busFor(s.rangeMask);
    c.rangeMode = s.rangeMode;
    c.rangeMax = s.rangeMax;
    c.rangeMin = s.rangeMin;
    c.duration = s.duration;
    c.durationMode = s.durationMode;
    c.durationMax = s.durationMax;
    c.durationMin = s.durationMin;
    c.edge = s.edge;
    c.edgeChannel = s.edgeChannel;
    c.edgeCode = s.edgeCode;
    c.equal = s.equal;
    if (s.equal)
        c.equalBus = busFor(s.equalMask);
    c.equalMode = s.equalMode;
    c.equalValue = s.equalValue;
    return c;
}

} // namespace

bool parseAdvanceSpec(const std::string& text, TriggerSpec& spec, std::string* error)
{
    spec.kind = TriggerKind::Advance;
    const auto lists = split(text, '/');
    // "both/data:3:max:5" has two lists, which leaves condition B off.
    if (lists.size() < 2 || lists.size() > 3)
        return fail(error, "expected advance:MODE/CONDITIONS[/CONDITIONS]");
    spec.combination = indexOf(kModes, lists[0]);
    if (spec.combination < 0)
        return fail(error, "mode must be only-a, only-b, either or both, not '" + lists[0] + "'");
    // Short-circuits, so if A fails, spec.b is left untouched. A missing B list is passed as an
    // empty string, which conditions() treats as off.
    return conditions(lists[1], spec.a, "A", error) &&
           conditions(lists.size() == 3 ? lists[2] : std::string(), spec.b, "B", error);
}

nx::trigger::TriggerInputs advanceInputs(const TriggerSpec& spec, CNXSignal& buses)
{
    nx::trigger::TriggerInputs in;
    in.type = nx::trigger::kTypeAdvance;
    // A is converted first, so A's bus records come before B's in `buses`.
    in.a = condition(spec.a, buses);
    in.b = condition(spec.b, buses);
    in.combination = static_cast<nx::trigger::Combination>(spec.combination);
    return in;
}

} // namespace nx::cli
