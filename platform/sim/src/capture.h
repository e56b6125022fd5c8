#pragma once
// One armed capture: the sample stream from the arm on, the trigger search
// that follows the clock, and the capture state the status block reports.
#include "nx/sim/configuration.h"
#include "sample_stream.h"
#include "trigger_evaluator.h"

#include <memory>
#include <optional>
#include <vector>

namespace nx::sim {

class Capture {
public:
    Capture(const Configuration& config, std::int64_t armPs, Scene scene = Scene::Default);

    // Moves the trigger search on to the samples taken by `nowPs`, looking
    // at no more than `budget` samples in this call.
    void advance(std::int64_t nowPs, std::uint64_t budget);
    // 0 waiting for the trigger, 1 filling after it, 2 complete.
    std::uint32_t state(std::int64_t nowPs) const;

    bool triggered() const { return trigger_.has_value(); }
    std::int64_t triggerSample() const { return trigger_.value_or(-1); }
    std::int64_t searchedTo() const { return next_; }
    std::int64_t firstSamplePs() const { return t0_; }
    std::int64_t periodPs() const { return config_.periodPs; }
    const Configuration& config() const { return config_; }

    // The captured samples, from trigger - pre-trigger on (only once triggered).
    SampleStream data();

private:
    std::shared_ptr<const SamplePlan> plan();
    std::int64_t samplesTaken(std::int64_t nowPs) const;

    Configuration config_;
    Scene scene_;
    std::int64_t t0_;
    TriggerEvaluator evaluator_;
    std::shared_ptr<const SamplePlan> plan_;
    std::optional<std::int64_t> trigger_;
    // Search state: samples before next_ are evaluated; prev_ and cur_ are
    // the words of samples next_ - 1 and next_.
    std::int64_t next_ = 0;
    std::optional<SampleStream> search_;
    std::uint32_t prev_ = 0;
    std::uint32_t cur_ = 0;
    std::vector<std::uint32_t> buffer_;
};

} // namespace nx::sim
