// Build-time tool: writes the factory workspace, the set-up a view starts
// with when it finds no automatic workspace, through the application's own
// workspace writer.
//     nx-make-factory-workspace OUTPUT.wnx
#include <nx/acquisition/CNXDoc.h>
#include <nx/files/DataExport.h>
#include <nx/measure/CMeasure.h>
#include <nx/view/frame.h>
#include <nx/workspace/Workspace.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wnx\n", argv[0]);
        return 2;
    }
    // The view's start without a workspace: default settings and the
    // default bus; marks, measurements, names, decoders and view state as a
    // new view has them.
    CNXDoc doc;
    doc.initialiseSettings(0);
    doc.addDefaultBus();
    CMeasure measure;
    nx::view::ViewOptions view;
    nx::workspace::WorkspaceSide side;
    const nx::workspace::WorkspaceOwners owners{&doc, &measure, &view, &side};

    std::string error;
    if (!nx::workspace::SaveWorkspace(owners, argv[1], &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], nx::files::saveErrorMessage(error).c_str());
        return 1;
    }
    return 0;
}
