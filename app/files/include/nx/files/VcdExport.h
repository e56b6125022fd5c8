#pragma once
// A capture as a Value Change Dump: the 32 channels as one-bit wires named
// after the channel names, time stamps in the unit the sample period implies.
#include "nx/files/BufferedFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace nx::files {

struct VcdInput {
    double samplePeriod = 0.0;       // seconds; 1.0 for an external clock (one unit per sample)
    bool externalClock = false;      // time stamps count samples
    long long triggerSample = -1;    // noted in a comment when not negative
    const std::array<std::u16string, 32>* names = nullptr; // channel names, by channel
    std::span<const std::uint32_t> samples;
    int rateIndex = -1;              // named in a comment when not negative, so a reader finds the rate again
};

struct VcdTimescale {
    int multiplier = 1;     // 1, 10 or 100
    const char* unit = "s"; // "fs", "ps", "ns", "us", "ms" or "s"
    std::uint64_t step = 1; // time stamp units per sample
};

// The coarsest timescale in which one sample period is a whole number of units.
VcdTimescale vcdTimescale(double samplePeriod);

// A channel name as a VCD reference: UTF-8, with blanks and control
// characters made '_'; the channel's label when the name is empty.
std::string vcdWireName(std::u16string_view name, int channel);

void writeVcd(BufferedFile& out, const VcdInput& in);
bool writeVcdFile(const std::filesystem::path& path, const VcdInput& in, std::string* systemError = nullptr);

} // namespace nx::files
