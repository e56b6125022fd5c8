#pragma once
// One switched-on decoder of a set-up: a protocol, its settings, its name
// (the Decoder column), and the input filter. Its text form is what
// `--decoder` takes and what the workspace keeps:
//   can:rx=A0,bitrate=500000,name=Body CAN,glitch=300ns
#include "nx/protocols/protocol.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nx::protocols {

struct Instance {
    const Protocol* protocol = nullptr;
    std::string name;  // empty until named
    Settings settings; // every key of the description that has a value
    double glitch = 0; // seconds; pulses narrower are ignored; 0: off

    // Canonical text: id, then the set keys in description order, then
    // glitch and name when set.
    std::string text() const;
    // The input channels, bit c = channel c.
    std::uint32_t channelMask() const;

    bool operator==(const Instance& o) const
    {
        return protocol == o.protocol && name == o.name && settings == o.settings && glitch == o.glitch;
    }
};

// Reads the text form; nothing with a message naming the fault: an unknown
// protocol or key, a missing required key, a value out of range, one
// channel named twice within the instance.
std::optional<Instance> parseInstance(std::string_view text, std::string& error);

// Names the instances without a name by their protocol's title: the first
// "CAN", the next "CAN2", and so on, skipping names in `taken` and names
// already given. False when two instances share a name or a stacked
// instance names no instance before it (or itself).
bool nameInstances(std::vector<Instance>& instances, const std::vector<std::string>& taken, std::string& error);

} // namespace nx::protocols
