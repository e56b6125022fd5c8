#pragma once
// Samples of the input signals at t0 + n * period, read through the
// thresholds, produced in order and fast: a waveform whose sampled pattern
// repeats after few samples is read from a table built once per capture;
// the others are filled run by run, one run per level segment.
#include "nx/sim/signals.h"
#include "signal_set.h"

#include <array>
#include <memory>
#include <vector>

namespace nx::sim {

class SamplePlan {
public:
    // `samplesNeeded` is about how many samples the capture will read; no
    // table is built that is much longer than that.
    SamplePlan(std::int64_t t0, std::int64_t period, ReadMasks masks, std::uint64_t samplesNeeded,
               const SignalSet& set = signalSet());

    std::int64_t t0() const { return t0_; }
    std::int64_t period() const { return period_; }
    std::int64_t timeOf(std::int64_t sample) const { return t0_ + sample * period_; }
    const ReadMasks& masks() const { return masks_; }

    struct Source {
        const Waveform* wave = nullptr;
        std::vector<std::uint32_t> table; // empty: filled run by run
    };
    const std::array<Source, 3>& sources() const { return sources_; }

private:
    std::int64_t t0_;
    std::int64_t period_;
    ReadMasks masks_;
    std::array<Source, 3> sources_;
};

// Walks one waveform's segments at the sample times and ORs each run's
// value into the output.
class RunCursor {
public:
    RunCursor() = default;
    RunCursor(const Waveform* wave, std::int64_t period, std::uint32_t keep, std::int64_t firstTime);
    void orInto(std::uint32_t* out, std::size_t count);
    // The value of the samples from the next one on, and in `run` how many
    // of them (at most `max`, at least 1) keep it. Does not move on.
    std::uint32_t current(std::size_t max, std::size_t& run);
    // Moves on by `count` samples, no further than current() allowed.
    void skip(std::size_t count) { t_ += static_cast<std::int64_t>(count) * period_; }

private:
    void seek(std::int64_t t);
    void next();

    const Waveform* wave_ = nullptr;
    std::int64_t period_ = 1;
    std::uint32_t keep_ = 0;
    std::int64_t t_ = 0;       // time of the next sample
    std::size_t seg_ = 0;
    std::int64_t base_ = 0;    // start of the waveform period holding the segment
    std::int64_t segEnd_ = 0;  // absolute end of the segment
};

class SampleStream {
public:
    SampleStream(std::shared_ptr<const SamplePlan> plan, std::int64_t firstSample);
    // The next `count` samples.
    void fill(std::uint32_t* out, std::size_t count);
    std::int64_t position() const { return next_; }

private:
    std::shared_ptr<const SamplePlan> plan_;
    std::int64_t next_;
    std::array<std::size_t, 3> tablePos_{};
    std::array<RunCursor, 3> cursors_;
};

} // namespace nx::sim
