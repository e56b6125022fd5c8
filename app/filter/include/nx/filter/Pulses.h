#pragma once
// Pulses of one channel: the runs of one level between two edges. A run
// cut by either end of the capture is no pulse (its width is unknown).
#include "nx/filter/Query.h"

#include <nx/decode/frame.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace nx::filter {

struct Pulse {
    std::uint32_t start = 0; // first sample of the level
    std::uint32_t end = 0;   // last sample of the level
    bool operator==(const Pulse&) const = default;
};

// Millions of pulses on a busy channel: kept on large pages, as frames are.
using Pulses = std::vector<Pulse, nx::decode::FrameAllocator<Pulse>>;

// The pulses of `high` (else low) level on `channel` whose width, in
// seconds (samples × samplePeriod), compares with `seconds` by `op` (Lt, Le,
// Gt, Ge), in time order. A set `stop` ends the walk early.
Pulses findPulses(std::span<const std::uint32_t> samples, int channel, bool high, Op op,
                              double seconds, double samplePeriod, const std::atomic<bool>* stop = nullptr);

// Whether a width of `samples` samples compares with `seconds` by `op`.
bool widthHolds(std::uint32_t samples, Op op, double seconds, double samplePeriod);
// Whether a span of `samples` samples compares by `op` with `seconds` (In:
// lies within seconds..seconds2). A span within a billionth of the limit
// counts as equal to it, so a time typed in decimal meets the samples it
// names.
bool samplesHold(double samples, Op op, double seconds, double seconds2, double samplePeriod);

} // namespace nx::filter
