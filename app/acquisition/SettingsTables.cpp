/*
 * Holds the fixed tables of sample rates, capture depths and threshold presets, and the lookups by
 * index. Out-of-range indices give a fixed fallback value instead of reading past a table.
 */
#include "nx/acquisition/SettingsTables.h"

// The period field is what samplePeriod returns for a rate index. Entries from kInternalRateCount
// on count as external clocks in isExternalClock.
const std::array<RateEntry, kRateCount> rateList = {{
    {"400MS/s", 2.5e-9},    {"320MS/s", 3.125e-9},   {"200MS/s", 5e-9},     {"160MS/s", 6e-9},
    {"100MS/s", 1e-8},      {"80MS/s", 1.25e-8},     {"50MS/s", 2e-8},      {"40MS/s", 2.5e-8},
    {"25MS/s", 4e-8},       {"20MS/s", 5e-8},        {"12.5MS/s", 8e-8},    {"10MS/s", 1e-7},
    {"6.25MS/s", 1.6e-7},   {"5MS/s", 2e-7},         {"4MS/s", 2.5e-7},     {"3.125MS/s", 3.2e-7},
    {"2.5MS/s", 4e-7},      {"2MS/s", 5e-7},         {"1.5625MS/s", 6.24e-7}, {"1.25MS/s", 8e-7},
    {"1MS/s", 1e-6},        {"781.25KS/s", 1.28e-6}, {"625KS/s", 1.6e-6},   {"500KS/s", 2e-6},
    {"250KS/s", 4e-6},      {"125KS/s", 8e-6},       {"62.5KS/s", 1.6e-5},  {"31.25KS/s", 3.2e-5},
    {"16KS/s", 6.25e-5},    {"8KS/s", 1.25e-4},      {"4KS/s", 2.5e-4},     {"2KS/s", 5e-4},
    {"1KS/s", 1e-3},        {"CLKA Rise", 1.0},      {"CLKB Rise", 1.0},    {"CLKA Fall", 1.0},
    {"CLKB Fall", 1.0},     {"CLKA R or F", 1.0},    {"CLKB R or F", 1.0},
}};

// Indexed by depthIndex, with samples as the depth. setDepth rejects any index at or past the end,
// and reset takes entry 0.
const std::array<DepthEntry, kDepthCount> depthList = {{
    {"2K", 2048},
    {"10K", 10240},
    {"20K", 20480},
    {"100K", 102400},
    {"200K", 204800},
    {"1M", 1048576},
    {"2M", 2097152},
    {"10M", 10485760},
    {"20M", 20971520},
    {"64M", 67108352},
}};

const std::array<ThresholdPreset, kThresholdPresetCount> thresholdPresets = {{
    {"CMOS(2.50V)", 2.5f},
    {"TTL(2.60V)", 2.6f},
    {"LVCOMS(1.65V)", 1.65f},
    {"LVTTL(1.75V)", 1.75f},
    {"1.5V I/O(0.98V)", 0.98f},
    {"1.8V I/O(1.17V)", 1.17f},
    {"2.5V I/O(1.70V)", 1.7f},
    {"3.3V PCI(1.65V)", 1.65f},
    {"5V PCI(2.00V)", 2.0f},
    {"RS232(-1.00V)", -1.0f},
    {"EIA(0.0V)", 0.0f},
    {"ECL(-1.3V)", -1.3f},
    {"PECL(+3.7V)", 3.7f},
}};

// An out-of-range index gives 1.0.
double samplePeriod(unsigned rateIndex)
{
    return rateIndex < rateList.size() ? rateList[rateIndex].period : 1.0;
}

bool isExternalClock(unsigned rateIndex)
{
    return rateIndex >= static_cast<unsigned>(kInternalRateCount);
}

double presetVolts(unsigned presetIndex)
{
    return presetIndex < thresholdPresets.size() ? static_cast<double>(thresholdPresets[presetIndex].volts)
                                                 : 0.0;
}

// An out-of-range index gives 0 samples.
std::uint32_t depthSamples(unsigned depthIndex)
{
    return depthIndex < depthList.size() ? depthList[depthIndex].samples : 0;
}
