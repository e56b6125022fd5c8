/*
 * Holds the process-wide channel name table, which is seeded and reset from the fixed labels and
 * read and written through range-checked calls.
 */
#include "nx/model/Channels.h"

namespace {
std::array<std::u16string, kChannelCount> defaultNames()
{
    std::array<std::u16string, kChannelCount> names;
    for (int ch = 0; ch < kChannelCount; ++ch)
        names[ch] = channelLabel(ch);
    return names;
}

bool validChannel(int channel)
{
    return channel >= 0 && channel < kChannelCount;
}
} // namespace

std::array<std::u16string, kChannelCount> signalNames = defaultNames();

void resetSignalNames()
{
    signalNames = defaultNames();
}

std::u16string channelLabel(int channel)
{
    if (!validChannel(channel))
        return {};
    // Even channels are A and odd ones B, numbered by channel / 2: channel 5 gives "B2".
    std::u16string text(1, channel % 2 == 0 ? u'A' : u'B');
    for (char c : std::to_string(channel / 2))
        text.push_back(static_cast<char16_t>(c));
    return text;
}

std::u16string getSignalName(int channel)
{
    return validChannel(channel) ? signalNames[channel] : std::u16string{};
}

bool setSignalName(int channel, std::u16string name)
{
    if (!validChannel(channel))
        return false;
    // The argument is taken by value and moved into the slot.
    signalNames[channel] = std::move(name);
    return true;
}
