#include "protocol_capture.h"

#include <nx/sim/encoders.h>

#include <vector>

namespace nxbench {
namespace {

constexpr std::int64_t kUs = 1'000'000;       // picoseconds
constexpr std::int64_t kSample = 1 * kUs;     // kBusyPeriod
constexpr std::int64_t kPattern = 200'000 * kUs; // the traffic repeats after 200K samples

// Channels, as the protocols scene of the simulated instrument has them.
constexpr int kCanRx = 14, kLinRx = 16, kOneWire = 20, kManchester = 22;
constexpr int kI2sSck = 24, kI2sWs = 26, kI2sSd = 28;
constexpr int kParallelClock = 17;
constexpr int kParallelData[8] = {1, 3, 5, 7, 9, 11, 13, 15};

// A small deterministic generator for the data bytes.
class Lcg {
public:
    std::uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }

private:
    std::uint32_t state_ = 12345;
};

// Writes messages from t = 0 until the pattern is full; each writer returns
// the time after its message, or 0 when it did not fit.
template <typename Write>
void fill(Write write)
{
    std::int64_t t = 0;
    for (;;) {
        const std::int64_t next = write(t);
        if (next == 0)
            return;
        t = next;
    }
}

void can(nx::sim::WaveformBuilder& b)
{
    constexpr std::int64_t bit = 10 * kUs; // 100 kbit/s, 10 samples a bit
    b.constant(kCanRx, true);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        nx::sim::CanFrame f;
        f.extended = k % 3 == 1;
        f.id = f.extended ? r.next() & 0x1FFFFFFFu : r.next() & 0x7FFu;
        f.rtr = k % 11 == 5;
        f.dlc = static_cast<std::uint8_t>(k % 9);
        if (!f.rtr)
            for (unsigned i = 0; i < k % 9; ++i)
                f.data.push_back(r.byte());
        ++k;
        if (t + 160 * bit > kPattern)
            return 0;
        return nx::sim::writeCanFrame(b, kCanRx, t, bit, f);
    });
}

void lin(nx::sim::WaveformBuilder& b)
{
    constexpr std::int64_t bit = 1'000'000'000'000 / 19200;
    b.constant(kLinRx, true);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        nx::sim::LinFrame f;
        f.id = static_cast<std::uint8_t>(r.next() & 0x3F);
        for (unsigned i = 0; i < 2 + k % 7; ++i)
            f.data.push_back(r.byte());
        ++k;
        if (t + 140 * bit > kPattern)
            return 0;
        return nx::sim::writeLinFrame(b, kLinRx, t + bit, bit, f) + bit;
    });
}

void oneWire(nx::sim::WaveformBuilder& b)
{
    b.constant(kOneWire, true);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        if (t + 20'000 * kUs > kPattern)
            return 0;
        t = nx::sim::writeOneWireReset(b, kOneWire, t, false);
        const bool read = k++ % 2 == 0;
        t = nx::sim::writeOneWireByte(b, kOneWire, t, read ? 0x33 : 0x55, false);
        for (std::uint8_t v : nx::sim::oneWireRom(0x28, (std::uint64_t{r.next()} << 24) | r.next()))
            t = nx::sim::writeOneWireByte(b, kOneWire, t, v, false, read);
        // A function command and a few bytes of a scratchpad.
        t = nx::sim::writeOneWireByte(b, kOneWire, t, 0xBE, false);
        for (int i = 0; i < 9; ++i)
            t = nx::sim::writeOneWireByte(b, kOneWire, t, r.byte(), false, true);
        return t;
    });
}

void manchester(nx::sim::WaveformBuilder& b)
{
    constexpr std::int64_t bit = 10 * kUs; // 100 kbit/s
    b.constant(kManchester, false);
    Lcg r;
    fill([&](std::int64_t t) -> std::int64_t {
        std::vector<std::uint64_t> words{0xA5};
        for (int i = 0; i < 15; ++i)
            words.push_back(r.byte());
        if (t + 17 * 8 * bit > kPattern)
            return 0;
        return nx::sim::writeManchesterFrame(b, kManchester, t, bit, words, {}) + 3 * bit;
    });
}

void parallel(nx::sim::WaveformBuilder& b)
{
    constexpr std::int64_t clock = 8 * kUs;
    b.constant(kParallelClock, false);
    Lcg r;
    std::vector<std::uint32_t> words;
    for (std::int64_t t = 0; t + clock <= kPattern; t += clock)
        words.push_back(r.byte());
    nx::sim::writeParallelWords(b, kParallelClock, kParallelData, 0, clock, words);
}

void i2s(nx::sim::WaveformBuilder& b)
{
    constexpr std::int64_t clock = 8 * kUs;
    Lcg r;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frames(static_cast<std::size_t>(kPattern / (32 * clock)));
    for (auto& f : frames)
        f = {r.next() & 0xFFFFu, r.next() & 0xFFFFu};
    nx::sim::writeI2sFrames(b, kI2sSck, kI2sWs, kI2sSd, 0, clock, 16, frames);
}

std::uint32_t channelsOf(Traffic traffic)
{
    switch (traffic) {
    case Traffic::Can: return 1u << kCanRx;
    case Traffic::Lin: return 1u << kLinRx;
    case Traffic::OneWire: return 1u << kOneWire;
    case Traffic::Manchester: return 1u << kManchester;
    case Traffic::Parallel: return 0x0002AAAAu; // B0..B8
    case Traffic::I2s: return (1u << kI2sSck) | (1u << kI2sWs) | (1u << kI2sSd);
    }
    return 0;
}

void build(Traffic traffic, bool glitches, std::vector<std::uint32_t>& words)
{
    nx::sim::WaveformBuilder b(kPattern);
    switch (traffic) {
    case Traffic::Can: can(b); break;
    case Traffic::Lin: lin(b); break;
    case Traffic::OneWire: oneWire(b); break;
    case Traffic::Manchester: manchester(b); break;
    case Traffic::Parallel: parallel(b); break;
    case Traffic::I2s: i2s(b); break;
    }
    words.resize(kBusySamples);
    b.build().sample(0, kSample, words.data(), words.size());
    // A counter on the lines no decoder here reads, so the words are not all alike.
    const std::uint32_t mine = channelsOf(traffic);
    for (std::uint32_t i = 0; i < kBusySamples; ++i)
        words[i] |= (i & 0x7u) << 29 & ~mine;
    if (!glitches)
        return;
    // One-sample glitches about every 100K samples, taking the lines in
    // turn, each inside a run of its line so that it is a glitch and
    // nothing else: the filter gives back the clean capture.
    std::vector<std::uint32_t> lines;
    for (int c = 0; c < 32; ++c)
        if ((mine >> c) & 1u)
            lines.push_back(1u << c);
    std::size_t turn = 0;
    Lcg r;
    for (std::uint32_t i = 50'000; i + 3 < kBusySamples; i += 90'000 + r.next() % 20'000) {
        const std::uint32_t bit = lines[turn];
        // Three samples of the line's level on either side, so that what
        // is left on each side is no glitch itself.
        auto steady = [&](std::uint32_t k) {
            for (std::uint32_t d = 1; d <= 3; ++d)
                if (((words[k - d] ^ words[k]) & bit) != 0 || ((words[k + d] ^ words[k]) & bit) != 0)
                    return false;
            return true;
        };
        for (std::uint32_t k = i; k + 3 < kBusySamples && k < i + 1000; ++k) {
            if (steady(k)) {
                words[k] ^= bit;
                turn = (turn + 1) % lines.size();
                break;
            }
        }
    }
}

} // namespace

std::string decoderFor(Traffic traffic)
{
    switch (traffic) {
    case Traffic::Can: return "can:rx=A7,bitrate=100000";
    case Traffic::Lin: return "lin:rx=A8,baud=19200";
    case Traffic::OneWire: return "onewire:io=A10";
    case Traffic::Manchester: return "manchester:in=A11,bitrate=100000";
    case Traffic::Parallel: return "parallel:clk=B8,data=B0+B1+B2+B3+B4+B5+B6+B7";
    case Traffic::I2s: return "i2s:sck=A12,ws=A13,sd=A14";
    }
    return {};
}

std::span<const std::uint32_t> protocolCapture(Traffic traffic, bool glitches)
{
    static std::vector<std::uint32_t> words;
    static Traffic builtTraffic = Traffic::Can;
    static bool builtGlitches = false;
    if (words.empty() || builtTraffic != traffic || builtGlitches != glitches) {
        std::vector<std::uint32_t>().swap(words); // free the last one before the next is made
        build(traffic, glitches, words);
        builtTraffic = traffic;
        builtGlitches = glitches;
    }
    return words;
}

} // namespace nxbench
