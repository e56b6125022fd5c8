/*
 * Length checks and cutting count UTF-16 code units, and trimming uses a fixed set of white-space
 * code points.
 */
#include "nx/setup/name_text.h"

namespace nx::setup {
namespace {

bool isSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

} // namespace

bool nameFits(const std::u16string& name) { return name.size() <= kMaxNameUnits; }

std::u16string fitName(std::u16string name)
{
    if (name.size() <= kMaxNameUnits)
        return name;
    std::size_t keep = kMaxNameUnits;
    // Unit 62 is the last one kept; if it opens a surrogate pair, its low half would be cut off,
    // so only 62 units remain.
    if (isHighSurrogate(name[keep - 1]))
        --keep; // its low half is past the limit
    name.resize(keep);
    return name;
}

std::u16string trimmed(const std::u16string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    // An all-space text meets in the middle and yields an empty string.
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

} // namespace nx::setup
