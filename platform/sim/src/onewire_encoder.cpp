// 1-Wire as the bus shows it: reset and presence pulses and time slots, at
// standard and overdrive speed, with times inside the bus's limits.
#include "nx/sim/encoders.h"

namespace nx::sim {

namespace {

struct Speed {
    std::int64_t reset;        // master's reset low time
    std::int64_t presenceWait; // slave waits after the release ...
    std::int64_t presence;     // ... then holds the line low this long
    std::int64_t resetHigh;    // the whole time from the release to the first slot
    std::int64_t one;          // low time of a 1 (write or read)
    std::int64_t zero;         // low time of a written 0
    std::int64_t readZero;     // low time of a 0 a slave holds in a read slot
    std::int64_t slot;         // slot start to next slot start (recovery included)
};

constexpr std::int64_t kUsPs = 1'000'000;

constexpr Speed kStandard{480 * kUsPs, 30 * kUsPs, 120 * kUsPs, 480 * kUsPs,
                          6 * kUsPs,   60 * kUsPs, 30 * kUsPs,  65 * kUsPs};
constexpr Speed kOverdrive{70 * kUsPs, 3 * kUsPs, 10 * kUsPs, 48 * kUsPs, 1 * kUsPs, 8 * kUsPs, 4 * kUsPs, 10 * kUsPs};

const Speed& speed(bool overdrive) { return overdrive ? kOverdrive : kStandard; }

} // namespace

std::uint8_t dallasCrc8(std::span<const std::uint8_t> bytes)
{
    std::uint8_t crc = 0;
    for (std::uint8_t byte : bytes) {
        for (int i = 0; i < 8; ++i) {
            const bool mix = ((crc ^ (byte >> i)) & 1u) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (mix) {
                crc ^= 0x8C; // x^8 + x^5 + x^4 + 1, reflected
            }
        }
    }
    return crc;
}

std::vector<std::uint8_t> oneWireRom(std::uint8_t family, std::uint64_t serial)
{
    std::vector<std::uint8_t> rom{family};
    for (int k = 0; k < 6; ++k) {
        rom.push_back(static_cast<std::uint8_t>(serial >> (8 * k)));
    }
    rom.push_back(dallasCrc8(rom));
    return rom;
}

std::int64_t writeOneWireReset(WaveformBuilder& b, int io, std::int64_t t, bool overdrive)
{
    const Speed& s = speed(overdrive);
    b.set(io, t, false);
    b.set(io, t + s.reset, true);
    const std::int64_t release = t + s.reset;
    b.set(io, release + s.presenceWait, false);
    b.set(io, release + s.presenceWait + s.presence, true);
    return release + s.resetHigh;
}

std::int64_t writeOneWireByte(WaveformBuilder& b, int io, std::int64_t t, std::uint8_t value, bool overdrive,
                              bool read)
{
    const Speed& s = speed(overdrive);
    for (int i = 0; i < 8; ++i) {
        const bool one = ((value >> i) & 1u) != 0;
        const std::int64_t low = one ? s.one : (read ? s.readZero : s.zero);
        b.set(io, t, false);
        b.set(io, t + low, true);
        t += s.slot;
    }
    return t;
}

} // namespace nx::sim
