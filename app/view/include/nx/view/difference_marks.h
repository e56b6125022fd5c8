#pragma once
// Where the shown capture differs from another one it was compared with:
// the frame draws a thin band under the rows of each differing channel and
// a translucent fill over the differing stretches, while the capture
// compared is the one shown.
#include <nx/acquisition/CaptureRecord.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace nx::view {

// Samples [first, end) of the capture compared.
struct SampleStretch {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

struct DifferenceMarks {
    // The samples of the capture compared (not kept alive by the marks).
    std::weak_ptr<const std::uint32_t[]> samples;
    std::uint32_t channels = 0; // bit n: channel n differs
    // Per channel, in order, apart from each other.
    std::array<std::vector<SampleStretch>, 32> stretches;

    // Whether the marks belong to `capture` (the one compared is shown).
    bool marks(const CaptureRecord& capture) const
    {
        return capture.samples != nullptr && !samples.owner_before(capture.samples) &&
               !capture.samples.owner_before(samples) && !samples.expired();
    }
};

} // namespace nx::view
