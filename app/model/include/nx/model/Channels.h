#pragma once
// Channel numbering and the process-wide channel name table.
//
// Bit c of a sample word is channel c. Channel 2k is "A"k and channel 2k+1
// is "B"k. Lists shown to the user run A0 ... A15, B0 ... B15; the two tables
// translate between a list row and a channel.
#include <array>
#include <cstdint>
#include <string>

inline constexpr int kChannelCount = 32;

namespace nx::model::detail {
constexpr std::array<std::uint16_t, kChannelCount> makeChannelOfRow()
{
    std::array<std::uint16_t, kChannelCount> t{};
    for (int row = 0; row < kChannelCount; ++row)
        t[row] = static_cast<std::uint16_t>(row < 16 ? 2 * row : 2 * (row - 16) + 1);
    return t;
}
constexpr std::array<std::uint16_t, kChannelCount> makeRowOfChannel()
{
    std::array<std::uint16_t, kChannelCount> t{};
    for (int ch = 0; ch < kChannelCount; ++ch)
        t[ch] = static_cast<std::uint16_t>(ch % 2 == 0 ? ch / 2 : 16 + ch / 2);
    return t;
}
} // namespace nx::model::detail

// List row -> channel: 0, 2, 4, ..., 30, 1, 3, ..., 31.
inline constexpr std::array<std::uint16_t, kChannelCount> channelOfRow = nx::model::detail::makeChannelOfRow();
// Channel -> list row: 0, 16, 1, 17, ..., 15, 31.
inline constexpr std::array<std::uint16_t, kChannelCount> rowOfChannel = nx::model::detail::makeRowOfChannel();

// The 32 user channel names, indexed by channel, for the whole run. Touched
// only by the user-interface thread. Starts as "A0", "B0", "A1", ..., "B15".
extern std::array<std::u16string, kChannelCount> signalNames;

// Puts every entry of signalNames back to its default label.
void resetSignalNames();

// The fixed label of a channel: "A"k for channel 2k, "B"k for channel 2k+1;
// empty for a channel outside 0..31.
std::u16string channelLabel(int channel);

// Reads the user name of a channel; empty for a channel outside 0..31.
std::u16string getSignalName(int channel);
// Replaces the user name of a channel; returns false (and changes nothing)
// for a channel outside 0..31.
bool setSignalName(int channel, std::u16string name);
