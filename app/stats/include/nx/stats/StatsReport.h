#pragma once
// Timing statistics as figures in seconds (or in samples on an external
// clock, where the sample period is unknown), and as the JSON object that
// `nxcli stats` prints:
//   {"channel":"A3","from":0,"to":2048,"edges":12,
//    "high":{"count":6,"min":..,"max":..,"mean":..,"stddev":..},
//    "low":{...},"period":{"count":5,"min":..,"max":..,"mean":..},
//    "frequency":..,"duty":..,"unit":"seconds"}
// A figure of an empty set, a frequency without a period and a duty without
// a high pulse or a period are null.
#include "nx/stats/ChannelStats.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nx::stats {

struct Figures {
    std::uint64_t count = 0;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> mean;
    std::optional<double> stddev; // not given for periods
};

struct StatsReport {
    std::string channel; // the channel's label
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint64_t edges = 0;
    Figures high;
    Figures low;
    Figures period;
    std::optional<double> frequency; // 1 / mean period: Hz, or per sample
    std::optional<double> duty;      // mean high width / mean period
    bool inSamples = false;          // "unit": "samples" rather than "seconds"
};

// `samplePeriod` in seconds; 0 (or less) for an external clock, where the
// figures stay in samples.
StatsReport statsReport(const ChannelStats& stats, const std::string& channelLabel, double samplePeriod);

// The report as one line of JSON (no newline), keys in the order above.
std::string statsJson(const StatsReport& report);

} // namespace nx::stats
