#pragma once
// The trigger logic: evaluates the two trigger blocks on consecutive sample
// words and reports the first sample at which the trigger fires.
#include "nx/sim/configuration.h"

#include <cstddef>
#include <cstdint>

namespace nx::sim {

class TriggerEvaluator {
public:
    explicit TriggerEvaluator(const Configuration& c);

    // False when both blocks are off: the capture does not wait.
    bool waits() const { return blockOn_[0] || blockOn_[1]; }
    // True when a duration condition takes part, so the range condition
    // must be followed from the first sample on.
    bool countsDuration() const;

    // Evaluates the samples first .. first + count - 1, whose words are
    // w[0] .. w[count - 1]; w[-1] and w[count] must be the words around
    // them. Returns the index of the first such sample at or after
    // `acceptFrom` at which the trigger fires, or -1.
    std::int64_t scan(const std::uint32_t* w, std::size_t count, std::int64_t first, std::int64_t acceptFrom);

    // Whether the range test of a block's mode holds for a value.
    static bool inRange(unsigned mode, std::uint32_t v, std::uint32_t min, std::uint32_t max);

private:
    bool holds(int b, std::uint32_t prev, std::uint32_t cur, std::uint32_t next);

    TriggerBlock blocks_[2];
    bool blockOn_[2];
    bool both_;
    std::uint32_t runLength_[2] = {0, 0}; // consecutive samples the range test has held
};

} // namespace nx::sim
