#pragma once
// The instrument's reading of an 84-byte configuration image: sample clock,
// depth, pre-trigger length, thresholds, the two trigger blocks and the
// control flags.
#include <array>
#include <cstddef>
#include <cstdint>

namespace nx::sim {

inline constexpr std::size_t kImageBytes = 84;
using Image = std::array<std::uint8_t, kImageBytes>;

// Largest capture the sample memory holds.
inline constexpr std::uint32_t kMaxDepth = 64u * 1024u * 1024u;

enum class SampleClock { Internal, ExternalA, ExternalB };
enum class ClockEdges { Rising, Falling, Both };

// One trigger condition as the instrument reads it. Codes are the 2-bit
// values of the image: edge 0 rise, 1 fall, 2 either, 3 none; range and
// duration modes 0 equal to max, 1 min or max, 2 outside, 3 inside;
// equal mode 0 next, 1 current, 2 previous sample (3 is taken as current).
struct TriggerBlock {
    unsigned clockChannel = 0;
    unsigned edge = 3;
    bool rangeEnabled = false;
    bool durationEnabled = false;
    bool equalEnabled = false;
    unsigned rangeMode = 0;
    unsigned durationMode = 0;
    unsigned equalMode = 0;
    std::uint32_t rangeMin = 0;
    std::uint32_t rangeMax = 0;
    std::uint32_t durationMin = 0;
    std::uint32_t durationMax = 0;
    std::uint32_t rangeMask = 0;
    std::uint32_t equalMask = 0;
    std::uint32_t equalValue = 0;
};

struct Configuration {
    std::uint8_t rateCode = 0;
    bool rateKnown = false;    // an unknown code samples at 1 KS/s
    SampleClock clock = SampleClock::Internal;
    ClockEdges edges = ClockEdges::Rising;
    std::int64_t periodPs = 0; // time between samples (external: between the chosen edges)
    std::uint32_t depth = 0;      // as sent, limited to kMaxDepth
    std::uint32_t preTrigger = 0; // as sent, limited to the depth
    std::uint16_t thresholdCodeA = 0;
    std::uint16_t thresholdCodeB = 0;
    double thresholdA = 0.0; // volts
    double thresholdB = 0.0;
    bool enableA = false;
    bool enableB = false;
    bool logicBoth = false; // flag bit 2: 1 = both enabled blocks must hold
    bool syncFlag1 = false;
    bool syncFlag2 = false;
    bool checkMode = false;
    std::uint8_t moduleData = 0;
    TriggerBlock blocks[2];
};

// Sample period of an internal rate code in picoseconds, 0 for codes that
// are not internal rates.
std::int64_t internalPeriodPs(std::uint8_t rateCode);

// Threshold voltage that a 12-bit threshold code stands for: the highest
// voltage the host encodes as that code.
double thresholdVolts(std::uint16_t code);

Configuration decodeConfiguration(const Image& image);

} // namespace nx::sim
