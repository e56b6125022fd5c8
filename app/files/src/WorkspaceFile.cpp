/*
 * Default channel order and row names for the workspace's 32 rows, and the codec for the
 * fixed-width text field.
 */
#include "nx/files/WorkspaceFile.h"

namespace nx::files {

std::array<std::int16_t, 32> WorkspaceFile::defaultChannelOrder()
{
    std::array<std::int16_t, 32> order{};
    for (int row = 0; row < 32; ++row)
        order[row] = static_cast<std::int16_t>(row < 16 ? 2 * row : 2 * (row - 16) + 1);
    return order;
}

std::array<std::u16string, 32> WorkspaceFile::defaultNames()
{
    std::array<std::u16string, 32> names;
    for (int row = 0; row < 32; ++row) {
        // Row 13 becomes "A13", and row 21 (k = 5) becomes "B5".
        const int k = row % 16;
        std::u16string name(1, row < 16 ? u'A' : u'B');
        if (k >= 10)
            name += static_cast<char16_t>(u'0' + k / 10);
        name += static_cast<char16_t>(u'0' + k % 10);
        names[row] = name;
    }
    return names;
}

std::array<char16_t, kTextFieldUnits> encodeTextField(std::u16string_view text)
{
    std::size_t n = std::min(text.size(), kTextMaxUnits);
    // Never keep the first half of a surrogate pair without its second half.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    // Units past n stay zero, which decodeTextField reads as the end of the text.
    std::array<char16_t, kTextFieldUnits> units{};
    for (std::size_t i = 0; i < n; ++i)
        units[i] = text[i];
    return units;
}

std::u16string decodeTextField(const std::array<char16_t, kTextFieldUnits>& units)
{
    std::size_t n = 0;
    // Stops at the first zero unit, or takes all the units when none is zero.
    while (n < units.size() && units[n] != 0)
        ++n;
    return std::u16string(units.data(), n);
}

} // namespace nx::files
