/*
 * Builds the simulated input signals and the helpers around them. Each scene is three periodic
 * waveforms made with WaveformBuilder. A scene is built on first request and kept for the life of
 * the program, and signalLevels ORs the three values at a time in picoseconds. The intermittent
 * scene uses a slow waveform that also carries one UART status word per slot, some of them marked
 * as faults, and faultTimes exposes those fault times. Scene names map to Scene values both ways.
 * readMasks turns two group thresholds into the ones and keep masks that samplers apply.
 */
#include "nx/sim/signals.h"

#include "signal_set.h"

#include <algorithm>
#include <random>
#include <vector>

namespace nx::sim {

namespace {

Waveform buildFast()
{
    namespace ch = channel;
    WaveformBuilder b(kFastPeriod);
    b.square(ch::kClock10MHz, 100 * kNs);
    b.square(ch::kClock1MHz, kClockAPeriodPs);
    b.square(ch::kClock125kHz, 8 * kUs);
    b.square(ch::kClock15kHz, 64 * kUs);
    b.square(ch::kClock2MHz, 500 * kNs);
    b.square(ch::kClock250kHz, kClockBPeriodPs);
    b.square(ch::kClock31kHz, 32 * kUs);
    // PWM: eight 32 us periods with duty 10 % .. 80 %.
    for (int k = 0; k < 8; ++k) {
        // Duty is (k + 1) / 10 of each 32 us period: k = 0 gives 3.2 us high, k = 7 gives 25.6 us.
        b.pulse(ch::kPwm, k * 32 * kUs, (k + 1) * 32 * kUs / 10);
    }
    // A 100 ns glitch every 64 us; a burst of 8 pulses at 1 MHz every 64 us.
    for (int k = 0; k < 4; ++k) {
        b.pulse(ch::kGlitch, k * 64 * kUs + 40 * kUs, 100 * kNs);
        for (int p = 0; p < 8; ++p) {
            // Each burst pulse is high for half of its 1 us slot.
            b.pulse(ch::kBurst, k * 64 * kUs + 10 * kUs + p * kUs, kUs / 2);
        }
    }
    // The counter on B0..B7 counts microseconds.
    for (int v = 0; v < 256; ++v) {
        for (int bit = 0; bit < 8; ++bit) {
            // Counter bits sit on every second channel from kCounterFirst. 256 one-microsecond
            // steps fill exactly one kFastPeriod, so the count wraps with the waveform.
            b.set(ch::kCounterFirst + 2 * bit, v * kUs, ((v >> bit) & 1) != 0);
        }
    }
    b.constant(ch::kHighA, true);
    b.constant(ch::kHighB, true);
    b.constant(ch::kLowB, false);
    return b.build();
}

Waveform buildTraffic()
{
    WaveformBuilder b(kTrafficPeriod);
    addI2cTraffic(b, channel::kI2cScl, channel::kI2cSda);
    addUartText(b, channel::kUartTx, 115200, 300 * kUs);
    addUartText(b, channel::kUart9600, 9600, 2 * kMs);
    addSpiTraffic(b, channel::kSpiSclk, channel::kSpiMosi, channel::kSpiMiso, channel::kSpiCs);
    return b.build();
}

Waveform buildSlow()
{
    WaveformBuilder b(kSlowPeriod);
    b.square(channel::kSlow1Hz, kSecond);
    b.square(channel::kSlow2Hz, kSecond / 2);
    b.square(channel::kSlow10Hz, kSecond / 10);
    return b.build();
}

// One UART word, 8N1, least significant bit first, its start bit at `t`;
// a low stop bit when `badStop`, the line idling high again after it.
void uartWord(WaveformBuilder& b, int bit, std::int64_t t, std::uint32_t word, bool badStop)
{
    // Bit k starts k bit times after t; the division truncates to whole picoseconds.
    auto edge = [&](int k) { return t + k * kSecond / intermittent::kBaud; };
    b.set(bit, edge(0), false);
    for (int k = 0; k < 8; ++k) {
        b.set(bit, edge(1 + k), ((word >> k) & 1u) != 0);
    }
    b.set(bit, edge(9), !badStop);
    b.set(bit, edge(10), true);
}

const std::vector<std::int64_t>& faultSlots()
{
    static const std::vector<std::int64_t> times = [] {
        std::vector<std::int64_t> out;
        // A fixed seed makes std::mt19937 yield the same slots on every run, about one slot in 20.
        std::mt19937 rng(7316);
        for (std::int64_t slot = 0; slot < kSlowPeriod / intermittent::kSlotPs; ++slot) {
            if (rng() % 20 == 0) {
                // Uses the same offset as the word times in buildSlowWithStatus, so the
                // exact-match lookup there finds these.
                out.push_back(slot * intermittent::kSlotPs + kMs);
            }
        }
        return out;
    }();
    return times;
}

// The slow square waves, and in the intermittent scene the status line.
Waveform buildSlowWithStatus()
{
    WaveformBuilder b(kSlowPeriod);
    b.square(channel::kSlow1Hz, kSecond);
    b.square(channel::kSlow2Hz, kSecond / 2);
    b.square(channel::kSlow10Hz, kSecond / 10);
    b.constant(intermittent::kStatusLine, true);
    const auto& faults = faultSlots();
    for (std::int64_t slot = 0; slot < kSlowPeriod / intermittent::kSlotPs; ++slot) {
        const std::int64_t t = slot * intermittent::kSlotPs + kMs;
        const bool fault = std::find(faults.begin(), faults.end(), t) != faults.end();
        // Fault slots send kFault with a low stop bit; the others send kWell with a normal one.
        uartWord(b, intermittent::kStatusLine, t, fault ? intermittent::kFault : intermittent::kWell, fault);
    }
    return b.build();
}

// Order matters: sceneName and sceneByName index this array directly.
constexpr std::string_view kSceneNames[] = {"default", "protocols", "intermittent", "buses"};

} // namespace

std::span<const std::string_view> sceneNames()
{
    return kSceneNames;
}

std::string_view sceneName(Scene scene)
{
    // Any Scene other than the three named ones reads as default.
    return kSceneNames[scene == Scene::Protocols ? 1 : scene == Scene::Intermittent ? 2 : scene == Scene::Buses ? 3 : 0];
}

std::optional<Scene> sceneByName(std::string_view name)
{
    if (name == kSceneNames[0]) {
        return Scene::Default;
    }
    if (name == kSceneNames[1]) {
        return Scene::Protocols;
    }
    if (name == kSceneNames[2]) {
        return Scene::Intermittent;
    }
    if (name == kSceneNames[3]) {
        return Scene::Buses;
    }
    return std::nullopt;
}

const SignalSet& signalSet(Scene scene)
{
    // Each scene is built on its first request and kept in a function-local static, which is
    // initialized once even with concurrent callers.
    if (scene == Scene::Protocols) {
        static const SignalSet protocols = buildProtocolScene();
        return protocols;
    }
    if (scene == Scene::Buses) {
        static const SignalSet buses = buildBusScene();
        return buses;
    }
    if (scene == Scene::Intermittent) {
        static const SignalSet intermittent{{buildFast(), buildTraffic(), buildSlowWithStatus()}};
        return intermittent;
    }
    static const SignalSet set{{buildFast(), buildTraffic(), buildSlow()}};
    return set;
}

std::uint32_t signalLevels(Scene scene, std::int64_t ps)
{
    const auto& s = signalSet(scene);
    return s.parts[0].valueAt(ps) | s.parts[1].valueAt(ps) | s.parts[2].valueAt(ps);
}

std::span<const std::int64_t> intermittent::faultTimes()
{
    return faultSlots();
}

std::uint32_t signalLevels(std::int64_t ps)
{
    return signalLevels(Scene::Default, ps);
}

ReadMasks readMasks(double thresholdA, double thresholdB)
{
    ReadMasks m;
    // A negative threshold forces the group's bits to one. A threshold below the group's high
    // voltage lets them follow the signal. Otherwise they are neither kept nor forced, and they
    // read zero.
    auto group = [&m](double threshold, double high, std::uint32_t bits) {
        if (0.0 > threshold) {
            m.ones |= bits;
        } else if (high > threshold) {
            m.keep |= bits;
        }
    };
    group(thresholdA, kGroupAHighVolts, kGroupABits);
    group(thresholdB, kGroupBHighVolts, kGroupBBits);
    return m;
}

} // namespace nx::sim
