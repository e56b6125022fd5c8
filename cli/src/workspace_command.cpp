#include "workspace_command.h"

#include "commands.h"

#include <nx/files/DataExport.h>
#include <nx/files/WorkspaceIO.h>
#include <nx/files/WorkspaceJson.h>

#include <cstdio>

namespace nx::cli {
namespace {

// Reads a workspace file as the application's loader would accept it.
bool readWorkspace(const std::string& path, nx::files::WorkspaceFile& file, bool& complete, int& code,
                   std::string& message)
{
    using nx::files::WorkspaceRead;
    if (!nx::files::hasWorkspaceExtension(path)) {
        code = kBadInput;
        message = path + ": This is not a workspace file ! (the name must end in .wnx)";
        return false;
    }
    const auto result = nx::files::readWorkspaceFile(path, file);
    complete = result.complete;
    switch (result.status) {
    case WorkspaceRead::Read:
        return true;
    case WorkspaceRead::CannotOpen:
        code = kFileError;
        message = path + ": cannot open the file";
        return false;
    case WorkspaceRead::WrongHeader:
        code = kBadInput;
        message = path + ": not a workspace file of this version (the header is not \"NX7316L Ver 1.0.3\")";
        return false;
    case WorkspaceRead::CountTooLarge:
        code = kBadInput;
        message = path + ": damaged workspace file (a count is larger than the file can hold)";
        return false;
    }
    return false;
}

} // namespace

int runWorkspace(const Options& options)
{
    const auto& a = options.arguments;
    nx::files::WorkspaceFile file;
    bool complete = false;
    int code = kOk;
    std::string message;
    if (!readWorkspace(a[1], file, complete, code, message))
        return report(code, message);

    if (a[0] == "show") {
        std::string json = nx::files::workspaceJson(file);
        if (!complete) {
            // The file ends early: say so, and show what it held.
            std::fprintf(stderr, "nxcli: %s: the file ends early; fields past its end show their defaults\n",
                         a[1].c_str());
        }
        std::fputs(json.c_str(), stdout);
        return kOk;
    }

    if (!complete)
        std::fprintf(stderr, "nxcli: %s: the file ends early; fields past its end are written with their defaults\n",
                     a[1].c_str());
    std::string error;
    if (!nx::files::writeWorkspaceFile(a[2], file, &error))
        return report(kFileError, nx::files::saveErrorMessage(error));
    return kOk;
}

} // namespace nx::cli
