/*
 * Turns the list indexes of the I2C, UART and SPI decoder dialogs into the settings structs the
 * decoders take. Each function fills its struct field by field, mapping an index to a count, a
 * table entry or a flag. Out-of-range indexes fall back to fixed values rather than failing.
 */
#pragma once
// The decoder dialogs' list indexes turned into decoder settings: the bands
// and the decoded-packet table decode with exactly these.
#include "nx/decode/decoders.h"

#include <array>
#include <cstdint>

namespace nx::decode {

inline constexpr std::array<int, 10> kBaudRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

inline I2cSettings i2cSettings(std::int32_t scl, std::int32_t sda)
{
    return {scl, sda};
}

// Unusable settings (see usable) when an index is out of range.
inline UartSettings uartSettings(std::uint16_t reverse, std::uint16_t channel, double samplePeriod,
                                 std::uint16_t baudIndex, std::uint16_t dataLengthIndex,
                                 std::uint16_t parityIndex, std::uint16_t stopIndex, std::uint16_t bitOrder)
{
    UartSettings s;
    s.channel = channel;
    // A baud index past the table gives 0. With index 5 (9600) and a 1 µs sample period,
    // samplesPerBit is 1 / (9600 × 1e-6) ≈ 104.2.
    const double baud = baudIndex < kBaudRates.size() ? kBaudRates[baudIndex] : 0.0;
    s.samplesPerBit = baud > 0 && samplePeriod > 0 ? 1.0 / (baud * samplePeriod) : 0.0;
    // Index 0 means 5 data bits, so index 4 gives 8.
    s.dataBits = dataLengthIndex + 5;
    // A parity index above 4 falls back to 0.
    s.parity = static_cast<Parity>(parityIndex <= 4 ? parityIndex : 0);
    s.stopBits = stopIndex + 1;
    s.msbFirst = bitOrder == 1;
    s.inverted = reverse != 0;
    return s;
}

inline SpiSettings spiSettings(std::uint16_t csPolarity, std::uint16_t csChannel, std::uint16_t clockChannel,
                               std::uint16_t dataChannel, std::uint16_t spiMode, std::uint16_t frameLengthIndex,
                               std::uint16_t bitOrder)
{
    SpiSettings s;
    s.clock = clockChannel;
    s.data = dataChannel;
    // A channel of 32 or more becomes -1.
    s.chipSelect = csChannel < 32 ? csChannel : -1;
    s.mode = spiMode;
    // Index 0 means 4-bit frames, so index 4 gives 8.
    s.frameBits = frameLengthIndex + 4;
    s.msbFirst = bitOrder == 1;
    s.csActiveHigh = csPolarity != 0;
    return s;
}

} // namespace nx::decode
