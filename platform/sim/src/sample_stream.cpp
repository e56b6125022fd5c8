/*
 * Produces the thresholded input samples at t0 + n * period for a capture. SamplePlan checks each
 * waveform to see whether its sampled pattern is short enough to keep as a table, and builds those
 * tables once with RunCursor. Each SampleStream shares a plan and keeps its own table positions.
 * It also keeps RunCursors for the waveforms left without a table. fill() continues where the
 * previous call stopped and advances position() by its count, so the calls must follow each other
 * in order.
 */
#include "sample_stream.h"

#include <algorithm>
#include <numeric>

namespace nx::sim {

namespace {

constexpr std::uint64_t kMaxTable = 1u << 21; // 8 MiB: every rate's traffic pattern fits
// The table limit never drops below this, so a short capture still tabulates moderately short
// patterns.
constexpr std::uint64_t kTableAllowance = 1u << 16;

// Remainder in [0, n) even for negative a: a = -3 and n = 5 give (-3 + 5) % 5 = 2, where plain %
// gives -3. n must be nonzero and fit in int64.
std::size_t floorMod(std::int64_t a, std::uint64_t n)
{
    const auto m = static_cast<std::int64_t>(n);
    return static_cast<std::size_t>(((a % m) + m) % m);
}

} // namespace

RunCursor::RunCursor(const Waveform* wave, std::int64_t period, std::uint32_t keep, std::int64_t firstTime)
    : wave_(wave), period_(period), keep_(keep)
{
    seek(firstTime);
}

// Locates the segment holding t from scratch. base_ is the start of the waveform period containing
// t, the segment is found by t's offset within it, and segEnd_ is made absolute again.
void RunCursor::seek(std::int64_t t)
{
    t_ = t;
    base_ = floorDiv(t, wave_->period) * wave_->period;
    seg_ = wave_->segmentAt(t - base_);
    segEnd_ = base_ + wave_->segmentEnd(seg_);
}

void RunCursor::next()
{
    // Short steps while the segments are long against the sample period;
    // a search when many segments pass between two samples.
    for (int i = 0; i < 4; ++i) {
        // Past the last segment, wrap to segment 0 of the following waveform period.
        if (++seg_ == wave_->starts.size()) {
            seg_ = 0;
            base_ += wave_->period;
        }
        segEnd_ = base_ + wave_->segmentEnd(seg_);
        if (t_ < segEnd_) {
            return;
        }
    }
    // Four steps did not reach t_, so many segments lie between two samples; look the segment up
    // directly.
    seek(t_);
}

std::uint32_t RunCursor::current(std::size_t max, std::size_t& run)
{
    if (t_ >= segEnd_) {
        next();
    }
    // Ceiling division gives the number of sample times t_, t_ + period, ... before segEnd_. With
    // segEnd_ - t_ = 10 and period 4 it is 3: t_, t_ + 4 and t_ + 8.
    const std::int64_t inSegment = (segEnd_ - t_ + period_ - 1) / period_;
    run = static_cast<std::size_t>(std::min<std::int64_t>(inSegment, static_cast<std::int64_t>(max)));
    return wave_->values[seg_] & keep_;
}

void RunCursor::orInto(std::uint32_t* out, std::size_t count)
{
    std::size_t i = 0;
    while (i < count) {
        if (t_ >= segEnd_) {
            next();
        }
        const std::uint32_t v = wave_->values[seg_] & keep_;
        const std::int64_t inSegment = (segEnd_ - t_ + period_ - 1) / period_;
        const std::size_t run = static_cast<std::size_t>(std::min<std::int64_t>(
            inSegment, static_cast<std::int64_t>(count - i)));
        // ORing zero changes nothing, so runs with no kept bits are not written.
        if (v != 0) {
            std::uint32_t* o = out + i;
            for (std::size_t j = 0; j < run; ++j) {
                o[j] |= v;
            }
        }
        i += run;
        // Moves to the first sample after the run, which is at or past segEnd_ unless count cut
        // the run short.
        t_ += static_cast<std::int64_t>(run) * period_;
    }
}

SamplePlan::SamplePlan(std::int64_t t0, std::int64_t period, ReadMasks masks, std::uint64_t samplesNeeded,
                       const SignalSet& set)
    : t0_(t0), period_(period), masks_(masks)
{
    // Tables may be up to twice the expected sample count, but never shorter than kTableAllowance
    // nor longer than kMaxTable. 1000 samples give 65536; ten million give 2097152.
    const std::uint64_t limit = std::min(kMaxTable, std::max(kTableAllowance, 2 * samplesNeeded));
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        auto& src = sources_[i];
        src.wave = &set.parts[i];
        const std::int64_t p = src.wave->period;
        // Sample times come back to the same phase of the waveform period after p / gcd(p, period)
        // samples. A 256 us waveform sampled every 10 ns repeats after 25600.
        const auto n = static_cast<std::uint64_t>(p / std::gcd(p, period));
        // Longer patterns keep an empty table, and each stream run-fills them.
        if (n > limit) {
            continue;
        }
        // The sampled pattern repeats after n samples: sample k of the
        // table is the level at t0 + k * period.
        src.table.assign(n, i == 0 ? masks.ones : 0u);
        // The table is filled from t0, so index k holds every sample whose number is k modulo n.
        // Source 0's entries already carry masks.ones.
        RunCursor c(src.wave, period, masks.keep, t0);
        c.orInto(src.table.data(), n);
    }
}

SampleStream::SampleStream(std::shared_ptr<const SamplePlan> plan, std::int64_t firstSample)
    : plan_(std::move(plan)), next_(firstSample)
{
    const auto& sources = plan_->sources();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i].table.empty()) {
            tablePos_[i] = floorMod(firstSample, sources[i].table.size());
        } else {
            // Waveforms without a table get a cursor placed at the first sample's time.
            cursors_[i] = RunCursor(sources[i].wave, plan_->period(), plan_->masks().keep,
                                    plan_->timeOf(firstSample));
        }
    }
}

void SampleStream::fill(std::uint32_t* out, std::size_t count)
{
    // One pass: over each span in which every run-filled waveform keeps its
    // level, the tables' samples ORed with those levels.
    const auto& sources = plan_->sources();
    // masks.ones is ORed in exactly once: through source 0's table when it has one, otherwise
    // here.
    const std::uint32_t base = sources[0].table.empty() ? plan_->masks().ones : 0u;
    std::size_t runs[3];
    std::size_t runCount = 0;
    const std::uint32_t* tables[3];
    std::size_t tableSize[3];
    std::size_t tableSource[3];
    std::size_t tableCount = 0;
    // Splits the three sources into run-filled ones, read by cursor, and tabled ones, read by
    // position.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].table.empty()) {
            runs[runCount++] = i;
        } else {
            tables[tableCount] = sources[i].table.data();
            tableSize[tableCount] = sources[i].table.size();
            tableSource[tableCount++] = i;
        }
    }
    std::size_t pos[3];
    for (std::size_t k = 0; k < tableCount; ++k) {
        pos[k] = tablePos_[tableSource[k]];
    }
    for (std::size_t j = 0; j < count;) {
        // span shrinks to the shortest remaining run among the cursors, so v stays constant across
        // it. With no run-filled sources it covers the whole remainder.
        std::size_t span = count - j;
        std::uint32_t v = base;
        for (std::size_t r = 0; r < runCount; ++r) {
            std::size_t run = 0;
            v |= cursors_[runs[r]].current(span, run);
            span = std::min(span, run);
        }
        for (std::size_t r = 0; r < runCount; ++r) {
            cursors_[runs[r]].skip(span);
        }
        const std::size_t end = j + span;
        while (j < end) {
            // Up to the end of the span or of the first table to wrap.
            std::size_t m = end - j;
            for (std::size_t k = 0; k < tableCount; ++k) {
                m = std::min(m, tableSize[k] - pos[k]);
            }
            std::uint32_t* o = out + j;
            // The loops are specialized by the number of tables; default covers three, the most
            // there can be.
            switch (tableCount) {
            case 0:
                std::fill(o, o + m, v);
                break;
            case 1: {
                const std::uint32_t* a = tables[0] + pos[0];
                for (std::size_t k = 0; k < m; ++k) {
                    o[k] = a[k] | v;
                }
                break;
            }
            case 2: {
                const std::uint32_t* a = tables[0] + pos[0];
                const std::uint32_t* b = tables[1] + pos[1];
                for (std::size_t k = 0; k < m; ++k) {
                    o[k] = a[k] | b[k] | v;
                }
                break;
            }
            default: {
                const std::uint32_t* a = tables[0] + pos[0];
                const std::uint32_t* b = tables[1] + pos[1];
                const std::uint32_t* c = tables[2] + pos[2];
                for (std::size_t k = 0; k < m; ++k) {
                    o[k] = a[k] | b[k] | c[k] | v;
                }
                break;
            }
            }
            // A position wraps to 0 exactly at its table's end, because m never passes the nearest
            // table end.
            for (std::size_t k = 0; k < tableCount; ++k) {
                pos[k] += m;
                if (pos[k] == tableSize[k]) {
                    pos[k] = 0;
                }
            }
            j += m;
        }
    }
    // Positions and cursors persist, so the next fill continues from sample next_.
    for (std::size_t k = 0; k < tableCount; ++k) {
        tablePos_[tableSource[k]] = pos[k];
    }
    next_ += static_cast<std::int64_t>(count);
}

} // namespace nx::sim
