#pragma once
// The value format of the trigger pages: "1010b" binary, "1Fh" hexadecimal,
// otherwise decimal; shown as upper-case hexadecimal followed by "h".
#include <cstdint>
#include <string>
#include <string_view>

namespace nx::trigger {

struct ParsedValue {
    std::uint32_t value = 0; // 0 when the text is not valid
    bool valid = true;       // false: a character outside the allowed set
    bool overflow = false;   // the number did not fit in 32 bits (higher bits lost)
};

// Reads a value with every rule of the format; never fails.
ParsedValue parseValueText(std::u16string_view text);
ParsedValue parseValueText(std::string_view text);

// The value as the pages read it: invalid text is 0, higher bits are lost.
inline std::uint32_t parseTriggerValue(std::u16string_view text) { return parseValueText(text).value; }

// "FFh" for 255.
std::string formatTriggerValue(std::uint32_t value);

} // namespace nx::trigger
