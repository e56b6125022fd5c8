#pragma once
// Channels as bit planes: the levels of one channel over 64 samples in one
// word, so the edges of a stretch come from a shift and an xor, and a
// stretch where nothing happens costs one test.
#include "scan.h"

#include <cstdint>

namespace nx::decode::detail {

// Samples taken a chunk at a time: the planes of a few channels of a chunk
// stay in the first-level cache while a decoder reads them.
inline constexpr std::uint32_t kPlaneChunk = 1u << 16;
inline constexpr std::uint32_t kPlaneWords = kPlaneChunk / 64;

// For samples [0, count) of w, 1 <= count <= kPlaneChunk: bit k of
// out[c][j] is the level of channels[c] at sample 64 j + k. The bits of a
// last partial word past the end repeat the last sample's level, so no edge
// shows there.
void extractPlanes(const std::uint32_t* w, std::uint32_t count, const int* channels, int n,
                   std::uint64_t (*out)[kPlaneWords]);

// The previous sample's level for every bit of a plane word, carried from
// word to word: the first sample of a capture is its own predecessor.
class PlaneCarry {
public:
    void begin(std::uint64_t firstWord) { last_ = firstWord & 1u; }
    std::uint64_t previous(std::uint64_t word)
    {
        const std::uint64_t p = (word << 1) | last_;
        last_ = word >> 63;
        return p;
    }

private:
    std::uint64_t last_ = 0;
};

} // namespace nx::decode::detail
