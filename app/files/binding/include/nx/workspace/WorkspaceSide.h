#pragma once
// The parts of the workspace whose owners live elsewhere: the measurement
// list (kept beside the marks) and the settings of the I2C, SPI and UART
// decoders (kept by the document). Until those owners take them, they are
// kept here as file records, so that loading and saving carries them over
// unchanged.
//
// All of the coupling is in collectSide() and applySide(): connecting the
// owners means changing those two functions only.
#include <nx/files/WorkspaceFile.h>

#include <vector>

namespace nx::workspace {

struct WorkspaceOwners;

struct WorkspaceSide {
    // A new view's list: M1 to M2 Interval, and M1 to M2 Cycles of A0.
    std::vector<nx::files::WorkspaceMeasurement> measurements = initialMeasurements();
    nx::files::WorkspaceI2c i2c;
    nx::files::WorkspaceSpi spi;
    nx::files::WorkspaceUart uart;
    std::vector<nx::files::WorkspaceDecoder> decoders;

    static std::vector<nx::files::WorkspaceMeasurement> initialMeasurements();
};

// Fills the measurements and the three decoder blocks of `file`.
void collectSide(const WorkspaceOwners& owners, nx::files::WorkspaceFile& file);
// Replaces the measurement list (in file order) and every decoder setting.
void applySide(const WorkspaceOwners& owners, const nx::files::WorkspaceFile& file);

} // namespace nx::workspace
