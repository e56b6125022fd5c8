/*
 * Derives a record's member list and row height from its mask and display style.
 */
#include "nx/model/BusRecord.h"

#include "nx/model/Channels.h"

#include <algorithm>

void BusRecord::SetMembers(std::uint32_t mask)
{
    int count = 0;
    // Walking rows rather than channels puts even channels first: mask 0x6 gives member 0 =
    // channel 2, member 1 = channel 1.
    for (int row = 0; row < kChannelCount; ++row) {
        const int channel = channelOfRow[row];
        if (mask & (1u << channel))
            members[count++].channel = static_cast<std::int16_t>(channel);
    }
    memberCount = count;
    channelMask = mask;
}

std::int32_t BusRecord::rowHeight() const
{
    if (displayStyle == 0 && memberCount >= 2)
        return std::max(analogHeight, kRowHeight);
    return kRowHeight;
}
