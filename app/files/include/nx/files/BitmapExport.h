#pragma once
// The bitmap export file: a Windows device-independent bitmap (14-byte file
// header, 40-byte information header, colour table at 8 bits or less,
// bottom-up pixel rows padded to 4 bytes), little-endian.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QImage;

namespace nx::files {

// Bits per pixel of the file for a display of `displayDepth` bits (colour
// planes × bits per pixel): 1, 4, 8, 24, or 32 for every depth above 24.
int bitmapBitCount(int displayDepth);

// The whole file for `image` at `bitCount` bits per pixel. Empty for an
// empty image or a bit count the format has no layout for.
std::vector<std::uint8_t> encodeBitmap(const QImage& image, int bitCount);

// Writes `image` as a bitmap file for a display of `displayDepth` bits.
// False, with the system's text for the error in *systemError, when the file
// cannot be written; an empty image writes nothing and is refused.
bool ExportBitmap(const QImage& image, int displayDepth, const std::filesystem::path& path,
                  std::string* systemError = nullptr);

} // namespace nx::files
