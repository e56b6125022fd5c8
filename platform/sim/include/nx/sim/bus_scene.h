#pragma once
// What the buses scene sends in each 20 ms of its traffic: debug ports
// (SWD, JTAG), PHY management (MDIO), USB at low speed, Modbus RTU, an
// SMBus/PMBus device, a SPI NOR flash and an I2C EEPROM, on the channels of
// nx::sim::bus_channel, with a few faults. The scene's waveforms are written
// from this list with the encoders of nx/sim/encoders.h, so a decoder's
// result can be checked against it.
#include "nx/sim/encoders.h"

#include <cstdint>
#include <vector>

namespace nx::sim {

// One message of a bus: its start (picoseconds into the traffic period).
template <typename Message>
struct At {
    std::int64_t t = 0;
    Message message;
};

struct JtagSequence {
    std::vector<JtagClock> clocks;
};

struct UsbPacket {
    std::vector<std::uint8_t> bytes; // after SYNC
    bool reset = false;              // a bus reset instead of a packet
};

struct I2cTransfer {
    std::vector<std::uint8_t> bytes; // addresses as sent (address << 1 | R/W)
    int restartAt = -1;
};

struct SpiCommand {
    std::vector<std::uint8_t> out; // MOSI
    std::vector<std::uint8_t> in;  // MISO
};

struct BusTraffic {
    std::int64_t period = 0;
    std::vector<At<SwdPacket>> swd;   // a packet; t < 0 in `swdResets` are line resets
    std::vector<std::int64_t> swdResets;
    std::vector<At<JtagSequence>> jtag;
    std::vector<At<MdioFrame>> mdio;
    std::vector<At<UsbPacket>> usb;
    std::vector<At<std::vector<std::uint8_t>>> modbus; // whole RTU frames, CRC included
    std::vector<At<I2cTransfer>> smbus;
    std::vector<At<SpiCommand>> flash;
    std::vector<At<I2cTransfer>> eeprom;
};

const BusTraffic& busTraffic();

} // namespace nx::sim
