#pragma once
// The signals the simulated instrument sees on its 32 inputs. Time is in
// picoseconds on the simulator's own time line; every signal is a fixed
// function of time, so a capture depends only on when it was taken.
// Channel c is bit c of a level word (bit 2k = A k, bit 2k+1 = B k).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nx::sim {

// The signal sets an instrument can carry, chosen when it is made.
// Default: clocks, a counter and I2C, UART and SPI (the table in
// docs/simulated-instrument.md). Protocols: traffic of the field buses and
// links the decoder framework reads, with faults in it. Intermittent: the
// default scene with a status line on B14 whose word turns into a fault
// now and then (below). Buses: debug ports, PHY management, USB, Modbus,
// SMBus, SPI flash and EEPROM traffic (nx/sim/bus_scene.h).
enum class Scene { Default, Protocols, Intermittent, Buses };

// The scenes' names ("default", "protocols", "intermittent", "buses"), in that order.
std::span<const std::string_view> sceneNames();
std::string_view sceneName(Scene scene);
std::optional<Scene> sceneByName(std::string_view name);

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

// Channel bits of the protocols scene. A0..A6 carry the default scene's
// I2C, UART and SPI traffic, A9/B9 its external clocks, A15/B14/B15 their
// fixed levels; B10..B13 stay low.
namespace protocol_channel {
inline constexpr int kCanRx = 14;        // A7, CAN 125 kbit/s
inline constexpr int kLinRx = 16;        // A8, LIN 19200 baud, enhanced checksum
inline constexpr int kOneWire = 20;      // A10, 1-Wire, standard and overdrive speed
inline constexpr int kManchester = 22;   // A11, Manchester IEEE 100 kbit/s, 8-bit words MSB first
inline constexpr int kI2sSck = 24;       // A12, I2S bit clock 200 kHz
inline constexpr int kI2sWs = 26;        // A13, I2S word select (low = left)
inline constexpr int kI2sSd = 28;        // A14, I2S data, 16-bit words
inline constexpr int kParallelFirst = 1; // B0..B7 (bits 1, 3, ..., 15): parallel data D0..D7
inline constexpr int kParallelClock = 17; // B8, parallel clock, words on the rising edge
} // namespace protocol_channel

// The intermittent scene's status line: B14 (idle high) sends one UART word
// (115200 baud, 8N1) every 5 ms, 1 ms into its slot: 0x55 when all is well;
// in the slots a fixed seed picks (about one in twenty, the same every
// second), 0xEE with its stop bit low, a framing error. Captures of a few
// milliseconds therefore hold the fault only now and then.
namespace intermittent {
inline constexpr int kStatusLine = 29; // B14
inline constexpr std::int64_t kBaud = 115200;
inline constexpr std::int64_t kSlotPs = 5'000'000'000;
inline constexpr std::uint32_t kWell = 0x55;
inline constexpr std::uint32_t kFault = 0xEE;
// Start times (of the start bit, within the one-second period) of the
// faulty words, ascending.
std::span<const std::int64_t> faultTimes();
} // namespace intermittent

// Channel bits of the buses scene. A9/B9 carry the external clocks, A15,
// B14 and B15 their fixed levels as in the default scene; A14, B6..B8 and
// B10..B13 stay low.
namespace bus_channel {
inline constexpr int kSwdClk = 0;    // A0, SWCLK 250 kHz
inline constexpr int kSwdIo = 2;     // A1, SWDIO
inline constexpr int kTck = 4;       // A2, JTAG TCK 250 kHz
inline constexpr int kTms = 6;       // A3
inline constexpr int kTdi = 8;       // A4
inline constexpr int kTdo = 10;      // A5
inline constexpr int kMdc = 12;      // A6, MDC 250 kHz
inline constexpr int kMdio = 14;     // A7
inline constexpr int kUsbDp = 16;    // A8, USB low speed D+
inline constexpr int kUsbDm = 20;    // A10, D-
inline constexpr int kModbus = 22;   // A11, Modbus RTU 115200 baud 8E1
inline constexpr int kSmbusScl = 24; // A12, SMBus 100 kHz
inline constexpr int kSmbusSda = 26; // A13
inline constexpr int kFlashClk = 1;  // B0, SPI flash SCLK 250 kHz, mode 0
inline constexpr int kFlashMosi = 3; // B1
inline constexpr int kFlashMiso = 5; // B2
inline constexpr int kFlashCs = 7;   // B3, active low
inline constexpr int kEepromScl = 9;  // B4, EEPROM I2C 100 kHz
inline constexpr int kEepromSda = 11; // B5
} // namespace bus_channel

inline constexpr std::int64_t kBusClockPs = 4'000'000;     // 250 kHz: SWD, JTAG, MDIO, SPI
inline constexpr std::int64_t kBusI2cQuarterPs = 2'500'000; // 100 kHz I2C
inline constexpr std::int64_t kBusUsbBitPs = 666'667;      // 1.5 Mbit/s
inline constexpr std::int64_t kBusModbusBaud = 115200;

// Rates and timing of the protocols scene's traffic.
inline constexpr std::int64_t kSceneCanBitrate = 125000;
inline constexpr std::int64_t kSceneLinBaud = 19200;
inline constexpr std::int64_t kSceneManchesterBitrate = 100000;
inline constexpr std::int64_t kSceneParallelClockPs = 10'000'000; // 100 kHz
inline constexpr std::int64_t kSceneI2sClockPs = 5'000'000;       // 200 kHz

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
// negative), in the default scene or the one given.
std::uint32_t signalLevels(std::int64_t ps);
std::uint32_t signalLevels(Scene scene, std::int64_t ps);

// The levels read through the thresholds.
inline std::uint32_t readLevels(Scene scene, std::int64_t ps, double thresholdA, double thresholdB)
{
    return readMasks(thresholdA, thresholdB).apply(signalLevels(scene, ps));
}
inline std::uint32_t readLevels(std::int64_t ps, double thresholdA, double thresholdB)
{
    return readLevels(Scene::Default, ps, thresholdA, thresholdB);
}

} // namespace nx::sim
