#pragma once
// A copy of a capture file whose kept decoders cannot be read: the decoders'
// record of its set-up claims more bytes than follow it. Everything else is
// as in the file it was made from.
#include <nx/files/CaptureFile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nx::testing {

// Writes `to` from `from`; an empty string when done, else what went wrong.
inline std::string writeWithDamagedDecoders(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const nx::files::CaptureFileContent intact = nx::files::readCaptureFile(from);
    if (!intact.ok)
        return from.string() + ": " + intact.error;
    std::vector<std::uint8_t> setUp = intact.workspace;
    const std::string text(setUp.begin(), setUp.end());
    const std::size_t block = text.find(std::string("NXEXT\0", 6));
    if (block == std::string::npos || text.compare(block + 8, 4, "DECO") != 0)
        return "the set-up holds no decoders' record";
    for (std::size_t k = 0; k < 4; ++k)
        setUp[block + 12 + k] = k == 3 ? 0x7F : 0xFF;
    nx::files::CaptureFileInput damaged;
    damaged.capture = &intact.capture;
    damaged.workspace = setUp;
    std::string error;
    return nx::files::writeCaptureFile(to, damaged, &error) ? std::string() : to.string() + ": " + error;
}

} // namespace nx::testing
