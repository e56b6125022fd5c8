#pragma once
// One display row: a named, coloured group of channels with display options.
#include "nx/model/CNXPin.h"

#include <array>
#include <cstdint>
#include <string>

// A rectangle in pixels: left and top included, right and bottom excluded.
struct NXRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const NXRect&) const = default;
};

inline constexpr std::int32_t kRowHeight = 20;

struct BusRecord {
    std::array<CNXPin, 32> members{}; // the first memberCount entries are meaningful
    std::int32_t isIicData = 0;
    std::int32_t isUartRx = 0;
    std::int32_t isUartTx = 0;
    std::int32_t isSpiMosi = 0;
    std::int32_t isSpiMiso = 0;
    std::int32_t isSpiClock = 0;
    std::int32_t isSpiCs = 0;
    std::int32_t isUserBus = 1;     // 0: a record made by a decoder
    std::int32_t id = 0;            // unique within its list
    std::u16string name = u"Bus";   // stored in a 128-byte field of the workspace file
    std::uint32_t channelMask = 0;  // bit c set when channel c is a member
    std::int16_t displayOrder = 0;  // 1: MSB on top; 0: LSB on top
    std::int16_t displayStyle = 1;  // 0: Analog; 1: Digital
    std::int32_t memberCount = 32;  // set from the mask on creation
    std::int32_t displayFormat = 2; // 0: Binary; 1: Decimal; 2: Hex
    std::uint8_t expanded = 0;      // members shown as sub-rows
    std::int32_t analogHeight = 20; // row height when Analog with 2+ members; never below 20
    NXRect rowRect{};               // row in the pane at the last paint
    std::uint8_t onScreen = 0;
    std::uint8_t selected = 0;
    std::uint32_t color = 0x0000FF00; // 0x00BBGGRR

    // Rebuilds members from the mask: even channels ascending, then odd
    // channels ascending (member 0 is value bit 0). Sets memberCount and
    // channelMask. Entries past memberCount keep what they held.
    void SetMembers(std::uint32_t mask);
    void SetName(const std::u16string& text) { name = text; }
    std::u16string GetName() const { return name; }

    // Height of the record's own row: analogHeight (at least 20) for an
    // Analog record with two or more members, else 20.
    std::int32_t rowHeight() const;
};
