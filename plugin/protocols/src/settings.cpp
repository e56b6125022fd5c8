/*
 * Parses and canonicalises setting texts, and reads stored settings back as typed values. Channel
 * labels A0..A15 and B0..B15 map to the numbers 0..31, with bank A on even numbers and bank B on
 * odd ones. Times take an optional ns, us, ms or s suffix and are held in seconds.
 * normaliseSetting checks a text against its SettingSpec and writes either the canonical text or
 * an error message. The Settings accessors read values_, and give back an empty text, 0, 0.0 or -1
 * when a key is missing or its text does not parse.
 */
#include "nx/protocols/settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace nx::protocols {
namespace {

// text() returns a reference to this for a missing key, so the reference it hands back stays
// valid.
const std::string kEmpty;

bool parseNumber(std::string_view t, double& v)
{
    if (t.empty())
        return false;
    const char* end = t.data() + t.size();
    auto [p, ec] = std::from_chars(t.data(), end, v);
    // Accepted only if the whole text is consumed and the value is finite, so "1.5x", "inf" and
    // "nan" all fail.
    return ec == std::errc() && p == end && std::isfinite(v);
}

std::string formatNumber(double v)
{
    char buf[40];
    // Nine significant digits, so 0.000001 prints as "1e-06".
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Always gives at least one part: "" gives one empty part, and "A0++B1" gives "A0", "", "B1". The
// parts are views into t, so t must outlive them.
std::vector<std::string_view> split(std::string_view t, char sep)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = t.find(sep, from);
        parts.push_back(t.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

} // namespace

const std::string& Settings::text(const std::string& key) const
{
    const auto it = values_.find(key);
    return it == values_.end() ? kEmpty : it->second;
}

int Settings::channel(const std::string& key) const { return parseChannel(text(key)); }

std::vector<int> Settings::channels(const std::string& key) const
{
    std::vector<int> out;
    // Without this check, the empty text of a missing key would split into one empty part and give
    // {-1}.
    if (!has(key))
        return out;
    for (std::string_view part : split(text(key), '+'))
        out.push_back(parseChannel(part));
    return out;
}

std::int64_t Settings::integer(const std::string& key) const
{
    std::int64_t v = 0;
    const std::string& t = text(key);
    // The parse result is ignored: "12abc" gives 12, while text that does not parse or is out of
    // range leaves 0.
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

double Settings::seconds(const std::string& key) const
{
    double v = 0;
    return parseTime(text(key), v) ? v : 0.0;
}

int parseChannel(std::string_view label)
{
    // Two characters for A0..A9, and three for A10..A15.
    if (label.size() < 2 || label.size() > 3)
        return -1;
    const char bank = label[0];
    if (bank != 'A' && bank != 'B' && bank != 'a' && bank != 'b')
        return -1;
    int n = 0;
    auto [p, ec] = std::from_chars(label.data() + 1, label.data() + label.size(), n);
    // A leading zero such as "A01" is rejected, and so is a number above 15, such as "A16".
    if (ec != std::errc() || p != label.data() + label.size() || n < 0 || n > 15 || (label.size() == 3 && label[1] == '0'))
        return -1;
    // For example, "B3" gives 2*3+1 = 7, and "A15" gives 30.
    return 2 * n + (bank == 'B' || bank == 'b' ? 1 : 0);
}

std::string channelName(int channel)
{
    if (channel < 0 || channel > 31)
        return {};
    // The inverse of parseChannel, always in upper case: 7 gives "B3".
    return std::string(1, channel % 2 == 0 ? 'A' : 'B') + std::to_string(channel / 2);
}

bool parseTime(std::string_view text, double& seconds)
{
    // "s" comes last, so "2ms" matches "ms" before the bare "s" can match and leave "2m" behind.
    static constexpr struct {
        const char* unit;
        double scale;
    } kUnits[] = {{"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};
    double scale = 1.0;
    for (const auto& u : kUnits) {
        const std::string_view unit(u.unit);
        // The text must be longer than the suffix, so "s" alone is not cut to an empty number.
        // Text with no suffix counts as seconds: "1.5us" becomes 1.5 × 1e-6.
        if (text.size() > unit.size() && text.substr(text.size() - unit.size()) == unit) {
            text.remove_suffix(unit.size());
            scale = u.scale;
            break;
        }
    }
    double v = 0;
    if (!parseNumber(text, v) || v < 0)
        return false;
    seconds = v * scale;
    return true;
}

// On success, canonical is set and error is left untouched. On failure, error is set, and for
// Channels canonical may already hold part of the result.
bool normaliseSetting(const SettingSpec& spec, std::string_view text, std::string& canonical, std::string& error)
{
    const std::string key = spec.key;
    switch (spec.type) {
    case SettingType::Channel: {
        const int c = parseChannel(text);
        if (c < 0) {
            error = key + "=" + std::string(text) + ": not a channel (A0..A15, B0..B15)";
            return false;
        }
        // Lower case comes out upper: "b3" becomes "B3".
        canonical = channelName(c);
        return true;
    }
    case SettingType::Channels: {
        canonical.clear();
        const auto parts = split(text, '+');
        // A max of zero or below means no limit. Empty parts are counted before any part is
        // parsed.
        if (spec.max > 0 && static_cast<double>(parts.size()) > spec.max) {
            error = key + ": at most " + formatNumber(spec.max) + " channels";
            return false;
        }
        for (std::string_view part : parts) {
            const int c = parseChannel(part);
            if (c < 0) {
                error = key + "=" + std::string(text) + ": '" + std::string(part) + "' is not a channel (A0..A15, B0..B15)";
                return false;
            }
            if (!canonical.empty())
                canonical += '+';
            canonical += channelName(c);
        }
        return true;
    }
    case SettingType::Integer: {
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || ec != std::errc() || p != text.data() + text.size()) {
            error = key + "=" + std::string(text) + ": not a whole number";
            return false;
        }
        if (static_cast<double>(v) < spec.min || static_cast<double>(v) > spec.max) {
            error = key + "=" + std::string(text) + ": out of range " + formatNumber(spec.min) + ".." +
                    formatNumber(spec.max);
            return false;
        }
        // Leading zeros are dropped: "007" becomes "7".
        canonical = std::to_string(v);
        return true;
    }
    // Only an exact, case-sensitive match is accepted.
    case SettingType::Choice:
        for (const std::string& c : spec.choices) {
            if (c == text) {
                canonical = c;
                return true;
            }
        }
        error = key + "=" + std::string(text) + ": expected one of ";
        for (std::size_t i = 0; i < spec.choices.size(); ++i)
            error += (i ? "|" : "") + spec.choices[i];
        return false;
    case SettingType::Time: {
        double s = 0;
        if (!parseTime(text, s)) {
            error = key + "=" + std::string(text) + ": not a time (e.g. 300ns, 1.5us, 2ms)";
            return false;
        }
        if (s < spec.min || s > spec.max) {
            error = key + "=" + std::string(text) + ": out of range " + formatNumber(spec.min) + " s.." +
                    formatNumber(spec.max) + " s";
            return false;
        }
        // The text is kept as typed ("1.5us"), while the range check uses its value in seconds.
        canonical = std::string(text);
        return true;
    }
    case SettingType::Instance:
        if (text.empty() || text.find_first_of(",=") != std::string_view::npos) {
            error = key + "=" + std::string(text) + ": not a decoder name";
            return false;
        }
        canonical = std::string(text);
        return true;
    case SettingType::Text:
        if (text.find(',') != std::string_view::npos) {
            error = key + "=" + std::string(text) + ": a text here cannot hold a comma";
            return false;
        }
        canonical = std::string(text);
        return true;
    case SettingType::Number: {
        double v = 0;
        if (!parseNumber(text, v)) {
            error = key + "=" + std::string(text) + ": not a number";
            return false;
        }
        if (v < spec.min || v > spec.max) {
            error = key + "=" + std::string(text) + ": out of range " + formatNumber(spec.min) + ".." +
                    formatNumber(spec.max);
            return false;
        }
        char buf[40];
        const auto written = std::to_chars(buf, buf + sizeof buf, v); // shortest text that reads back the same
        // For example, "1.50" becomes "1.5".
        canonical.assign(buf, written.ptr);
        return true;
    }
    }
    // Only reached for a type outside the cases above, and then no error text is written.
    return false;
}

} // namespace nx::protocols
