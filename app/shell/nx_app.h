#pragma once
// Start-up: options, the device scan and the choice of instrument.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nx::shell {

struct StartOptions {
    bool help = false;
    int demoInstruments = 0; // 0: the real driver; N: N simulated instruments
    std::string error;       // set when the command line could not be read
};

StartOptions parseStartOptions(const std::vector<std::string>& args);
const char* startUsage();

// Device indexes 0..31 that answer, in ascending order.
std::vector<std::uint16_t> scanDevices();

} // namespace nx::shell
