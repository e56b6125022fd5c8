#pragma once
// The instrument's input signals as three periodic waveforms on disjoint
// channel bits: fast clocks and the counter (256 us), serial traffic (20 ms)
// and slow square waves (1 s). Built once a scene, shared read-only.
#include "nx/sim/signals.h"
#include "nx/sim/waveform.h"

#include <array>

namespace nx::sim {

inline constexpr std::int64_t kPs = 1;
inline constexpr std::int64_t kNs = 1000 * kPs;
inline constexpr std::int64_t kUs = 1000 * kNs;
inline constexpr std::int64_t kMs = 1000 * kUs;
inline constexpr std::int64_t kSecond = 1000 * kMs;

inline constexpr std::int64_t kFastPeriod = 256 * kUs;
inline constexpr std::int64_t kTrafficPeriod = 20 * kMs;
inline constexpr std::int64_t kSlowPeriod = kSecond;

struct SignalSet {
    std::array<Waveform, 3> parts; // fast, traffic, slow
};

const SignalSet& signalSet(Scene scene = Scene::Default);
SignalSet buildProtocolScene();
SignalSet buildBusScene();

// Serial traffic written into a builder of period kTrafficPeriod.
void addI2cTraffic(WaveformBuilder& b, int scl, int sda);
void addUartText(WaveformBuilder& b, int tx, std::int64_t baud, std::int64_t lineGap);
void addSpiTraffic(WaveformBuilder& b, int sclk, int mosi, int miso, int cs);

} // namespace nx::sim
