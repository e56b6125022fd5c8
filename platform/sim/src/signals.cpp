#include "nx/sim/signals.h"

#include "signal_set.h"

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
        b.pulse(ch::kPwm, k * 32 * kUs, (k + 1) * 32 * kUs / 10);
    }
    // A 100 ns glitch every 64 us; a burst of 8 pulses at 1 MHz every 64 us.
    for (int k = 0; k < 4; ++k) {
        b.pulse(ch::kGlitch, k * 64 * kUs + 40 * kUs, 100 * kNs);
        for (int p = 0; p < 8; ++p) {
            b.pulse(ch::kBurst, k * 64 * kUs + 10 * kUs + p * kUs, kUs / 2);
        }
    }
    // The counter on B0..B7 counts microseconds.
    for (int v = 0; v < 256; ++v) {
        for (int bit = 0; bit < 8; ++bit) {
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

constexpr std::string_view kSceneNames[] = {"default", "protocols"};

} // namespace

std::span<const std::string_view> sceneNames()
{
    return kSceneNames;
}

std::string_view sceneName(Scene scene)
{
    return kSceneNames[scene == Scene::Protocols ? 1 : 0];
}

std::optional<Scene> sceneByName(std::string_view name)
{
    if (name == kSceneNames[0]) {
        return Scene::Default;
    }
    if (name == kSceneNames[1]) {
        return Scene::Protocols;
    }
    return std::nullopt;
}

const SignalSet& signalSet(Scene scene)
{
    if (scene == Scene::Protocols) {
        static const SignalSet protocols = buildProtocolScene();
        return protocols;
    }
    static const SignalSet set{{buildFast(), buildTraffic(), buildSlow()}};
    return set;
}

std::uint32_t signalLevels(Scene scene, std::int64_t ps)
{
    const auto& s = signalSet(scene);
    return s.parts[0].valueAt(ps) | s.parts[1].valueAt(ps) | s.parts[2].valueAt(ps);
}

std::uint32_t signalLevels(std::int64_t ps)
{
    return signalLevels(Scene::Default, ps);
}

ReadMasks readMasks(double thresholdA, double thresholdB)
{
    ReadMasks m;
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
