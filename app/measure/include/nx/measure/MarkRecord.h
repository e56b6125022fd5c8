#pragma once
// A mark: a named, coloured vertical cursor at a sample position.
#include <cstdint>
#include <string>

struct MarkRecord {
    std::int32_t position = 0;      // sample index in the shown capture
    std::uint32_t color = 0x000000FF; // 0x00BBGGRR
    std::u16string name;            // label in the header strip
    std::int32_t id = 0;            // how measurements refer to the mark
    bool operator==(const MarkRecord&) const = default;
};

// Where a mark stands in a capture of `count` samples: its position limited
// to 0 .. count - 1. Drawing, hit tests and measurements use this; the mark
// keeps its own position, so a short capture (the start-up capture, a loaded
// file) does not move marks placed in a longer one. Without samples the
// position is taken as it is.
inline std::int32_t shownMarkPosition(std::int32_t position, std::uint32_t count)
{
    if (count == 0)
        return position;
    if (position < 0)
        return 0;
    if (static_cast<std::uint32_t>(position) >= count)
        return static_cast<std::int32_t>(count - 1);
    return position;
}
