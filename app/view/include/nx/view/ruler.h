#pragma once
// The texts of the time ruler: one label every 100 pixels either side of the
// centre, and the centre label relative to the trigger sample.
#include "nx/view/geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nx::view {

struct RulerLabel {
    int x = 0;
    std::string text;
};

// Internal rates (index 0..32) give signed times, external clocks the bare
// number of samples. The centre label comes last.
std::vector<RulerLabel> rulerLabels(const Rect& ruler, std::int32_t rateIndex, double zoom,
                                    std::uint32_t centreSample, std::uint32_t triggerSample);

} // namespace nx::view
