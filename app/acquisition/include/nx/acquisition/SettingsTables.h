#pragma once
// The three fixed lists the user chooses from: sample rates, sample depths
// and threshold presets. Labels are the texts the user sees. The device code
// of a rate is the device library's business (Set_Sample_Rate takes the index).
#include <array>
#include <cstdint>

struct RateEntry {
    const char* label;
    double period; // seconds per sample; 1.0 (one unit per sample) for the external clocks
};

struct DepthEntry {
    const char* label;
    std::uint32_t samples;
};

struct ThresholdPreset {
    const char* label;
    float volts; // single precision on purpose: applied widened to double
};

inline constexpr int kRateCount = 39;
inline constexpr int kInternalRateCount = 33; // indexes 0..32; 33..38 are external clocks
inline constexpr int kDepthCount = 10;
inline constexpr int kThresholdPresetCount = 13;
inline constexpr std::uint16_t kDefaultRateIndex = 17; // "2MS/s"

extern const std::array<RateEntry, kRateCount> rateList;
extern const std::array<DepthEntry, kDepthCount> depthList;
extern const std::array<ThresholdPreset, kThresholdPresetCount> thresholdPresets;

// Sample period of a rate index; 1.0 for an index outside the list.
double samplePeriod(unsigned rateIndex);
// True for the six external-clock entries (and anything past the list).
bool isExternalClock(unsigned rateIndex);
// The preset's voltage as it is applied: its single-precision value as a
// double (2.6 gives 2.5999999046325684). 0 for an index outside the list.
double presetVolts(unsigned presetIndex);
// Samples of a depth index; 0 for an index outside the list.
std::uint32_t depthSamples(unsigned depthIndex);
