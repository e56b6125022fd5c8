/*
 * Turns --mark and --measurement values into MarkSpec and MeasurementSpec, then checks the whole
 * set once. parseCommandLine calls the two parsers for each option as it appears, and calls
 * checkMeasureSpecs for measure after all arguments are read. Every failure goes through fail,
 * which fills *error only when a pointer is given and then returns false.
 */
#include "measure_spec.h"

#include "options.h"
#include "text_fields.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace nx::cli {
namespace {

bool blank(const std::string& s)
{
    // An empty name also counts as blank, since all_of holds on an empty range.
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool fail(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
    return false;
}

} // namespace

bool parseMarkSpec(const std::string& text, MarkSpec& out, std::string* error)
{
    // The split is at the last '=', so "a=b=5" gives the name "a=b", which the ':' and '=' check
    // below rejects.
    const auto eq = text.rfind('=');
    if (eq == std::string::npos)
        return fail(error, "--mark needs NAME=SAMPLE, not '" + text + "'");
    const std::string name = text.substr(0, eq);
    const std::string sample = text.substr(eq + 1);
    if (blank(name))
        return fail(error, "--mark needs a name before '=' (The name is integrant!)");
    if (name.find_first_of(":=") != std::string::npos)
        return fail(error, "--mark: a mark name cannot hold ':' or '=', as in '" + name + "'");
    if (name == "T")
        return fail(error, "--mark: 'T' is the centre point, not a mark name");
    // Digits only, so a sign, a space or an empty sample fails here before strtoull could accept
    // it.
    if (sample.empty() || !std::all_of(sample.begin(), sample.end(), [](unsigned char c) { return std::isdigit(c); }))
        return fail(error, "--mark " + name + ": '" + sample + "' is not a sample number");
    // errno is cleared so that an overflow, which sets ERANGE, is seen. Values above 2147483647
    // are refused so they fit the int32 position; 2147483648, for example, fails.
    errno = 0;
    const unsigned long long v = std::strtoull(sample.c_str(), nullptr, 10);
    if (errno != 0 || v > 0x7FFFFFFFull)
        return fail(error, "--mark " + name + ": sample " + sample + " is out of range (0 to 2147483647)");
    out.name = name;
    out.position = static_cast<std::int32_t>(v);
    return true;
}

bool parseMeasurementSpec(const std::string& text, MeasurementSpec& out, std::string* error)
{
    const std::vector<std::string> parts = split(text, ':');
    if (parts.size() < 3 || parts.size() > 4)
        return fail(error, "--measurement needs TYPE:FROM:TO[:CH], not '" + text + "'");
    static const char* const types[] = {"interval", "rate", "transitions", "cycles"};
    const auto it = std::find(std::begin(types), std::end(types), lower(parts[0]));
    if (it == std::end(types))
        return fail(error, "--measurement: unknown type '" + parts[0] + "' (interval, rate, transitions, cycles)");
    MeasurementSpec m;
    // The type number is the word's place in the list (interval 0 to cycles 3), matched without
    // regard to case.
    m.type = static_cast<std::int32_t>(it - std::begin(types));
    m.from = parts[1];
    m.to = parts[2];
    if (m.from.empty() || m.to.empty())
        return fail(error, "--measurement '" + text + "': FROM and TO are mark names or T");
    // Types 2 and 3 (transitions and cycles) require a fourth part naming the channel, and the
    // others must not have one.
    const bool perChannel = m.type == 2 || m.type == 3;
    if (perChannel && parts.size() != 4)
        return fail(error, "--measurement '" + text + "': " + types[m.type] + " needs a channel, as in " +
                               types[m.type] + ":M1:M2:A0");
    if (!perChannel && parts.size() == 4)
        return fail(error, "--measurement '" + text + "': " + types[m.type] + " takes no channel");
    if (perChannel) {
        m.channel = channelFromLabel(parts[3]);
        if (m.channel < 0)
            return fail(error, "--measurement '" + text + "': '" + parts[3] + "' is not a channel (A0..A15, B0..B15)");
    }
    out = m;
    return true;
}

bool checkMeasureSpecs(const std::vector<MarkSpec>& marks, const std::vector<MeasurementSpec>& measurements,
                       std::string* error)
{
    // With no --mark, only M1 and M2 are valid names. With marks given, only their names are
    // valid, since applySpecs replaces the document's marks. A failed set insert reveals a
    // duplicate name.
    std::set<std::string> names;
    if (marks.empty())
        names = {"M1", "M2"};
    for (const MarkSpec& m : marks)
        if (!names.insert(m.name).second)
            return fail(error, "--mark: two marks are named '" + m.name + "'");
    for (const MeasurementSpec& m : measurements)
        for (const std::string* point : {&m.from, &m.to})
            if (*point != "T" && names.count(*point) == 0)
                return fail(error, "--measurement: no mark is named '" + *point + "'");
    return true;
}

} // namespace nx::cli
