// SaveWorkspace and LoadWorkspace: the binding over the file reader and writer.
#include "nx/workspace/Workspace.h"

#include <nx/files/WorkspaceIO.h>

namespace nx::workspace {

bool SaveWorkspace(const WorkspaceOwners& owners, const std::filesystem::path& path, std::string* systemError)
{
    return nx::files::writeWorkspaceFile(path, collectWorkspace(owners), systemError);
}

LoadResult LoadWorkspace(const WorkspaceOwners& owners, const std::filesystem::path& path,
                         nx::files::WorkspaceReadResult* read)
{
    if (!nx::files::hasWorkspaceExtension(path))
        return LoadResult::NotWorkspaceName;
    // Read over the current set-up, so that a file ending early keeps the
    // current value of every field it no longer holds.
    nx::files::WorkspaceFile file = collectWorkspace(owners);
    const nx::files::WorkspaceReadResult result = nx::files::readWorkspaceFile(path, file);
    if (read != nullptr)
        *read = result;
    if (result.status != nx::files::WorkspaceRead::Read)
        return LoadResult::Refused;
    applyWorkspace(owners, file);
    return LoadResult::Loaded;
}

} // namespace nx::workspace
