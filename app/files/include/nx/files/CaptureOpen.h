#pragma once
// Opens any file a capture can be read from: the capture file, a data
// export (CSV or TXT), a value change dump or a session file (.sr). The kind
// is told by the file's first bytes (the capture file's magic, a VCD
// declaration keyword, the data export's first line, a zip archive's
// signature), else by its extension.
#include "nx/files/LoadControl.h"

#include <nx/acquisition/CaptureRecord.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nx::files {

enum class CaptureFileKind { Unknown, Capture, DataExport, Vcd, Session };

CaptureFileKind captureFileKind(const std::filesystem::path& path);

struct OpenedCapture {
    bool ok = false;
    std::string error;
    CaptureFileKind kind = CaptureFileKind::Unknown;
    CaptureRecord capture;
    std::vector<std::uint8_t> workspace; // from a capture file only
    bool hasWorkspace = false;
    std::vector<std::string> warnings;   // from a value change dump, a data export or a session file
};

OpenedCapture openCapture(const std::filesystem::path& path, const std::array<std::u16string, 32>& channelNames,
                          LoadControl* control = nullptr);

} // namespace nx::files
