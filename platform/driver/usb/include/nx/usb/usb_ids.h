#pragma once
// The USB vendor and product ids that mark an instrument. They come from a
// small text file beside the program, one "vendor:product" pair in
// hexadecimal per line, as lsusb prints them; "#" starts a comment.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nx::usb {

// Name of the id list in the program folder.
inline constexpr std::string_view kIdFileName = "usb-ids.conf";
// Name of the udev rule that gives the logged-in user access.
inline constexpr std::string_view kUdevRuleName = "60-velmora7316l.rules";

struct UsbId {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    friend bool operator==(const UsbId&, const UsbId&) = default;
};

// "04b4:8613".
std::string toText(UsbId id);

struct UsbIdList {
    std::vector<UsbId> ids;
    std::vector<std::string> errors; // "line 3: ..." for every line that was not understood

    bool contains(UsbId id) const;
};

// The list that applies when the file is missing.
UsbIdList builtInIds();

// Reads the text of an id file. Bad lines are skipped and reported.
UsbIdList parseIds(std::string_view text);

// Reads the file; the built-in list when it does not exist.
UsbIdList readIdFile(const std::filesystem::path& file);

} // namespace nx::usb
