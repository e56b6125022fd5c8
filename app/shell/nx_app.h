#pragma once
// Start-up: options, the device scan and the choice of instrument.
#include <nx/sim/signals.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nx::shell {

struct StartOptions {
    bool help = false;
    int demoInstruments = 0; // 0: the real driver; N: N simulated instruments
    nx::sim::Scene demoScene = nx::sim::Scene::Default; // the signals they carry
    std::string file;        // the file to open at start, when one is named
    std::string error;       // set when the command line could not be read
};

StartOptions parseStartOptions(const std::vector<std::string>& args);
const char* startUsage();

// Device indexes 0..31 that answer, in ascending order.
std::vector<std::uint16_t> scanDevices();

// The device index the program works with after a scan: the one instrument
// found, wherever it answered; the user's pick when several answered
// (`choose` returns nothing when the user cancels, and so does this); index 0
// when none answered, where the program waits for one to appear.
std::optional<std::uint16_t> selectDevice(const std::vector<std::uint16_t>& found,
                                          const std::function<std::optional<std::uint16_t>()>& choose);

} // namespace nx::shell
