/*
 * Decides sample by sample whether the configured trigger fires. Each enabled block tests range,
 * run duration, clock edge and masked equality, and skips the later tests after one fails. The
 * blocks are combined with AND when logicBoth is set and both blocks are enabled, otherwise with
 * OR. Run lengths persist across scan() calls, so buffers must be fed in order.
 */
#include "trigger_evaluator.h"

#include <limits>

namespace nx::sim {

TriggerEvaluator::TriggerEvaluator(const Configuration& c)
    : blocks_{c.blocks[0], c.blocks[1]}, blockOn_{c.enableA, c.enableB}, both_(c.logicBoth && c.enableA && c.enableB)
{
}

bool TriggerEvaluator::countsDuration() const
{
    return (blockOn_[0] && blocks_[0].durationEnabled) || (blockOn_[1] && blocks_[1].durationEnabled);
}

bool TriggerEvaluator::inRange(unsigned mode, std::uint32_t v, std::uint32_t min, std::uint32_t max)
{
    switch (mode & 3u) {
    case 0: return v == max;
    case 1: return v == min || v == max;
    case 2: return v < min || v > max;
    default: return v >= min && v <= max;
    }
}

bool TriggerEvaluator::holds(int b, std::uint32_t prev, std::uint32_t cur, std::uint32_t next)
{
    const TriggerBlock& t = blocks_[b];
    bool ok = true;
    if (t.rangeEnabled || t.durationEnabled) {
        const bool range = inRange(t.rangeMode, cur & t.rangeMask, t.rangeMin, t.rangeMax);
        auto& run = runLength_[b];
        // Saturates at the uint32 maximum instead of wrapping back to 0.
        run = range ? (run == std::numeric_limits<std::uint32_t>::max() ? run : run + 1) : 0;
        if (t.rangeEnabled) {
            ok = range;
        }
        if (t.durationEnabled) {
            ok = ok && inRange(t.durationMode, run, t.durationMin, t.durationMax);
        }
    }
    if (ok && t.edge != 3) {
        const bool was = (prev >> t.clockChannel) & 1u;
        const bool is = (cur >> t.clockChannel) & 1u;
        ok = t.edge == 0 ? (!was && is) : t.edge == 1 ? (was && !is) : (was != is);
    }
    if (ok && t.equalEnabled) {
        const std::uint32_t w = t.equalMode == 0 ? next : t.equalMode == 2 ? prev : cur;
        ok = (w & t.equalMask) == (t.equalValue & t.equalMask);
    }
    return ok;
}

std::int64_t TriggerEvaluator::scan(const std::uint32_t* w, std::size_t count, std::int64_t first,
                                    std::int64_t acceptFrom)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Each sample is judged with its neighbours, so w needs a readable word before index 0 and
        // after index count - 1.
        const bool a = blockOn_[0] && holds(0, w[i - 1], w[i], w[i + 1]);
        const bool b = blockOn_[1] && holds(1, w[i - 1], w[i], w[i + 1]);
        const bool fire = both_ ? (a && b) : (a || b);
        const std::int64_t n = first + static_cast<std::int64_t>(i);
        // Matches before acceptFrom still advance run lengths but are not reported; -1 means
        // nothing fired in this buffer.
        if (fire && n >= acceptFrom) {
            return n;
        }
    }
    return -1;
}

} // namespace nx::sim
