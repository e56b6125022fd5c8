/*
 * Runs the workspace command's two actions on .wnx files. show reads one file and prints its
 * stored fields as JSON, and resave passes a file through the program's own load and save paths.
 * Both use refusal to turn a reader status into a message and an exit status, which report then
 * prints. A file that ends early only draws a warning on standard error, and the action still
 * succeeds.
 */
#include "workspace_command.h"

#include "commands.h"

#include <nx/files/DataExport.h>
#include <nx/files/WorkspaceIO.h>
#include <nx/files/WorkspaceJson.h>
#include <nx/workspace/NewViewSetUp.h>

#include <cstdio>

namespace nx::cli {
namespace {

// Shared by show, which checks the name itself, and by resave, where LoadWorkspace reports the
// wrong name.
std::string notWorkspaceName(const std::string& path)
{
    return path + ": This is not a workspace file ! (the name must end in .wnx)";
}

// Why the reader refused `path`, with the exit status that goes with it.
int refusal(const std::string& path, nx::files::WorkspaceRead status, std::string& message)
{
    using nx::files::WorkspaceRead;
    // Only an unopenable file counts as a file error; a wrong header or an oversized count is bad
    // input. Read, which the callers do not pass, and any status not named here get the generic
    // message.
    switch (status) {
    case WorkspaceRead::Read:
        break;
    case WorkspaceRead::CannotOpen:
        message = path + ": cannot open the file";
        return kFileError;
    case WorkspaceRead::WrongHeader:
        message = path + ": not a workspace file of this version (the header is not \"NX7316L Ver 1.0.3\")";
        return kBadInput;
    case WorkspaceRead::CountTooLarge:
        message = path + ": damaged workspace file (a count is larger than the file can hold)";
        return kBadInput;
    }
    message = path + ": cannot load the workspace";
    return kBadInput;
}

// show: the file's own fields, as stored.
int showWorkspace(const std::string& path)
{
    // The name is checked before the file is opened, so a wrong name never reaches the reader.
    if (!nx::files::hasWorkspaceExtension(path))
        return report(kBadInput, notWorkspaceName(path));
    nx::files::WorkspaceFile file;
    const auto result = nx::files::readWorkspaceFile(path, file);
    if (result.status != nx::files::WorkspaceRead::Read) {
        std::string message;
        const int code = refusal(path, result.status, message);
        return report(code, message);
    }
    if (!result.complete)
        std::fprintf(stderr, "nxcli: %s: the file ends early; fields past its end show their defaults\n",
                     path.c_str());
    std::fputs(nx::files::workspaceJson(file).c_str(), stdout);
    return kOk;
}

// resave: IN goes through Load WorkSpace into a set-up as a new view starts
// with it, and that set-up through Save WorkSpace into OUT; OUT is what the
// program makes of IN.
int resaveWorkspace(const std::string& in, const std::string& out)
{
    nx::workspace::NewViewSetUp setUp;
    // Load and save are given the same owners, so what SaveWorkspace writes is the set-up
    // LoadWorkspace has just filled.
    const nx::workspace::WorkspaceOwners owners = setUp.owners();

    nx::files::WorkspaceReadResult read;
    switch (nx::workspace::LoadWorkspace(owners, in, &read)) {
    case nx::workspace::LoadResult::Loaded:
        break;
    case nx::workspace::LoadResult::NotWorkspaceName:
        return report(kBadInput, notWorkspaceName(in));
    case nx::workspace::LoadResult::Refused: {
        std::string message;
        const int code = refusal(in, read.status, message);
        return report(code, message);
    }
    }
    if (!read.complete)
        std::fprintf(stderr, "nxcli: %s: the file ends early; fields past its end are written with their defaults\n",
                     in.c_str());
    std::string error;
    if (!nx::workspace::SaveWorkspace(owners, out, &error))
        return report(kFileError, nx::files::saveErrorMessage(error));
    return kOk;
}

} // namespace

int runWorkspace(const Options& options)
{
    // a[1] and a[2] are indexed unchecked, so checkWorkspaceCommand must have accepted the line
    // first. That guarantees show has one file and that anything else is resave with two.
    const auto& a = options.arguments;
    if (a[0] == "show")
        return showWorkspace(a[1]);
    return resaveWorkspace(a[1], a[2]);
}

} // namespace nx::cli
