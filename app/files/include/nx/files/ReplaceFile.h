#pragma once
// Replacing a file's whole contents without ever leaving it half written.
#include <filesystem>
#include <string>
#include <string_view>

namespace nx::files {

// Writes `bytes` to a new temporary file in the target's folder, flushes it
// to the disk and renames it over `path` (through a symbolic link, the file
// it points to). A new file gets the usual permissions (0666 less the
// umask); an existing one keeps its own. On failure the temporary file is
// removed, `path` is untouched, and *systemError (when given) holds the
// system's text for the error.
bool replaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                         std::string* systemError = nullptr);

} // namespace nx::files
