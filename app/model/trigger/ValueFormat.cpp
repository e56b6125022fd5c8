#include "nx/trigger/ValueFormat.h"

#include <cstdio>

namespace nx::trigger {
namespace {

int digitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A') + 10;
    return -1;
}

// Accumulates digits of one base, keeping the low 32 bits and noting when
// anything was lost above them.
template <typename Str>
ParsedValue readDigits(const Str& digits, unsigned base)
{
    ParsedValue r;
    std::uint64_t acc = 0;
    for (auto c : digits) {
        const int d = digitValue(static_cast<char32_t>(c));
        if (d < 0 || static_cast<unsigned>(d) >= base)
            return ParsedValue{0, false, false};
        acc = acc * base + static_cast<unsigned>(d);
        if (acc > 0xFFFFFFFFull) {
            r.overflow = true;
            acc &= 0xFFFFFFFFull;
        }
    }
    r.value = static_cast<std::uint32_t>(acc);
    return r;
}

template <typename View>
ParsedValue parseGeneric(View text)
{
    if (text.empty())
        return {};
    const auto last = text.back();
    if (last == 'b' || last == 'B')
        return readDigits(text.substr(0, text.size() - 1), 2);
    if (last == 'h' || last == 'H')
        return readDigits(text.substr(0, text.size() - 1), 16);
    // Decimal: long inputs are read as the last nine digits plus 10^9 times
    // the rest, which is the full number taken modulo 2^32.
    return readDigits(text, 10);
}

} // namespace

ParsedValue parseValueText(std::u16string_view text) { return parseGeneric(text); }
ParsedValue parseValueText(std::string_view text) { return parseGeneric(text); }

std::string formatTriggerValue(std::uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%Xh", static_cast<unsigned>(value));
    return buf;
}

} // namespace nx::trigger
