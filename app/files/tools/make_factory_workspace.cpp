// Build-time tool: writes the factory workspace, the set-up a view starts
// with when it finds no automatic workspace, through the application's own
// workspace writer.
//     nx-make-factory-workspace OUTPUT.wnx
#include <nx/files/DataExport.h>
#include <nx/workspace/NewViewSetUp.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wnx\n", argv[0]);
        return 2;
    }
    nx::workspace::NewViewSetUp setUp;
    std::string error;
    if (!nx::workspace::SaveWorkspace(setUp.owners(), argv[1], &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], nx::files::saveErrorMessage(error).c_str());
        return 1;
    }
    return 0;
}
