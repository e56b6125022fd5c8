#pragma once
// A standing measurement between two points: marks by id, or -1 for "T",
// the sample at the centre of the view.
#include <cstdint>

enum MeasureType : std::int32_t { kInterval = 0, kRate = 1, kTransitions = 2, kCycles = 3 };

inline constexpr std::int32_t kPointT = -1; // point id of "T"

struct MeasureRecord {
    std::int32_t fromMarkId = kPointT;
    std::int32_t toMarkId = 0;
    std::int32_t type = kInterval;
    std::int32_t channel = 0; // 0..31; used by Transitions and Cycles
    std::int32_t serial = 0;  // measurements in the list when this one was made; only kept
    bool operator==(const MeasureRecord&) const = default;
};

// "Interval", "Rate", "Transitions", "Cycles"; empty for a type outside 0..3.
const char16_t* measureTypeName(std::int32_t type);
