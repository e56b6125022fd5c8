#pragma once
// UTF-16 text (names, labels) written out as UTF-8, without Qt, for the
// file writers and the Python module.
#include <string>
#include <string_view>

namespace nx::model {

// Appends code point `c` in UTF-8, 1 to 4 bytes. A surrogate code unit given
// on its own is written as the 3 bytes of its value.
void appendUtf8(std::string& out, char32_t c);

// `text` in UTF-8: a high surrogate followed by a low one is one code point;
// any other surrogate is kept as the 3 bytes of its value, so that nothing
// of the text is dropped.
std::string utf8FromUtf16(std::u16string_view text);

} // namespace nx::model
