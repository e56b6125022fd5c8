/*
 * Gives frame rows their value and flag texts and looks up a Protocol's settings, kinds and
 * channel keys by a linear scan.
 */
#include "nx/protocols/frame.h"
#include "nx/protocols/protocol.h"

#include <cstdio>

namespace nx::protocols {

std::string valueText(const Frames& frames, const Frame& f)
{
    if (f.text != 0)
        return std::string(frames.textOf(f));
    if (f.bits == 0)
        return {};
    // Values of 8 bits or fewer get two digits, and wider ones one digit per four bits. For
    // example, a 7-bit value of 5 gives "0x05", and 12 bits of 0xABC give "0xABC".
    const int digits = f.bits <= 8 ? 2 : (f.bits + 3) / 4;
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(f.value));
    return buf;
}

std::string flagsText(const Protocol& p, std::uint32_t flags)
{
    std::string out;
    // Bit i of flags names p.flags[i], so set bits past the end of the list add nothing; names are
    // joined by single spaces.
    for (std::size_t i = 0; i < p.flags.size() && i < 32; ++i) {
        if ((flags >> i) & 1u) {
            if (!out.empty())
                out += ' ';
            out += p.flags[i];
        }
    }
    return out;
}

const SettingSpec* Protocol::setting(std::string_view key) const
{
    for (const SettingSpec& s : settings)
        if (s.key == key)
            return &s;
    return nullptr;
}

int Protocol::kindIndex(std::string_view kind) const
{
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == kind)
            return static_cast<int>(i);
    return -1;
}

// A protocol counts as stacked when any of its settings takes another instance as input.
bool Protocol::stacked() const
{
    for (const SettingSpec& s : settings)
        if (s.type == SettingType::Instance)
            return true;
    return false;
}

std::vector<std::string> Protocol::channelKeys() const
{
    std::vector<std::string> keys;
    for (const SettingSpec& s : settings)
        if (s.type == SettingType::Channel || s.type == SettingType::Channels)
            keys.push_back(s.key);
    return keys;
}

} // namespace nx::protocols
