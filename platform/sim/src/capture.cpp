/*
 * Runs one acquisition over a scene's signals. The constructor fixes the first sample time and,
 * when the evaluator does not wait, the trigger index. advance() feeds sampled words to the
 * evaluator in chunks until it reports a hit, never going past the samples that simulated time has
 * reached. state() and data() both read that trigger index, and the plan built on first use is
 * shared by the search and by the returned stream.
 */
#include "capture.h"

#include <algorithm>

namespace nx::sim {

namespace {

constexpr std::size_t kSearchChunk = 4096;

// Time of the first sample: the arm itself on the internal clock, else the
// first chosen edge of the external clock at or after the arm.
std::int64_t firstSampleTime(const Configuration& c, std::int64_t armPs)
{
    if (c.clock == SampleClock::Internal) {
        return armPs;
    }
    const std::int64_t clockPeriod = c.clock == SampleClock::ExternalA ? kClockAPeriodPs : kClockBPeriodPs;
    const std::int64_t offset = c.edges == ClockEdges::Falling ? clockPeriod / 2 : 0;
    const std::int64_t step = c.periodPs;
    // Rounds the arm time up to the next offset + k * periodPs: with periodPs 1000, offset 500 and
    // arm 1200 this gives 1500.
    return -floorDiv(-(armPs - offset), step) * step + offset;
}

} // namespace

Capture::Capture(const Configuration& config, std::int64_t armPs, Scene scene)
    : config_(config), scene_(scene), t0_(firstSampleTime(config, armPs)), evaluator_(config)
{
    if (!evaluator_.waits()) {
        trigger_ = config_.preTrigger;
        return;
    }
    // Without duration counting, the search starts at preTrigger, the first index that has
    // preTrigger samples before it.
    next_ = evaluator_.countsDuration() ? 0 : config_.preTrigger;
}

std::shared_ptr<const SamplePlan> Capture::plan()
{
    if (!plan_) {
        plan_ = std::make_shared<const SamplePlan>(t0_, config_.periodPs,
                                                   readMasks(config_.thresholdA, config_.thresholdB),
                                                   std::uint64_t(config_.depth) + config_.preTrigger,
                                                   signalSet(scene_));
    }
    return plan_;
}

std::int64_t Capture::samplesTaken(std::int64_t nowPs) const
{
    // Samples fall at t0, t0 + period and so on: with t0 1000, period 100 and now 1250 this gives
    // 3 samples, at 1000, 1100 and 1200.
    return nowPs < t0_ ? 0 : (nowPs - t0_) / config_.periodPs + 1;
}

void Capture::advance(std::int64_t nowPs, std::uint64_t budget)
{
    if (trigger_) {
        return;
    }
    const std::int64_t limit = std::min(samplesTaken(nowPs), next_ + static_cast<std::int64_t>(budget));
    if (next_ >= limit) {
        return;
    }
    if (!search_) {
        // Starting at next_ - 1 makes the first fill return the sample before next_ and then next_
        // itself.
        search_.emplace(plan(), next_ - 1);
        std::uint32_t w[2];
        search_->fill(w, 2);
        prev_ = w[0];
        cur_ = w[1];
        buffer_.resize(kSearchChunk + 2);
    }
    while (next_ < limit) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kSearchChunk, limit - next_));
        buffer_[0] = prev_;
        buffer_[1] = cur_;
        search_->fill(buffer_.data() + 2, count);
        // Passing buffer_ + 1 puts the sample before next_ just in front of the window, so a
        // change across chunks is seen.
        const std::int64_t hit = evaluator_.scan(buffer_.data() + 1, count, next_, config_.preTrigger);
        if (hit >= 0) {
            trigger_ = hit;
            search_.reset();
            buffer_ = {};
            return;
        }
        prev_ = buffer_[count];
        cur_ = buffer_[count + 1];
        next_ += static_cast<std::int64_t>(count);
    }
}

std::uint32_t Capture::state(std::int64_t nowPs) const
{
    if (!trigger_ || nowPs < t0_ + *trigger_ * config_.periodPs) {
        return 0;
    }
    // With trigger 100, preTrigger 20 and depth 1000, the capture is done once sample 1080 is due.
    const std::int64_t end = *trigger_ - config_.preTrigger + config_.depth;
    return nowPs >= t0_ + end * config_.periodPs ? 2 : 1;
}

SampleStream Capture::data()
{
    // Without a trigger, the stream starts at sample 0.
    return SampleStream(plan(), trigger_.value_or(config_.preTrigger) - config_.preTrigger);
}

} // namespace nx::sim
