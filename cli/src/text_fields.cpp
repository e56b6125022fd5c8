/*
 * Small text helpers for the option parsers: ASCII lower-casing, splitting on one separator, and
 * range-checked decimal parsing.
 */
#include "text_fields.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace nx::cli {

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto pos = s.find(sep, start);
        // When no separator remains, pos is npos and substr takes the rest. For example, "a,,b"
        // gives "a", "", "b", and "" gives one empty field.
        parts.push_back(s.substr(start, pos - start));
        if (pos == std::string::npos)
            return parts;
        start = pos + 1;
    }
}

bool parseInt(const std::string& text, long long lo, long long hi, long long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // errno catches values outside long long, *end refuses trailing text such as "12x", and lo..hi
    // bounds the rest.
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace nx::cli
