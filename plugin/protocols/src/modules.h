#pragma once
// The protocol modules the registry lists; each is defined in its folder.
#include "nx/protocols/protocol.h"

#include <string_view>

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
const Protocol& modbusProtocol();
const Protocol& modbusLinesProtocol();
const Protocol& smbusProtocol();
const Protocol& smbusLinesProtocol();
const Protocol& spiFlashProtocol();
const Protocol& spiFlashLinesProtocol();
const Protocol& eepromProtocol();
const Protocol& eepromLinesProtocol();

// The form of `p` that the keys of `settingsText` choose: a decoder that
// stacks on another instance (on=NAME) or reads lines of its own; null with
// `error` set when both are given.
const Protocol* formFor(const Protocol& p, std::string_view settingsText, std::string& error);

} // namespace nx::protocols
