#pragma once
// The protocol modules the registry lists; each is defined in its folder.
#include "nx/protocols/protocol.h"

namespace nx::protocols {

const Protocol& canProtocol();
const Protocol& linProtocol();
const Protocol& oneWireProtocol();
const Protocol& manchesterProtocol();
const Protocol& parallelProtocol();
const Protocol& i2sProtocol();
const Protocol& textLinesProtocol();
const Protocol& uartProtocol();
const Protocol& i2cProtocol();
const Protocol& spiProtocol();
const Protocol& swdProtocol();
const Protocol& jtagProtocol();
const Protocol& mdioProtocol();
const Protocol& usbProtocol();

} // namespace nx::protocols
