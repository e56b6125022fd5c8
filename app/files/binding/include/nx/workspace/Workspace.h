#pragma once
// Saving and loading the analyzer's whole set-up as a workspace file. The
// set-up lives with several owners; WorkspaceOwners names them. The two
// operations run on the user-interface thread.
//
// After a successful load every caller queues the document's start-up
// sequence, so that the instrument receives the loaded settings, and tells
// the signal name pane and the view to repaint.
#include "nx/workspace/WorkspaceSide.h"

#include <nx/files/WorkspaceFile.h>
#include <nx/files/WorkspaceIO.h>

#include <filesystem>
#include <string>

class CNXDoc;
class CMeasure;
namespace nx::view {
struct ViewOptions;
}

namespace nx::workspace {

struct WorkspaceOwners {
    CNXDoc* doc = nullptr;               // settings, engine flags, buses, view block; required
    CMeasure* measure = nullptr;         // the marks
    nx::view::ViewOptions* view = nullptr; // background colour and the three show flags
    WorkspaceSide* side = nullptr;       // measurements and decoder settings
};
// An owner left null is saved as its default and left alone by a load.

// The current set-up as file records. Reads displayedBuses and the view
// block under the display-data lock.
nx::files::WorkspaceFile collectWorkspace(const WorkspaceOwners& owners);
// Puts file records into their owners, with the loading rules: thresholds
// limited to -6..6 V, a negative record id becomes 12345, an Analog record of
// two or more members keeps its stored height (at least 20), every other
// record has height 20, names go to the channel their order entry gives
// (entries outside 0..31 are skipped), requestedZoom = zoom, runState = 1.
// displayedBuses and the view block are replaced under the display-data lock.
void applyWorkspace(const WorkspaceOwners& owners, const nx::files::WorkspaceFile& file);

// Writes the current set-up to `path`. False, with the system's text for the
// error in *systemError (when given), when the file cannot be written; the
// previous file is then unchanged.
bool SaveWorkspace(const WorkspaceOwners& owners, const std::filesystem::path& path,
                   std::string* systemError = nullptr);

enum class LoadResult {
    Loaded,
    NotWorkspaceName, // the name does not end in ".wnx": "This is not a workspace file !"
    Refused,          // cannot be opened, another header, or a count the file cannot hold
};
// Reads `path` into the owners. Anything but Loaded changes nothing. A file
// that ends early loads as far as it goes; what it no longer holds keeps its
// current value, and a list it no longer holds becomes empty. When `read` is
// given it receives the reader's answer: why a file was refused, and whether
// it held every field.
LoadResult LoadWorkspace(const WorkspaceOwners& owners, const std::filesystem::path& path,
                         nx::files::WorkspaceReadResult* read = nullptr);

// The file name of the automatic and of the factory workspace.
inline constexpr char kDefaultWorkspaceName[] = "Default.wnx";
inline constexpr char kFactoryWorkspaceName[] = "Factory.wnx";

} // namespace nx::workspace
