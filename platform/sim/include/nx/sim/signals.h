#pragma once
// The signals the simulated instrument sees on its 32 inputs. Time is in
// picoseconds on the simulator's own time line; every signal is a fixed
// function of time, so a capture depends only on when it was taken.
// Channel c is bit c of a level word (bit 2k = A k, bit 2k+1 = B k).
#include <cstdint>

namespace nx::sim {

// Voltage of a high level; every low level is 0 V.
inline constexpr double kGroupAHighVolts = 3.3; // even bits, threshold A
inline constexpr double kGroupBHighVolts = 1.8; // odd bits, threshold B
inline constexpr std::uint32_t kGroupABits = 0x55555555u;
inline constexpr std::uint32_t kGroupBBits = 0xAAAAAAAAu;

// Channel bits of the documented signals (docs/simulated-instrument.md).
namespace channel {
inline constexpr int kI2cScl = 0;    // A0
inline constexpr int kI2cSda = 2;    // A1
inline constexpr int kUartTx = 4;    // A2, 115200 8N1
inline constexpr int kSpiSclk = 6;   // A3
inline constexpr int kSpiMosi = 8;   // A4
inline constexpr int kSpiMiso = 10;  // A5
inline constexpr int kSpiCs = 12;    // A6, active low
inline constexpr int kSlow1Hz = 14;  // A7
inline constexpr int kClock10MHz = 16; // A8
inline constexpr int kClock1MHz = 18;  // A9, also the external clock input A
inline constexpr int kClock125kHz = 20;  // A10
inline constexpr int kClock15kHz = 22;   // A11, 15.625 kHz
inline constexpr int kPwm = 24;          // A12
inline constexpr int kGlitch = 26;       // A13, 100 ns pulse every 64 us
inline constexpr int kSlow10Hz = 28;     // A14
inline constexpr int kHighA = 30;        // A15, always high
inline constexpr int kCounterFirst = 1;  // B0..B7 (bits 1, 3, ..., 15): counter, +1 per us
inline constexpr int kClock2MHz = 17;    // B8
inline constexpr int kClock250kHz = 19;  // B9, also the external clock input B
inline constexpr int kClock31kHz = 21;   // B10, 31.25 kHz
inline constexpr int kBurst = 23;        // B11, 8 pulses at 1 MHz every 64 us
inline constexpr int kUart9600 = 25;     // B12, 9600 8N1
inline constexpr int kSlow2Hz = 27;      // B13
inline constexpr int kLowB = 29;         // B14, always low
inline constexpr int kHighB = 31;        // B15, always high
} // namespace channel

inline constexpr std::uint32_t kCounterMask = 0x00005555u << 1; // B0..B7

// External clock inputs: CLKA carries the A9 clock, CLKB the B9 clock.
// Rising edges fall on whole multiples of the period, falling edges half a
// period later.
inline constexpr std::int64_t kClockAPeriodPs = 1'000'000;
inline constexpr std::int64_t kClockBPeriodPs = 4'000'000;

// Which channels read high, for a pair of threshold voltages: a channel
// reads high when its voltage is above its group's threshold.
struct ReadMasks {
    std::uint32_t keep = 0; // bits that read their signal
    std::uint32_t ones = 0; // bits that read high whatever the signal
    std::uint32_t apply(std::uint32_t raw) const { return (raw & keep) | ones; }
};
ReadMasks readMasks(double thresholdA, double thresholdB);

// Bit c set when channel c is at its high voltage at time t (any t, also
// negative).
std::uint32_t signalLevels(std::int64_t ps);

// The levels read through the thresholds.
inline std::uint32_t readLevels(std::int64_t ps, double thresholdA, double thresholdB)
{
    return readMasks(thresholdA, thresholdB).apply(signalLevels(ps));
}

} // namespace nx::sim
