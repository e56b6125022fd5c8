#pragma once
// The frames of several decoder lines as one list in time order, as the
// decoded-packet table and `nxcli decode` show them.
#include "nx/decode/frame.h"

#include <cstdint>
#include <span>
#include <vector>

namespace nx::decode {

// One frame of one line: frames[line][frame].
struct LineFrame {
    std::uint32_t line = 0;
    std::uint32_t frame = 0;
    bool operator==(const LineFrame&) const = default;
};

using LineFrames = std::vector<LineFrame, FrameAllocator<LineFrame>>;

// Every frame of every line by start sample. Each line is in time order
// already; on a tie the earlier line comes first, and within a line the
// order is kept.
LineFrames mergeLines(std::span<const Frames* const> lines);

} // namespace nx::decode
