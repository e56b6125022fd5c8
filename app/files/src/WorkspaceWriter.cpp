// The workspace writer: the whole file in memory, then one replacement of
// the file on disk.
#include "nx/files/WorkspaceIO.h"

#include "nx/files/ReplaceFile.h"
#include "WorkspaceCodec.h"
#include "WorkspaceExtension.h"
#include "WorkspaceLayout.h"

namespace nx::files {

// Writes the fields in the order decode reads them, each list preceded by its count, and appends
// the extension block after the last field, where the reader takes any remaining bytes as the
// extension.
std::string encodeWorkspace(const WorkspaceFile& f)
{
    using namespace detail;
    // The buffer is sized up front from the three list lengths.
    FieldWriter out(workspaceFileSize(f.buses.size(), f.marks.size(), f.measurements.size()));
    out.text(kWorkspaceHeader);
    settingsFields(out, f);
    out.put(static_cast<std::uint32_t>(f.buses.size()));
    for (const WorkspaceBus& bus : f.buses)
        busFields(out, bus);
    namesFields(out, f);
    viewFields(out, f);
    out.put(static_cast<std::uint32_t>(f.marks.size()));
    for (const WorkspaceMark& mark : f.marks)
        markFields(out, mark);
    out.put(static_cast<std::uint32_t>(f.measurements.size()));
    for (const WorkspaceMeasurement& m : f.measurements)
        measurementFields(out, m);
    i2cFields(out, f.i2c);
    spiFields(out, f.spi);
    uartFields(out, f.uart);
    return out.take() + detail::encodeExtension(f);
}

bool writeWorkspaceFile(const std::filesystem::path& path, const WorkspaceFile& file, std::string* systemError)
{
    // The whole file is encoded in memory before the file on disk is touched; replaceFileContents
    // receives the complete bytes in one call and fills systemError itself.
    return replaceFileContents(path, encodeWorkspace(file), systemError);
}

} // namespace nx::files
