#pragma once
// Timing statistics of one channel over a range of samples: edges, the
// widths of high and low pulses, the periods from rising edge to rising
// edge, and a histogram of the pulse widths. Everything is counted in
// samples; StatsJson turns it into seconds.
//
// The range is FROM <= s < TO. An edge is a sample s whose level differs
// from the level of s - 1, both in the range (so an edge at FROM itself is
// not counted). Pulses and periods lie between counted edges: the pulse
// before the first edge and the one after the last are cut by the range
// and are not counted.
#include <cstdint>
#include <span>
#include <vector>

namespace nx::stats {

// Widths of one kind of pulse, in samples.
struct WidthSet {
    std::uint64_t count = 0;
    std::uint64_t min = 0; // 0 when count is 0
    std::uint64_t max = 0;
    std::uint64_t sum = 0;
    // The sum of the squared widths. The widths of a range lie side by side
    // in fewer than 2^32 samples, so this fits 64 bits.
    std::uint64_t sumSquares = 0;

    double mean() const;   // NaN when count is 0
    double stddev() const; // of all the widths (divided by count); NaN when count is 0
};

// Periods from one counted rising edge to the next, in samples.
struct PeriodSet {
    std::uint64_t count = 0;
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    std::uint64_t sum = 0; // from the first to the last counted rising edge

    double mean() const; // NaN when count is 0
};

// Pulse widths in equal bins from `first` on: bin k holds the widths
// first + k * binWidth .. first + (k + 1) * binWidth - 1. The bins span the
// narrowest to the widest pulse of either level; one bin a width when they
// are few. Empty (no bins) when no pulse was counted.
struct WidthHistogram {
    std::uint64_t first = 0;
    std::uint64_t binWidth = 1;
    std::vector<std::uint64_t> high; // high pulses per bin
    std::vector<std::uint64_t> low;  // low pulses per bin, as many bins
};

struct ChannelStats {
    int channel = 0;
    std::uint32_t from = 0; // the range taken, limited to the capture
    std::uint32_t to = 0;
    std::uint64_t edges = 0;
    std::uint64_t risingEdges = 0;
    WidthSet high;
    WidthSet low;
    PeriodSet period;
    WidthHistogram histogram;

    // Mean high width over mean period; NaN when either set is empty.
    double duty() const;
};

inline constexpr int kDefaultHistogramBins = 64;

// The statistics of bit `channel` (0..31) of `words` over from <= s < to.
// `to` beyond the end is taken as the end; from >= to (after that) and a
// channel outside 0..31 give an empty range (no edges). `bins` (1 or more)
// is the most bins the histogram gets.
ChannelStats channelStats(std::span<const std::uint32_t> words, int channel, std::uint32_t from, std::uint32_t to,
                          int bins = kDefaultHistogramBins);

} // namespace nx::stats
