// Fuzz target: the workspace file reader, on the file's bytes. A file it
// accepts must write back and read again to the same records.
#include "nx/files/WorkspaceIO.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nx::files;
    WorkspaceFile file;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const WorkspaceReadResult got = decodeWorkspace(bytes, file);
    if (got.status != WorkspaceRead::Read || !got.complete)
        return 0;
    const std::string again = encodeWorkspace(file);
    WorkspaceFile second;
    if (decodeWorkspace(again, second).status != WorkspaceRead::Read)
        std::abort();
    if (encodeWorkspace(second) != again)
        std::abort();
    return 0;
}
