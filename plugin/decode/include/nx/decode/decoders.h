#pragma once
// The three decoders. Each reads one capture (one 32-bit word per sample,
// bit c = channel c) and returns its frames in time order. They jump from
// edge to edge and from bit centre to bit centre instead of looking at every
// sample, so a busy 64M capture decodes in a few memory passes.
#include "nx/decode/frame.h"

#include <cstdint>
#include <span>

namespace nx::decode {

using Samples = std::span<const std::uint32_t>;

struct I2cSettings {
    int scl = 0; // channel of the clock line
    int sda = 2; // channel of the data line

    bool operator==(const I2cSettings&) const = default;
};

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };

struct UartSettings {
    int channel = 0;
    double samplesPerBit = 0; // 1 / (baud x sample period); at least 2 to decode
    int dataBits = 8;         // 5..16
    Parity parity = Parity::None;
    int stopBits = 1;         // 1 or 2
    bool msbFirst = false;
    bool inverted = false;    // idle low, start bit high

    bool operator==(const UartSettings&) const = default;
};

struct SpiSettings {
    int clock = 4;
    int data = 0;
    int chipSelect = 6;        // -1 (or any value outside 0..31): no chip select
    int mode = 0;              // 0..3: CPOL = mode >> 1, CPHA = mode & 1
    int frameBits = 8;         // 4..32
    bool msbFirst = true;
    bool csActiveHigh = false;

    bool operator==(const SpiSettings&) const = default;
};

// Start, repeated start and stop conditions, 7-bit addresses with R/W and
// data bytes, each with ACK or NACK. Bits are taken at SCL rising edges.
Frames decodeI2c(Samples samples, const I2cSettings& settings, DecodeControl control = {});

// Words from a falling start edge (rising when inverted), checked at the
// middle of the start bit (a shorter pulse is a glitch), bits taken at
// their middles, parity and stop bits checked.
Frames decodeUart(Samples samples, const UartSettings& settings, DecodeControl control = {});

// Words of frameBits bits taken at the sampling clock edge of the mode,
// while chip select is active (or always without one); chip select going
// inactive ends a word early, marked incomplete.
Frames decodeSpi(Samples samples, const SpiSettings& settings, DecodeControl control = {});

// Settings are usable: channels 0..31, lengths in range, UART bits at
// least two samples long.
bool usable(const I2cSettings& s);
bool usable(const UartSettings& s);
bool usable(const SpiSettings& s);

} // namespace nx::decode
