#pragma once
// Decoded frames present in one capture and not in the other: frames are
// the same when their decoder and text agree and their start and end lie
// within the tolerance of each other once lined up by the shift (sample s
// of A meets sample s + shift of B).
#include <cstdint>
#include <string>
#include <vector>

namespace nx::compare {

struct FrameKey {
    std::uint64_t start = 0; // sample numbers of its own capture
    std::uint64_t end = 0;
    std::string decoder;     // the decoder's name
    std::string text;        // kind, value and flags as shown
};

struct FrameDifference {
    std::vector<std::size_t> onlyA; // indexes into A's frames, in order
    std::vector<std::size_t> onlyB; // indexes into B's frames, in order
};

FrameDifference compareFrames(const std::vector<FrameKey>& a, const std::vector<FrameKey>& b, std::int64_t shift,
                              std::uint64_t tolerance);

} // namespace nx::compare
