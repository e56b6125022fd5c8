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

} // namespace nx::sim
