#pragma once
// How settings become register values.
#include <cstdint>

namespace nx::devlib {

// Device code of a rate-list position; positions above 38 pass through as
// their low 8 bits.
std::uint8_t rateCode(std::uint16_t rateIndex);

// 12-bit threshold code of a voltage: higher voltage, lower code.
std::uint16_t thresholdCode(double volts);

// Pre-trigger length in samples: depth × 0.01, then × percent, truncated;
// the low 32 bits.
std::uint32_t preTriggerLength(std::int32_t depth, std::uint16_t percent);

// Spreads the low bits of `compact` over the set bits of `mask`, lowest first.
std::uint32_t depositBits(std::uint32_t compact, std::uint32_t mask);

} // namespace nx::devlib
