#pragma once
// The set-up a new view starts with when it finds no workspace, held without
// a window: default settings and the default bus; marks, measurements,
// names, decoders and view state as a new view has them. Tools that load or
// save a workspace as the program does (the factory workspace, nxcli) use it
// as the owners of that set-up.
#include "nx/workspace/Workspace.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/measure/CMeasure.h>
#include <nx/view/frame.h>

namespace nx::workspace {

class NewViewSetUp {
public:
    NewViewSetUp();
    NewViewSetUp(const NewViewSetUp&) = delete;
    NewViewSetUp& operator=(const NewViewSetUp&) = delete;

    WorkspaceOwners owners() { return {&doc_, &measure_, &view_, &side_}; }

private:
    CNXDoc doc_;
    CMeasure measure_;
    nx::view::ViewOptions view_;
    WorkspaceSide side_;
};

} // namespace nx::workspace
