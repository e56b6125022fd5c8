// Manchester-coded words, clocked parallel words and I2S frames.
#include "nx/sim/encoders.h"

namespace nx::sim {

std::int64_t writeManchesterFrame(WaveformBuilder& b, int line, std::int64_t t, std::int64_t bitPs,
                                  std::span<const std::uint64_t> words, const ManchesterFormat& format,
                                  int extraBits, std::uint64_t extraValue)
{
    std::int64_t at = t;
    auto bit = [&](bool one) {
        // IEEE: a 1 is low then high; Thomas the other way round.
        const bool firstHalf = one != format.ieee;
        b.set(line, at, firstHalf);
        b.set(line, at + bitPs / 2, !firstHalf);
        at += bitPs;
    };
    auto word = [&](std::uint64_t v, int count) {
        for (int i = 0; i < count; ++i) {
            const int shift = format.msbFirst ? format.bits - 1 - i : i;
            bit(((v >> shift) & 1u) != 0);
        }
    };
    for (std::uint64_t w : words) {
        word(w, format.bits);
    }
    if (extraBits > 0) {
        word(extraValue, extraBits);
    }
    b.set(line, at, false); // back to idle
    return at;
}

std::int64_t writeParallelWords(WaveformBuilder& b, int clock, std::span<const int> data, std::int64_t t,
                                std::int64_t clockPs, std::span<const std::uint32_t> words)
{
    std::int64_t at = t;
    for (std::uint32_t w : words) {
        b.set(clock, at, false);
        for (std::size_t k = 0; k < data.size(); ++k) {
            b.set(data[k], at, ((w >> k) & 1u) != 0);
        }
        b.set(clock, at + clockPs / 2, true);
        at += clockPs;
    }
    b.set(clock, at, false);
    return at;
}

std::int64_t writeI2sFrames(WaveformBuilder& b, int sck, int ws, int sd, std::int64_t t, std::int64_t clockPs,
                            int bits, std::span<const std::pair<std::uint32_t, std::uint32_t>> frames)
{
    // Clock period j starts with SCK falling at t + j * clockPs; WS and SD
    // change there, the receiver takes them at the rising edge in its middle.
    auto period = [&](std::int64_t j) { return t + j * clockPs; };
    std::int64_t j = 0;
    for (const auto& [left, right] : frames) {
        const std::uint32_t words[2] = {left, right};
        for (int side = 0; side < 2; ++side) {
            b.set(ws, period(j), side == 1);
            for (int i = 0; i < bits; ++i) {
                // The MSB one clock after WS changes.
                b.set(sd, period(j + 1 + i), ((words[side] >> (bits - 1 - i)) & 1u) != 0);
            }
            j += bits;
        }
    }
    for (std::int64_t k = 0; k <= j; ++k) {
        b.set(sck, period(k), false);
        b.set(sck, period(k) + clockPs / 2, true);
    }
    b.set(sck, period(j + 1), false);
    return period(j);
}

} // namespace nx::sim
