#include "sample_stream.h"

#include <algorithm>
#include <numeric>

namespace nx::sim {

namespace {

constexpr std::uint64_t kMaxTable = 1u << 21; // 8 MiB: every rate's traffic pattern fits
constexpr std::uint64_t kTableAllowance = 1u << 16;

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
        if (++seg_ == wave_->starts.size()) {
            seg_ = 0;
            base_ += wave_->period;
        }
        segEnd_ = base_ + wave_->segmentEnd(seg_);
        if (t_ < segEnd_) {
            return;
        }
    }
    seek(t_);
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
        if (v != 0) {
            std::uint32_t* o = out + i;
            for (std::size_t j = 0; j < run; ++j) {
                o[j] |= v;
            }
        }
        i += run;
        t_ += static_cast<std::int64_t>(run) * period_;
    }
}

SamplePlan::SamplePlan(std::int64_t t0, std::int64_t period, ReadMasks masks, std::uint64_t samplesNeeded,
                       const SignalSet& set)
    : t0_(t0), period_(period), masks_(masks)
{
    const std::uint64_t limit = std::min(kMaxTable, std::max(kTableAllowance, 2 * samplesNeeded));
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        auto& src = sources_[i];
        src.wave = &set.parts[i];
        const std::int64_t p = src.wave->period;
        const auto n = static_cast<std::uint64_t>(p / std::gcd(p, period));
        if (n > limit) {
            continue;
        }
        // The sampled pattern repeats after n samples: sample k of the
        // table is the level at t0 + k * period.
        src.table.assign(n, i == 0 ? masks.ones : 0u);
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
            cursors_[i] = RunCursor(sources[i].wave, plan_->period(), plan_->masks().keep,
                                    plan_->timeOf(firstSample));
        }
    }
}

void SampleStream::fill(std::uint32_t* out, std::size_t count)
{
    const auto& sources = plan_->sources();
    std::size_t i = 0;
    if (!sources[0].table.empty() && !sources[1].table.empty()) {
        // The common case: clocks and traffic both from tables, in one pass.
        const auto& a = sources[0].table;
        const auto& b = sources[1].table;
        std::size_t pa = tablePos_[0], pb = tablePos_[1];
        for (std::size_t j = 0; j < count;) {
            const std::size_t m = std::min({count - j, a.size() - pa, b.size() - pb});
            const std::uint32_t* x = a.data() + pa;
            const std::uint32_t* y = b.data() + pb;
            std::uint32_t* o = out + j;
            for (std::size_t k = 0; k < m; ++k) {
                o[k] = x[k] | y[k];
            }
            j += m;
            pa = pa + m == a.size() ? 0 : pa + m;
            pb = pb + m == b.size() ? 0 : pb + m;
        }
        tablePos_[0] = pa;
        tablePos_[1] = pb;
        i = 2;
    } else if (sources[0].table.empty()) {
        std::fill(out, out + count, plan_->masks().ones);
    }
    for (; i < sources.size(); ++i) {
        const auto& table = sources[i].table;
        if (table.empty()) {
            cursors_[i].orInto(out, count);
            continue;
        }
        const std::size_t n = table.size();
        std::size_t pos = tablePos_[i];
        for (std::size_t j = 0; j < count;) {
            const std::size_t m = std::min(count - j, n - pos);
            const std::uint32_t* t = table.data() + pos;
            std::uint32_t* o = out + j;
            if (i == 0) {
                std::copy(t, t + m, o);
            } else {
                for (std::size_t k = 0; k < m; ++k) {
                    o[k] |= t[k];
                }
            }
            j += m;
            pos += m;
            if (pos == n) {
                pos = 0;
            }
        }
        tablePos_[i] = pos;
    }
    next_ += static_cast<std::int64_t>(count);
}

} // namespace nx::sim
