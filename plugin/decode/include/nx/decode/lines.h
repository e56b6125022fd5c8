#pragma once
// Several decoder lines found in one walk over a capture: the samples are
// read once for all of them instead of once a line.
#include <nx/decode/decoders.h>

#include <span>
#include <variant>
#include <vector>

namespace nx::decode {

using LineSettings = std::variant<I2cSettings, UartSettings, SpiSettings>;

// For each line, in the order given, the frames its decoder (decodeI2c,
// decodeUart or decodeSpi) returns for these settings; nothing for a line it
// cannot decode. SPI lines of one bus share its clock and chip-select edges.
std::vector<Frames> decodeLines(Samples samples, std::span<const LineSettings> lines, DecodeControl control = {});

} // namespace nx::decode
