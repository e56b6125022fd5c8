// LIN frames as a master and its slave put them on the bus: the header
// (break, delimiter, sync, protected identifier) and the response (data
// and checksum), bytes as 8N1 characters, least significant bit first.
#include "nx/sim/encoders.h"

namespace nx::sim {

namespace {

constexpr int kBreakBits = 13;
constexpr int kDelimiterBits = 1;

} // namespace

std::uint8_t linProtectedId(std::uint8_t id)
{
    const auto bit = [id](int k) { return (id >> k) & 1u; };
    const unsigned p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const unsigned p1 = (bit(1) ^ bit(3) ^ bit(4) ^ bit(5)) ^ 1u;
    return static_cast<std::uint8_t>((id & 0x3Fu) | (p0 << 6) | (p1 << 7));
}

std::uint8_t linChecksum(std::uint8_t protectedId, std::span<const std::uint8_t> data, bool enhanced)
{
    unsigned sum = enhanced ? protectedId : 0u;
    for (std::uint8_t d : data) {
        sum += d;
        if (sum > 0xFF) {
            sum -= 0xFF; // the carry goes back in
        }
    }
    return static_cast<std::uint8_t>(~sum & 0xFFu);
}

std::int64_t writeLinFrame(WaveformBuilder& b, int rx, std::int64_t t, std::int64_t bitPs, const LinFrame& f)
{
    // Bit k of the frame starts at t + k * bitPs.
    std::int64_t k = 0;
    auto put = [&](bool level, int count) {
        b.set(rx, t + k * bitPs, level);
        k += count;
    };
    auto byte = [&](std::uint8_t v) {
        put(false, 1); // start bit
        for (int i = 0; i < 8; ++i) {
            put(((v >> i) & 1u) != 0, 1);
        }
        put(true, 1); // stop bit
    };
    put(false, kBreakBits);
    put(true, kDelimiterBits);
    byte(0x55);
    const std::uint8_t pid = linProtectedId(f.id);
    byte(pid);
    if (!f.data.empty()) {
        const bool diagnostic = (f.id & 0x3F) == 0x3C || (f.id & 0x3F) == 0x3D;
        for (std::uint8_t d : f.data) {
            byte(d);
        }
        std::uint8_t sum = linChecksum(pid, f.data, f.enhanced && !diagnostic);
        if (f.badChecksum) {
            sum = static_cast<std::uint8_t>(~sum);
        }
        byte(sum);
    }
    return t + k * bitPs;
}

} // namespace nx::sim
