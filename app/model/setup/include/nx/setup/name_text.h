#pragma once
// Rules for user-typed names: bus names and channel names.
#include <cstddef>
#include <string>

namespace nx::setup {

// A workspace file keeps a name in 64 UTF-16 code units ending with a NUL,
// so a name holds at most 63 code units.
inline constexpr std::size_t kMaxNameUnits = 63;

// True when the name fits the limit.
bool nameFits(const std::u16string& name);

// The name cut to the limit. A surrogate pair that the cut would split is
// dropped whole, so the result is never a broken character.
std::u16string fitName(std::u16string name);

// A copy with white space removed at both ends (the checks use it; stored
// names are never trimmed).
std::u16string trimmed(const std::u16string& text);

} // namespace nx::setup
