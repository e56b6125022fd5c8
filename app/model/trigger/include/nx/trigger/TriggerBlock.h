#pragma once
// Named access to the words of a TrigParameterBlock.
//
// Three words hold two 16-bit fields, low half first: word 0 (clock channel,
// edge code), word 5 (range mode, duration enable) and word 8 (duration mode,
// equal enable). Word 1 holds the range enable in its low half and word 11
// the equal mode in its low half.
#include "QZNXHard.h"

#include <cstdint>

namespace nx::trigger {

enum BlockWord : int {
    kClockEdge = 0,
    kRangeEnable = 1,
    kRangeMax = 2,
    kRangeMin = 3,
    kRangeMask = 4,
    kRangeModeDurationEnable = 5,
    kDurationMax = 6,
    kDurationMin = 7,
    kDurationModeEqualEnable = 8,
    kEqualMask = 9,
    kEqualValue = 10,
    kEqualMode = 11,
};

// Edge codes of word 0's high half.
enum EdgeCode : std::uint16_t { kEdgeRise = 0, kEdgeFall = 1, kEdgeEither = 2, kEdgeNone = 3 };

inline std::uint16_t lowHalf(std::uint32_t word) { return static_cast<std::uint16_t>(word & 0xFFFFu); }
inline std::uint16_t highHalf(std::uint32_t word) { return static_cast<std::uint16_t>(word >> 16); }
inline void setLowHalf(std::uint32_t& word, std::uint16_t v) { word = (word & 0xFFFF0000u) | v; }
inline void setHighHalf(std::uint32_t& word, std::uint16_t v)
{
    word = (word & 0x0000FFFFu) | (static_cast<std::uint32_t>(v) << 16);
}

// A thin editor over one block; every setter touches only its own field.
class BlockEditor {
public:
    explicit BlockEditor(TrigParameterBlock& block) : b_(block) {}

    void setClockChannel(std::uint16_t ch) { setLowHalf(b_.w[kClockEdge], ch); }
    void setEdgeCode(std::uint16_t code) { setHighHalf(b_.w[kClockEdge], code); }
    void setRangeEnable(bool on) { setLowHalf(b_.w[kRangeEnable], on ? 1 : 0); }
    void setRangeMax(std::uint32_t v) { b_.w[kRangeMax] = v; }
    void setRangeMin(std::uint32_t v) { b_.w[kRangeMin] = v; }
    void setRangeMask(std::uint32_t v) { b_.w[kRangeMask] = v; }
    void setRangeMode(std::uint16_t mode) { setLowHalf(b_.w[kRangeModeDurationEnable], mode); }
    void setDurationEnable(bool on) { setHighHalf(b_.w[kRangeModeDurationEnable], on ? 1 : 0); }
    void setDurationMax(std::uint32_t v) { b_.w[kDurationMax] = v; }
    void setDurationMin(std::uint32_t v) { b_.w[kDurationMin] = v; }
    void setDurationMode(std::uint16_t mode) { setLowHalf(b_.w[kDurationModeEqualEnable], mode); }
    void setEqualEnable(bool on) { setHighHalf(b_.w[kDurationModeEqualEnable], on ? 1 : 0); }
    void setEqualMask(std::uint32_t v) { b_.w[kEqualMask] = v; }
    void setEqualValue(std::uint32_t v) { b_.w[kEqualValue] = v; }
    void setEqualMode(std::uint16_t mode) { setLowHalf(b_.w[kEqualMode], mode); }

private:
    TrigParameterBlock& b_;
};

// Readers of the same fields.
inline std::uint16_t clockChannel(const TrigParameterBlock& b) { return lowHalf(b.w[kClockEdge]); }
inline std::uint16_t edgeCode(const TrigParameterBlock& b) { return highHalf(b.w[kClockEdge]); }
inline bool rangeEnabled(const TrigParameterBlock& b) { return lowHalf(b.w[kRangeEnable]) != 0; }
inline std::uint16_t rangeMode(const TrigParameterBlock& b) { return lowHalf(b.w[kRangeModeDurationEnable]); }
inline bool durationEnabled(const TrigParameterBlock& b) { return highHalf(b.w[kRangeModeDurationEnable]) != 0; }
inline std::uint16_t durationMode(const TrigParameterBlock& b) { return lowHalf(b.w[kDurationModeEqualEnable]); }
inline bool equalEnabled(const TrigParameterBlock& b) { return highHalf(b.w[kDurationModeEqualEnable]) != 0; }
inline std::uint16_t equalMode(const TrigParameterBlock& b) { return lowHalf(b.w[kEqualMode]); }

} // namespace nx::trigger
