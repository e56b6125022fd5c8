#pragma once
// Every field of a workspace file as JSON, in file order (nxcli workspace show).
#include "nx/files/WorkspaceFile.h"

#include <string>
#include <string_view>

namespace nx::files {

// A JSON string literal (quotes included) of UTF-16 text, in UTF-8; a lone
// surrogate is written as its \u escape.
std::string jsonString(std::u16string_view text);

// The whole record as one JSON object, indented, ending in a newline.
// Colours are also given as "#RRGGBB"; non-finite reals are null.
std::string workspaceJson(const WorkspaceFile& file);

} // namespace nx::files
