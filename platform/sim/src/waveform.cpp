/*
 * Represents a periodic, piecewise-constant sample word: `starts` holds the sorted segment start
 * phases within one period and `values` the word of each segment. WaveformBuilder records
 * single-bit level changes folded into the period. build() sorts them and replays them into
 * segments, and valueAt() and sample() read those segments back at any time.
 */
#include "nx/sim/waveform.h"

#include <algorithm>

namespace nx::sim {

std::size_t Waveform::segmentAt(std::int64_t phase) const
{
    // upper_bound minus one picks the last start not above the phase, e.g. starts {0, 10, 30} and
    // phase 10 give segment 1; this needs starts[0] <= phase.
    auto it = std::upper_bound(starts.begin(), starts.end(), phase);
    return static_cast<std::size_t>(it - starts.begin()) - 1;
}

std::uint32_t Waveform::valueAt(std::int64_t ps) const
{
    // Folds any time, negative ones included, into [0, period).
    const std::int64_t phase = ps - floorDiv(ps, period) * period;
    return values[segmentAt(phase)];
}

void Waveform::sample(std::int64_t t0, std::int64_t step, std::uint32_t* out, std::size_t count) const
{
    std::int64_t base = floorDiv(t0, period) * period;
    std::size_t seg = segmentAt(t0 - base);
    std::int64_t end = base + segmentEnd(seg);
    std::int64_t t = t0;
    for (std::size_t i = 0; i < count; ++i, t += step) {
        // Advances segment by segment instead of searching again, and wraps into the next period
        // after the last segment.
        while (t >= end) {
            if (++seg == starts.size()) {
                seg = 0;
                base += period;
            }
            end = base + segmentEnd(seg);
        }
        out[i] = values[seg];
    }
}

void WaveformBuilder::set(int bit, std::int64_t t, bool level)
{
    // Wraps the time into the period, so edges past its end land at its start.
    t -= floorDiv(t, period_) * period_;
    // The running count is kept as a tie-break, so changes at one time apply in the order they
    // were set.
    changes_.push_back({t, static_cast<std::uint32_t>(changes_.size()), bit, level});
}

void WaveformBuilder::square(int bit, std::int64_t periodPs, std::int64_t phase)
{
    for (std::int64_t t = 0; t < period_; t += periodPs) {
        set(bit, t + phase, true);
        set(bit, t + phase + periodPs / 2, false);
    }
}

void WaveformBuilder::pulse(int bit, std::int64_t t, std::int64_t width)
{
    set(bit, t, true);
    set(bit, t + width, false);
}

Waveform WaveformBuilder::build() const
{
    auto changes = changes_;
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return a.t != b.t ? a.t < b.t : a.order < b.order;
    });
    auto apply = [](std::uint32_t v, const Change& c) {
        const std::uint32_t bit = 1u << c.bit;
        return c.level ? (v | bit) : (v & ~bit);
    };
    // The level at the start of the period is the level the period ends with.
    std::uint32_t level = 0;
    for (const auto& c : changes) {
        level = apply(level, c);
    }
    Waveform w;
    w.period = period_;
    w.starts.push_back(0);
    w.values.push_back(level);
    for (std::size_t i = 0; i < changes.size();) {
        const std::int64_t t = changes[i].t;
        for (; i < changes.size() && changes[i].t == t; ++i) {
            level = apply(level, changes[i]);
        }
        // A group of changes that leaves the word as it was adds no segment.
        if (level == w.values.back()) {
            continue;
        }
        // A group at time 0 replaces the initial segment's value instead of adding an empty
        // segment.
        if (t == w.starts.back()) {
            w.values.back() = level;
            if (w.values.size() > 1 && w.values[w.values.size() - 2] == level) {
                w.starts.pop_back();
                w.values.pop_back();
            }
        } else {
            w.starts.push_back(t);
            w.values.push_back(level);
        }
    }
    return w;
}

} // namespace nx::sim
