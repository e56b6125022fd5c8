// Measurements and decoder settings between the workspace file and their
// owners. Today their owner is the WorkspaceSide record itself.
#include "nx/workspace/WorkspaceSide.h"

#include "nx/workspace/Workspace.h"

namespace nx::workspace {

std::vector<nx::files::WorkspaceMeasurement> WorkspaceSide::initialMeasurements()
{
    // fromMarkId, serial, channel, toMarkId, type (0 Interval, 3 Cycles)
    return {{0, 0, 0, 1, 0}, {0, 1, 0, 1, 3}};
}

void collectSide(const WorkspaceOwners& owners, nx::files::WorkspaceFile& file)
{
    const WorkspaceSide fresh;
    const WorkspaceSide& side = owners.side != nullptr ? *owners.side : fresh;
    file.measurements = side.measurements;
    file.i2c = side.i2c;
    file.spi = side.spi;
    file.uart = side.uart;
}

void applySide(const WorkspaceOwners& owners, const nx::files::WorkspaceFile& file)
{
    if (owners.side == nullptr)
        return;
    WorkspaceSide& side = *owners.side;
    side.measurements = file.measurements;
    side.i2c = file.i2c;
    side.spi = file.spi;
    side.uart = file.uart;
}

} // namespace nx::workspace
