#pragma once
// Time-domain waveforms of 16-bit samples on the 256-level scale.
#include "scope_common.h"

#include <cstdint>

namespace nx::draw {

enum class Join { Lines, Dots, Steps };

struct WaveArgs {
    Box box;
    ColorRef colour;
    const std::int16_t* samples;
    std::uint32_t count;
    std::uint32_t centre;
    double step;    // pixels from one sample to the next
    double xOffset; // added to the centre x
    double scale;   // sample units per level
    std::int32_t level;
    bool roll;      // last sample at the right edge, walking left only
    int penWidth;
};

// Whether the arguments can be drawn.
bool validWave(const WaveArgs& a);

// Draws the samples between the anchor sample and the edges of the box,
// limited to the box.
void drawWave(Surface& s, const WaveArgs& a, Join join);

// The pen width limited to 1 ... 8.
inline int penWidthOf(std::int32_t w) { return int(std::clamp<std::int32_t>(w, 1, 8)); }

} // namespace nx::draw
