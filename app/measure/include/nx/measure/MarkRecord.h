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
