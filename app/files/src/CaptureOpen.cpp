/*
 * Decides what a path holds and reads it with the matching reader, folding that reader's own
 * result into one OpenedCapture. captureFileKind looks at the first 256 bytes before the file
 * name, so content wins over the extension. openCapture then dispatches on that kind. It copies
 * ok, error and the capture, plus the workspace for native captures or the warnings for imports.
 */
#include "nx/files/CaptureOpen.h"

#include "nx/files/CaptureFile.h"
#include "nx/files/DataImport.h"
#include "nx/files/SessionFile.h"
#include "nx/files/VcdImport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace nx::files {

CaptureFileKind captureFileKind(const std::filesystem::path& path)
{
    char first[256] = {};
    std::size_t n = 0;
    std::error_code ec;
    // A directory, or a path that cannot be opened, leaves the head empty, so only the extension
    // below can decide its kind.
    if (!std::filesystem::is_directory(path, ec)) {
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            n = std::fread(first, 1, sizeof first, f);
            std::fclose(f);
        }
    }
    const std::string_view head(first, n);
    if (isCaptureFile(head))
        return CaptureFileKind::Capture;
    if (looksLikeVcd(head))
        return CaptureFileKind::Vcd;
    // This prefix is the first line writeDataExport writes, so a data export is recognised by it
    // whatever the file is named.
    if (head.rfind("Sample Rate,Trigger Sample", 0) == 0)
        return CaptureFileKind::DataExport;
    if (looksLikeZip(head))
        return CaptureFileKind::Session;
    std::string ext = path.extension().string();
    // Lower-cased so that ".VCD" and ".vcd" match alike; the extension is only reached when no
    // content test matched, e.g. an unreadable file named x.nxc still goes to readCaptureFile.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".nxc")
        return CaptureFileKind::Capture;
    if (ext == ".vcd")
        return CaptureFileKind::Vcd;
    if (ext == ".csv" || ext == ".txt")
        return CaptureFileKind::DataExport;
    if (ext == ".sr")
        return CaptureFileKind::Session;
    return CaptureFileKind::Unknown;
}

OpenedCapture openCapture(const std::filesystem::path& path, const std::array<std::u16string, 32>& channelNames,
                          LoadControl* control)
{
    OpenedCapture out;
    out.kind = captureFileKind(path);
    // Only a native capture carries a workspace; the three imports carry warnings instead, and
    // Unknown fills in nothing but the error.
    switch (out.kind) {
    case CaptureFileKind::Capture: {
        CaptureFileContent c = readCaptureFile(path, control);
        out.ok = c.ok;
        out.error = std::move(c.error);
        out.capture = std::move(c.capture);
        out.workspace = std::move(c.workspace);
        out.hasWorkspace = c.hasWorkspace;
        break;
    }
    case CaptureFileKind::Vcd: {
        VcdImport v = readVcd(path, channelNames, control);
        out.ok = v.ok;
        out.error = std::move(v.error);
        out.capture = std::move(v.capture);
        out.warnings = std::move(v.warnings);
        break;
    }
    case CaptureFileKind::DataExport: {
        DataImport d = readDataExport(path, channelNames, control);
        out.ok = d.ok;
        out.error = std::move(d.error);
        out.capture = std::move(d.capture);
        out.warnings = std::move(d.warnings);
        break;
    }
    case CaptureFileKind::Session: {
        SessionRead r = readSessionFile(path, channelNames, control);
        out.ok = r.ok;
        out.error = std::move(r.error);
        out.capture = std::move(r.capture);
        out.warnings = std::move(r.warnings);
        break;
    }
    case CaptureFileKind::Unknown: {
        std::error_code ec;
        // The existence check tells a missing path apart from a file of unknown content; passing
        // ec keeps exists from throwing.
        out.error = std::filesystem::exists(path, ec) ? "not a capture file, data export or value change dump"
                                                      : "cannot open: No such file or directory";
        break;
    }
    }
    return out;
}

} // namespace nx::files
