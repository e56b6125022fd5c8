#pragma once
// Line encoders of the field buses and serial links the simulated
// instrument shows, written from the standards: each writes the levels of
// one message (or a run of them) into a waveform builder from time `t` on
// and returns the time at which the line is free again. Times are in
// picoseconds; a line's idle level is set with WaveformBuilder::constant.
#include "nx/sim/waveform.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace nx::sim {

// ---- CAN 2.0 (idle recessive = high) ---------------------------------------

struct CanFrame {
    std::uint32_t id = 0;
    bool extended = false; // 29-bit identifier
    bool rtr = false;      // remote frame: `dlc` is sent, no data
    std::uint8_t dlc = 0;  // for a data frame, taken from data.size() when data is not empty
    std::vector<std::uint8_t> data;
    // Faults.
    bool badCrc = false;     // the sent CRC differs from the computed one in its last bit
    bool stuffError = false; // the first stuff bit is left out (six equal bits), then an
                             // error flag of six dominant bits and its delimiter follow
    bool acked = true;       // a receiver drives the ACK slot dominant
};

// CRC-15 (x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1, 0x4599) of bits,
// register starting at 0.
std::uint16_t canCrc15(const std::vector<bool>& bits);
// The frame's bits as sent, SOF to the end of the CRC, stuff bits included
// (a stuff error frame ends at the offending bit).
std::vector<bool> canStuffedBits(const CanFrame& f);
// SOF .. end of frame, then the three bits of intermission.
std::int64_t writeCanFrame(WaveformBuilder& b, int rx, std::int64_t t, std::int64_t bitPs, const CanFrame& f);

// ---- LIN (idle recessive = high, bytes 8N1 LSB first) -----------------------

struct LinFrame {
    std::uint8_t id = 0; // 6-bit frame identifier
    std::vector<std::uint8_t> data;
    bool enhanced = true;     // enhanced checksum (over the protected id too); the
                              // diagnostic ids 0x3C and 0x3D always use the classic one
    bool badChecksum = false; // the checksum byte is sent inverted
};

// The identifier with its parity bits P0 = ID0^ID1^ID2^ID4 (bit 6) and
// P1 = !(ID1^ID3^ID4^ID5) (bit 7).
std::uint8_t linProtectedId(std::uint8_t id);
// The checksum byte: the inverted sum with carry of the data, and of the
// protected id when enhanced.
std::uint8_t linChecksum(std::uint8_t protectedId, std::span<const std::uint8_t> data, bool enhanced);
// Break (13 dominant bits), delimiter (one bit), sync 0x55, protected id,
// data and checksum, bytes back to back.
std::int64_t writeLinFrame(WaveformBuilder& b, int rx, std::int64_t t, std::int64_t bitPs, const LinFrame& f);

// ---- 1-Wire (open drain, idle high) ----------------------------------------

// The Dallas/Maxim CRC-8 (x^8 + x^5 + x^4 + 1), bits LSB first.
std::uint8_t dallasCrc8(std::span<const std::uint8_t> bytes);
// A ROM code: the family code, the six serial bytes (least significant
// first) and their CRC.
std::vector<std::uint8_t> oneWireRom(std::uint8_t family, std::uint64_t serial);
// Reset pulse, the slave's presence pulse and the rest of the reset time.
std::int64_t writeOneWireReset(WaveformBuilder& b, int io, std::int64_t t, bool overdrive);
// Eight time slots, LSB first; a 1 is a short low pulse, a 0 a long one
// (a written 0 as the master drives it, a read 0 as a slave holds it).
std::int64_t writeOneWireByte(WaveformBuilder& b, int io, std::int64_t t, std::uint8_t value, bool overdrive,
                              bool read = false);

// ---- Manchester (idle low) --------------------------------------------------

// A frame of words, each `bits` long, the first bit at t. IEEE 802.3: a 1 is
// a rising edge in the middle of the bit (the Thomas convention: a falling one). A
// receiver takes the first edge after the idle line as the middle of the
// first bit, so a frame should start with a bit whose first half is low
// (IEEE: a 1). The first `extraBits` bits of one more word, `extraValue`,
// end the frame short.
struct ManchesterFormat {
    int bits = 8;
    bool msbFirst = true;
    bool ieee = true;
};
std::int64_t writeManchesterFrame(WaveformBuilder& b, int line, std::int64_t t, std::int64_t bitPs,
                                  std::span<const std::uint64_t> words, const ManchesterFormat& format,
                                  int extraBits = 0, std::uint64_t extraValue = 0);

// ---- Clocked parallel (clock idle low) --------------------------------------

// One word a clock period: the data channels change with the clock's fall
// at the start of the period, the clock rises in its middle. Bit k of a
// word goes to data[k].
std::int64_t writeParallelWords(WaveformBuilder& b, int clock, std::span<const int> data, std::int64_t t,
                                std::int64_t clockPs, std::span<const std::uint32_t> words);

// ---- I2S (the standard format) ------------------------------------------------

// Stereo frames back to back from t: WS low for the left word, high for the
// right one, changing with the falling edge of SCK; each word's MSB follows
// one clock after WS changes, data is taken on rising edges. The clock runs
// one period past the last frame to carry the last bit; the returned time
// is the end of the last frame (where the next one would start).
std::int64_t writeI2sFrames(WaveformBuilder& b, int sck, int ws, int sd, std::int64_t t, std::int64_t clockPs,
                            int bits, std::span<const std::pair<std::uint32_t, std::uint32_t>> frames);

// ---- SWD (SWCLK idle low; SWDIO pulled high when nobody drives it) ----------

struct SwdPacket {
    bool ap = false;
    bool read = true;
    std::uint8_t addr = 0;  // A[3:2] << 2: 0x0, 0x4, 0x8 or 0xC
    std::uint8_t ack = 1;   // as sent, LSB first: 1 OK, 2 WAIT, 4 FAULT, 7 no target
    std::uint32_t data = 0; // after an OK
    bool badRequestParity = false;
    bool badDataParity = false;
};
// SWDIO changes while SWCLK is low and is taken on its rising edge; each
// writer returns the time after its last clock.
std::int64_t writeSwdLineReset(WaveformBuilder& b, int clk, int io, std::int64_t t, std::int64_t clockPs,
                               int clocks = 56);
// The request, turnaround, acknowledgement, data with its parity and the
// turnarounds the direction changes need, then two idle clocks (SWDIO low).
std::int64_t writeSwdPacket(WaveformBuilder& b, int clk, int io, std::int64_t t, std::int64_t clockPs,
                            const SwdPacket& p);

// ---- JTAG (TCK idle low) -----------------------------------------------------

struct JtagClock {
    bool tms = false, tdi = false, tdo = false;
};
// TMS, TDI and TDO change as TCK falls and are taken as it rises.
std::int64_t writeJtagClocks(WaveformBuilder& b, int tck, int tms, int tdi, int tdo, std::int64_t t,
                             std::int64_t clockPs, std::span<const JtagClock> clocks);
// Five clocks with TMS high (Test-Logic-Reset from anywhere), one low (Run-Test/Idle).
std::vector<JtagClock> jtagReset();
// From Run-Test/Idle, an IR or DR scan of `bits` bits (TDI `in`, TDO `out`,
// LSB first), back to Run-Test/Idle through Update.
std::vector<JtagClock> jtagScan(bool ir, std::uint64_t in, std::uint64_t out, int bits);

// ---- MDIO (idle high) --------------------------------------------------------

struct MdioFrame {
    bool clause45 = false;
    std::uint8_t op = 2; // clause 22: 1 write, 2 read; clause 45: 0 address, 1 write, 3 read, 2 read increment
    std::uint8_t phy = 0;
    std::uint8_t reg = 0; // register (22) or device (45)
    std::uint16_t data = 0;
    bool phyAnswers = true; // false: a read nobody answers (turnaround and data stay high)
};
// A preamble of 32 ones and the 32 bits of the frame, MSB first; MDIO
// changes while MDC is low.
std::int64_t writeMdioFrame(WaveformBuilder& b, int mdc, int mdio, std::int64_t t, std::int64_t clockPs,
                            const MdioFrame& f);

// ---- USB low and full speed (idle J) ------------------------------------------

// CRC5 of a token's 11 bits and CRC16 of a data packet's bytes, as the
// values that go out LSB first.
std::uint8_t usbCrc5(std::uint16_t fields);
std::uint16_t usbCrc16(std::span<const std::uint8_t> bytes);
// Packets as the bytes after SYNC: PID and its complement, then the fields.
std::vector<std::uint8_t> usbToken(std::uint8_t pid, std::uint8_t address, std::uint8_t endpoint);
std::vector<std::uint8_t> usbSof(std::uint16_t frame);
std::vector<std::uint8_t> usbData(std::uint8_t pid, std::span<const std::uint8_t> data, bool badCrc = false);
std::vector<std::uint8_t> usbHandshake(std::uint8_t pid);
// Sets the idle J on the lines.
void usbIdle(WaveformBuilder& b, int dp, int dm, bool full);
// SYNC, the bytes LSB first in NRZI with a 0 stuffed after six 1s (left
// out when `stuff` is false), SE0 for two bits and a J.
std::int64_t writeUsbPacket(WaveformBuilder& b, int dp, int dm, std::int64_t t, std::int64_t bitPs, bool full,
                            std::span<const std::uint8_t> bytes, bool stuff = true);
// SE0 for `ps`, then J.
std::int64_t writeUsbReset(WaveformBuilder& b, int dp, int dm, std::int64_t t, std::int64_t ps, bool full);

// ---- UART bytes and Modbus RTU ----------------------------------------------------

enum class UartParity { None, Even, Odd };
// Bytes back to back, LSB first, on a line idling high.
std::int64_t writeUartBytes(WaveformBuilder& b, int tx, std::int64_t t, std::int64_t bitPs,
                            std::span<const std::uint8_t> bytes, UartParity parity, int stopBits);
// CRC-16/MODBUS (0xA001 reflected, from 0xFFFF), sent low byte first.
std::uint16_t modbusCrc(std::span<const std::uint8_t> bytes);

// ---- I2C transactions and SMBus PEC ------------------------------------------------

// Start, the bytes (addresses included, each as sent: address << 1 | R/W)
// with a repeated start before byte `restartAt` (none when negative), stop.
// Every byte is acknowledged but the last one read, which the master NACKs.
// A bit is four quarters: SDA changes in the first, SCL is high in the last two.
std::int64_t writeI2cTransaction(WaveformBuilder& b, int scl, int sda, std::int64_t t, std::int64_t quarterPs,
                                 std::span<const std::uint8_t> bytes, int restartAt = -1);
// CRC-8 with polynomial 0x07 from 0: SMBus packet error checking.
std::uint8_t smbusPec(std::span<const std::uint8_t> bytes);

// ---- SPI transfers (mode 0, chip select active low) ------------------------------------

// Chip select falls, max(mosi, miso) bytes MSB first (0xFF where one side
// is shorter), chip select rises; data changes while SCLK is low.
std::int64_t writeSpiTransfer(WaveformBuilder& b, int sclk, int mosi, int miso, int cs, std::int64_t t,
                              std::int64_t clockPs, std::span<const std::uint8_t> out, std::span<const std::uint8_t> in);

} // namespace nx::sim
