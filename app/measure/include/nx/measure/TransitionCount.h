#pragma once
// Level changes of one channel between two sample positions.
#include <cstddef>
#include <cstdint>
#include <span>

namespace nx::measure {

// Pairs (i, i + 1) for i in [0, pairs) whose bit `channel` differs: each
// word is compared with the next once (one XOR per word, then the bit).
// `words` holds at least pairs + 1 words when pairs > 0.
std::uint32_t countBitChanges(const std::uint32_t* words, std::size_t pairs, int channel);

// The transition count of a measurement from position a to position b:
// with lo = min(a, b) and hi = max(a, b), the indexes i with lo <= i < hi - 1
// where the level of `channel` at i differs from the level at i + 1. The
// pair (hi - 1, hi) is not looked at. A level outside the capture (below 0,
// or at or past its end) is 0. Negative when a > b.
std::int64_t countTransitions(std::span<const std::uint32_t> words, int channel, std::int64_t a,
                              std::int64_t b);

} // namespace nx::measure
