#pragma once
// The one list of protocols of the decoder framework.
#include "nx/protocols/protocol.h"

#include <span>
#include <string_view>

namespace nx::protocols {

std::span<const Protocol* const> registry();
const Protocol* findProtocol(std::string_view id);

} // namespace nx::protocols
