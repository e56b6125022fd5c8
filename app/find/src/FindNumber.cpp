/*
 * Reads a 32-bit number written as 0x1F, 1Fh, 1010b or decimal, ignoring surrounding spaces.
 */
#include "nx/find/SampleSearch.h"

#include <charconv>

namespace nx::find {

std::optional<std::uint32_t> parseNumber(std::string_view t)
{
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    int base = 10;
    // Needs more than two characters, so a digit follows the "0x".
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    } else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) {
        base = 16;
        t.remove_suffix(1);
    } else if (t.size() > 1 && (t.back() == 'b' || t.back() == 'B') &&
               t.find_first_not_of("01", 0) == t.size() - 1) {
        // Only a run of 0s and 1s takes the binary suffix: "12b" stays decimal and is then refused
        // at the 'b'.
        base = 2;
        t.remove_suffix(1);
    }
    std::uint32_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
    // Refuses empty digits, values too large for 32 bits and any trailing character.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        return std::nullopt;
    return v;
}

} // namespace nx::find
