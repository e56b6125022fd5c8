#pragma once
// One member of a bus record: its channel and the member's pane state.
#include <cstdint>

class CNXPin {
public:
    CNXPin() = default;
    CNXPin(const CNXPin&) = default;
    CNXPin& operator=(const CNXPin&) = default;
    virtual ~CNXPin() = default;

    std::int16_t channel = 0;  // 0..31
    std::int16_t reserved = 0; // always 0; kept in the workspace file
    std::uint8_t onScreen = 0; // sub-row drawn in the last paint of the pane
    std::int32_t rowTop = 0;   // top pixel of the sub-row in the last paint
    std::uint8_t selected = 0; // sub-row highlighted
};
