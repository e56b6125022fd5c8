// The fast decoders against the plain reference and against the traffic
// that was sent, on seeded random traffic and random noise.
#include "reference.h"
#include "traffic.h"

#include <gtest/gtest.h>

#include <ostream>

namespace nx::decode {
// gtest finds this PrintTo through the Frame type's namespace and uses it to print frames when an
// assertion fails. It writes the kind, the sample span, the value in hex, the flags and the three
// part boundaries. std::dec switches back to decimal so the boundaries are not printed in hex.
void PrintTo(const Frame& f, std::ostream* os)
{
    *os << kindText(f.kind) << " [" << f.start << "," << f.end << "] 0x" << std::hex << f.value
        << std::dec << " {" << flagsText(f.flags) << "} parts " << f.parts.data << "/"
        << f.parts.parity << "/" << f.parts.stop;
}
} // namespace nx::decode

namespace {

using namespace nx::decode;
using nxtest::noise;

// Both ends are inclusive, since uniform_int_distribution draws from the closed range [lo, hi].
int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Two different channels.
std::pair<int, int> twoChannels(std::mt19937& rng)
{
    const int a = pick(rng, 0, 31);
    // b is drawn from 31 values and moved up by one when it reaches a, so it covers 0..31 except a
    // with equal odds. For a=5: b=5 gives 6, and b=4 stays 4.
    int b = pick(rng, 0, 30);
    return {a, b >= a ? b + 1 : b};
}

TEST(DecoderAgainstReference, I2cTraffic)
{
    // Each seed gets a fresh generator, and every failure message names its seed, so one failing
    // case can be run again on its own.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const auto [scl, sda] = twoChannels(rng);
        const I2cSettings s{scl, sda};
        const auto t = nxtest::i2cTraffic(rng, s, 40);
        const Frames fast = decodeI2c(t.words, s);
        // The traffic builder also returns the frames it sent, so the fast decoder is checked
        // against the truth as well as against the reference.
        ASSERT_EQ(fast, t.expected) << "seed " << seed;
        ASSERT_EQ(fast, reference::i2c(t.words, s)) << "seed " << seed;
    }
}

TEST(DecoderAgainstReference, UartTraffic)
{
    for (unsigned seed = 1; seed <= 80; ++seed) {
        std::mt19937 rng(seed);
        UartSettings s;
        s.channel = pick(rng, 0, 31);
        // A fractional samplesPerBit makes the bit centres fall between whole samples.
        s.samplesPerBit = std::uniform_real_distribution<double>(2.0, 24.0)(rng);
        s.dataBits = pick(rng, 5, 16);
        // Parity takes all five values 0..4.
        s.parity = static_cast<Parity>(pick(rng, 0, 4));
        s.stopBits = pick(rng, 1, 2);
        s.msbFirst = pick(rng, 0, 1) != 0;
        s.inverted = pick(rng, 0, 1) != 0;
        const auto t = nxtest::uartTraffic(rng, s, 60);
        const Frames fast = decodeUart(t.words, s);
        ASSERT_EQ(fast, t.expected) << "seed " << seed;
        ASSERT_EQ(fast, reference::uart(t.words, s)) << "seed " << seed;
    }
}

TEST(DecoderAgainstReference, SpiTraffic)
{
    for (unsigned seed = 1; seed <= 80; ++seed) {
        std::mt19937 rng(seed);
        SpiSettings s;
        const auto [clock, data] = twoChannels(rng);
        s.clock = clock;
        s.data = data;
        // One time in four there is no chip select. A channel that collides with clock or data is
        // turned into -1.
        s.chipSelect = pick(rng, 0, 3) == 0 ? -1 : pick(rng, 0, 31);
        if (s.chipSelect == s.clock || s.chipSelect == s.data) s.chipSelect = -1;
        s.mode = pick(rng, 0, 3);
        s.frameBits = pick(rng, 4, 32);
        s.msbFirst = pick(rng, 0, 1) != 0;
        s.csActiveHigh = pick(rng, 0, 1) != 0;
        const auto t = nxtest::spiTraffic(rng, s, 30);
        const Frames fast = decodeSpi(t.words, s);
        ASSERT_EQ(fast, t.expected) << "seed " << seed;
        ASSERT_EQ(fast, reference::spi(t.words, s)) << "seed " << seed;
    }
}

// Anything at all on the lines: both decoders must read it the same way.
TEST(DecoderAgainstReference, Noise)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        // Noise has no sent frames, so only agreement between the two decoders is checked. The
        // length is between 1 and 20000 words.
        const auto words = noise(rng, static_cast<std::size_t>(pick(rng, 1, 20000)), pick(rng, 1, 60));
        const auto [a, b] = twoChannels(rng);
        // EXPECT rather than ASSERT, so the UART and SPI comparisons still run for this seed if
        // I2C differs.
        EXPECT_EQ(decodeI2c(words, {a, b}), reference::i2c(words, {a, b})) << "seed " << seed;

        UartSettings u;
        u.channel = a;
        u.samplesPerBit = std::uniform_real_distribution<double>(2.0, 12.0)(rng);
        u.dataBits = pick(rng, 5, 16);
        u.parity = static_cast<Parity>(pick(rng, 0, 4));
        u.stopBits = pick(rng, 1, 2);
        // msbFirst is left at its default here.
        u.inverted = pick(rng, 0, 1) != 0;
        EXPECT_EQ(decodeUart(words, u), reference::uart(words, u)) << "seed " << seed;

        SpiSettings p;
        p.clock = a;
        p.data = b;
        // Unlike the SpiTraffic test, this chip select may land on the clock or data channel. The
        // reference's hasCs check ignores it only when it is the clock.
        p.chipSelect = pick(rng, -1, 31);
        p.mode = pick(rng, 0, 3);
        p.frameBits = pick(rng, 4, 32);
        p.msbFirst = pick(rng, 0, 1) != 0;
        p.csActiveHigh = pick(rng, 0, 1) != 0;
        EXPECT_EQ(decodeSpi(words, p), reference::spi(words, p)) << "seed " << seed;
    }
}

} // namespace
