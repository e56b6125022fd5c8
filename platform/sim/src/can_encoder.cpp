// CAN 2.0 frames as a transmitter puts them on the bus: bit stuffing from
// SOF to the end of the CRC (a complementary bit after five equal ones),
// CRC-15 over the unstuffed bits, then the fixed-form tail.
#include "nx/sim/encoders.h"

#include <algorithm>

namespace nx::sim {

namespace {

constexpr int kEofBits = 7;
constexpr int kIntermissionBits = 3;
constexpr int kErrorFlagBits = 6;
constexpr int kErrorDelimiterBits = 8;

void pushBits(std::vector<bool>& bits, std::uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        bits.push_back(((value >> i) & 1u) != 0);
    }
}

// SOF to the last data bit, unstuffed (dominant = false).
std::vector<bool> headerAndData(const CanFrame& f)
{
    std::vector<bool> bits;
    bits.push_back(false); // SOF
    const std::uint8_t dlc = f.data.empty() || f.rtr ? f.dlc : static_cast<std::uint8_t>(std::min<std::size_t>(f.data.size(), 8));
    if (f.extended) {
        pushBits(bits, f.id >> 18, 11);
        bits.push_back(true); // SRR
        bits.push_back(true); // IDE
        pushBits(bits, f.id & 0x3FFFF, 18);
        bits.push_back(f.rtr);
        bits.push_back(false); // r1
        bits.push_back(false); // r0
    } else {
        pushBits(bits, f.id & 0x7FF, 11);
        bits.push_back(f.rtr);
        bits.push_back(false); // IDE
        bits.push_back(false); // r0
    }
    pushBits(bits, dlc & 0xF, 4);
    if (!f.rtr) {
        for (std::size_t k = 0; k < f.data.size() && k < 8; ++k) {
            pushBits(bits, f.data[k], 8);
        }
    }
    return bits;
}

} // namespace

std::uint16_t canCrc15(const std::vector<bool>& bits)
{
    std::uint16_t crc = 0;
    for (bool b : bits) {
        const bool next = b != (((crc >> 14) & 1u) != 0);
        crc = static_cast<std::uint16_t>((crc << 1) & 0x7FFF);
        if (next) {
            crc ^= 0x4599;
        }
    }
    return crc;
}

std::vector<bool> canStuffedBits(const CanFrame& f)
{
    std::vector<bool> plain = headerAndData(f);
    std::uint16_t crc = canCrc15(plain);
    if (f.badCrc) {
        crc ^= 1u;
    }
    pushBits(plain, crc, 15);
    std::vector<bool> out;
    int run = 0;
    bool level = true;
    for (bool b : plain) {
        if (run == 5) {
            if (f.stuffError) {
                // The stuff bit is missing: the sixth equal bit is the error.
                out.push_back(level);
                return out;
            }
            out.push_back(!level);
            level = !level;
            run = 1;
        }
        out.push_back(b);
        run = b == level ? run + 1 : 1;
        level = b;
    }
    if (run == 5) {
        out.push_back(!level); // five equal bits at the end of the CRC are stuffed too
    }
    return out;
}

std::int64_t writeCanFrame(WaveformBuilder& b, int rx, std::int64_t t, std::int64_t bitPs, const CanFrame& f)
{
    std::int64_t at = t;
    auto put = [&](bool level, int count) {
        for (int i = 0; i < count; ++i) {
            b.set(rx, at, level);
            at += bitPs;
        }
    };
    for (bool bit : canStuffedBits(f)) {
        put(bit, 1);
    }
    if (f.stuffError) {
        put(false, kErrorFlagBits);
        put(true, kErrorDelimiterBits + kIntermissionBits);
        return at;
    }
    put(true, 1);       // CRC delimiter
    put(!f.acked, 1);   // ACK slot
    put(true, 1);       // ACK delimiter
    put(true, kEofBits + kIntermissionBits);
    return at;
}

} // namespace nx::sim
