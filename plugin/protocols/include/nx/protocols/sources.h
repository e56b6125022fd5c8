#pragma once
// Protocols made while the program runs instead of listed in the registry:
// a user's own decoder script, say. A source answers for one id ("script");
// reading an instance of that id hands the source the instance's settings
// text, and the source gives back the protocol those settings describe
// (whose description then checks the settings as for any protocol), or
// refuses with a message.
#include "nx/protocols/protocol.h"

#include <functional>
#include <string>
#include <string_view>

namespace nx::protocols {

using ProtocolSource = std::function<const Protocol*(std::string_view settingsText, std::string& error)>;

// Adds or replaces the source of `id`; an empty source removes it.
void setProtocolSource(const std::string& id, ProtocolSource source);
// The source of `id`; empty when there is none.
ProtocolSource protocolSource(std::string_view id);

} // namespace nx::protocols
