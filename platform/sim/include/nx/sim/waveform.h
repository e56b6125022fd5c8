#pragma once
// A periodic, piecewise-constant pattern of levels on some channel bits,
// and the builder that merges per-channel level changes into one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nx::sim {

inline std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct Waveform {
    std::int64_t period = 1;             // picoseconds
    std::vector<std::int64_t> starts;    // segment starts in [0, period), ascending, first 0
    std::vector<std::uint32_t> values;   // bits high during each segment

    // Segment holding the phase (0 <= phase < period).
    std::size_t segmentAt(std::int64_t phase) const;
    std::int64_t segmentEnd(std::size_t s) const
    {
        return s + 1 < starts.size() ? starts[s + 1] : period;
    }
    std::uint32_t valueAt(std::int64_t ps) const;
    // The levels at t0, t0 + step, ... into out[0 .. count).
    void sample(std::int64_t t0, std::int64_t step, std::uint32_t* out, std::size_t count) const;
};

class WaveformBuilder {
public:
    explicit WaveformBuilder(std::int64_t period) : period_(period) {}

    // Channel `bit` has `level` from time t on (t is taken modulo the period).
    void set(int bit, std::int64_t t, bool level);
    // A square wave: high for the first half of each period from `phase`.
    void square(int bit, std::int64_t periodPs, std::int64_t phase = 0);
    // A pulse: high during [t, t + width).
    void pulse(int bit, std::int64_t t, std::int64_t width);
    void constant(int bit, bool level) { set(bit, 0, level); }

    std::int64_t period() const { return period_; }
    Waveform build() const;

private:
    struct Change {
        std::int64_t t;
        std::uint32_t order;
        int bit;
        bool level;
    };
    std::int64_t period_;
    std::vector<Change> changes_;
};

} // namespace nx::sim
