// Small hand-made captures: cut words, parity and framing errors, glitches,
// SPI in every mode and bit order.
#include "traffic.h"

#include <gtest/gtest.h>

namespace {

using namespace nx::decode;
using nxtest::Trace;

// One UART word, LSB first, bits of exactly `spb` samples; `stop` is the
// level of the stop bit, `parity` the parity bit level (none when < 0).
void uartWord(Trace& t, int ch, int spb, unsigned value, int bits, int parity, bool stop)
{
    // The start bit is low. A word of 8 bits with no parity at spb 10 takes 100 samples, plus 30
    // samples of idle after it.
    t.set(ch, false);
    t.hold(spb);
    for (int b = 0; b < bits; ++b) {
        t.set(ch, ((value >> b) & 1) != 0);
        t.hold(spb);
    }
    // A parity bit is sent only when parity is 0 or more.
    if (parity >= 0) {
        t.set(ch, parity != 0);
        t.hold(spb);
    }
    t.set(ch, stop);
    t.hold(spb);
    // Three bits of idle high after the stop bit keep the next word's falling start edge apart.
    t.set(ch, true);
    t.hold(3 * spb);
}

// Sets ten samples a bit and the given parity; every other field keeps its default.
UartSettings uart8(int ch, Parity p = Parity::None)
{
    UartSettings s;
    s.channel = ch;
    s.samplesPerBit = 10;
    s.parity = p;
    return s;
}

TEST(UartCases, WordCutByTheEndOfTheCapture)
{
    Trace t;
    t.set(3, true);
    t.hold(5);
    uartWord(t, 3, 10, 'A', 8, -1, true);
    // 57 samples reach two samples into the fifth data bit, too few for it to count. The value
    // then holds only 'A' & 0xF = 1.
    t.words.resize(5 + 10 + 4 * 10 + 2); // start bit and four data bits
    const Frames f = decodeUart(t.words, uart8(3));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].flags, kIncomplete);
    EXPECT_EQ(f[0].value, 'A' & 0xFu);
    // The word starts at its falling edge, after 5 idle samples.
    EXPECT_EQ(f[0].start, 5u);
    // A cut word ends on the capture's last sample.
    EXPECT_EQ(f[0].end, t.words.size() - 1);
}

TEST(UartCases, ParityAndFramingErrors)
{
    Trace t;
    t.set(0, true);
    t.hold(4);
    uartWord(t, 0, 10, 0x31, 8, 0, true);  // three ones and a 0: odd, wrong for even
    uartWord(t, 0, 10, 0x31, 8, 1, true);  // right
    uartWord(t, 0, 10, 0x32, 8, 1, false); // parity right, stop bit low
    const Frames f = decodeUart(t.words, uart8(0, Parity::Even));
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].flags, kParityError);
    EXPECT_EQ(f[1].flags, 0);
    EXPECT_EQ(f[2].flags, kFramingError);
    EXPECT_EQ(f[2].value, 0x32u);
    // flagsText names each set flag, separated by a space.
    EXPECT_EQ(flagsText(f[0].flags | f[2].flags), "parity-error framing-error");
}

TEST(UartCases, MarkAndSpaceParity)
{
    Trace t;
    t.set(0, true);
    t.hold(4);
    uartWord(t, 0, 10, 0x55, 8, 1, true);
    uartWord(t, 0, 10, 0x55, 8, 0, true);
    const Frames mark = decodeUart(t.words, uart8(0, Parity::Mark));
    const Frames space = decodeUart(t.words, uart8(0, Parity::Space));
    ASSERT_EQ(mark.size(), 2u);
    ASSERT_EQ(space.size(), 2u);
    // The second frame's flags are shifted into the upper byte so one compare checks both frames.
    // Mark parity expects a 1, so only the second word (parity 0) is flagged; space parity is the
    // reverse.
    EXPECT_EQ(mark[0].flags | (mark[1].flags << 8), kParityError << 8);
    EXPECT_EQ(space[0].flags | (space[1].flags << 8), kParityError);
}

TEST(UartCases, GlitchNarrowerThanHalfABitIsNoWord)
{
    Trace t;
    t.set(0, true);
    t.hold(20);
    t.set(0, false);
    t.hold(3); // 0.3 bit low
    t.set(0, true);
    t.hold(20);
    uartWord(t, 0, 10, 'x', 8, -1, true);
    const Frames f = decodeUart(t.words, uart8(0));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].value, static_cast<unsigned>('x'));
    // 43 = 20 + 3 + 20: the word is found at its own start bit, after the glitch.
    EXPECT_EQ(f[0].start, 43u);
    EXPECT_EQ(f[0].flags, 0);
}

TEST(UartCases, InvertedMsbFirstAndWideWords)
{
    // 12 bits, MSB first, inverted levels: idle low, start bit high.
    Trace t;
    const unsigned value = 0xA53;
    t.set(1, false);
    t.hold(7);
    t.set(1, true);
    t.hold(8);
    for (int b = 11; b >= 0; --b) {
        // With inverted levels a 1 bit is sent low.
        t.set(1, ((value >> b) & 1) == 0);
        t.hold(8);
    }
    t.set(1, false);
    t.hold(16);
    UartSettings s;
    s.channel = 1;
    s.samplesPerBit = 8;
    s.dataBits = 12;
    s.msbFirst = true;
    s.inverted = true;
    s.stopBits = 2;
    const Frames f = decodeUart(t.words, s);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].value, value);
    EXPECT_EQ(f[0].flags, 0);
    // 15 bits (start, 12 data, 2 stop) of 8 samples from sample 7 end at sample 126.
    EXPECT_EQ(f[0].end, 7u + 15 * 8 - 1);
}

TEST(UartCases, UnusableSettingsGiveNothing)
{
    const std::vector<std::uint32_t> w(100, 0);
    UartSettings s = uart8(0);
    // 1.5 samples a bit is rejected.
    s.samplesPerBit = 1.5;
    EXPECT_TRUE(decodeUart(w, s).empty());
    s.samplesPerBit = 10;
    // 17 data bits are rejected too.
    s.dataBits = 17;
    EXPECT_TRUE(decodeUart(w, s).empty());
    // SCL and SDA on one channel, and an empty capture, each give no I2C frames.
    EXPECT_TRUE(decodeI2c(w, {3, 3}).empty());
    EXPECT_TRUE(decodeI2c({}, {0, 2}).empty());
    SpiSettings p;
    p.frameBits = 33;
    EXPECT_TRUE(decodeSpi(w, p).empty());
}

// I2C: start, then five address bits, then the capture ends.
TEST(I2cCases, AddressCutByTheEndOfTheCapture)
{
    Trace t;
    t.set(0, true); // SCL
    t.set(2, true); // SDA
    t.hold(4);
    t.set(2, false); // START at 4
    t.hold(2);
    for (int b = 0; b < 5; ++b) {
        t.set(0, false);
        // The address goes out MSB first, SDA changing while SCL is low. Five bits of 0xA0 read
        // 10100 = 0x14.
        t.set(2, (0xA0 >> (7 - b)) & 1);
        t.hold(2);
        t.set(0, true);
        t.hold(2);
    }
    const Frames f = decodeI2c(t.words, {0, 2});
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].kind, FrameKind::Start);
    EXPECT_EQ(f[0].start, 4u);
    EXPECT_EQ(f[1].kind, FrameKind::Address);
    EXPECT_EQ(f[1].flags, kIncomplete);
    EXPECT_EQ(f[1].value, 0xA0u >> 3); // the five bits that came
    EXPECT_EQ(f[1].end, t.words.size() - 1);
}

TEST(I2cCases, TrafficBeforeTheFirstStartIsIgnored)
{
    Trace t;
    t.set(0, false);
    t.set(2, true);
    // SCL toggles while SDA stays high, so no START is seen and the clocks before it are dropped.
    for (int b = 0; b < 12; ++b) {
        t.set(0, b % 2 == 0);
        t.hold(3);
    }
    t.set(0, true);
    t.hold(3);
    t.set(2, false); // a stop first would be ignored; here a START
    t.hold(3);
    const Frames f = decodeI2c(t.words, {0, 2});
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, FrameKind::Start);
}

// SPI: one 8-bit word 0x1D and a 4-bit word cut by chip select, in every
// mode and both bit orders, chip select low or high.
struct SpiCase {
    // mode holds CPOL in bit 1 and CPHA in bit 0.
    int mode;
    bool msbFirst;
    bool csHigh;
};

class SpiModes : public ::testing::TestWithParam<SpiCase> {};

TEST_P(SpiModes, WordsInEveryModeAndOrder)
{
    const SpiCase c = GetParam();
    const int clk = 6, mosi = 8, cs = 12;
    // For example, mode 2 gives cpol 1 and cpha 0: idle high, sampled on the first edge.
    const bool cpol = (c.mode >> 1) & 1, cpha = c.mode & 1;
    Trace t;
    t.set(clk, cpol);
    t.set(cs, !c.csHigh);
    t.hold(5);
    t.set(cs, c.csHigh);
    t.hold(2);
    std::vector<std::uint32_t> sampledAt;
    // sampledAt records the sample of the edge the mode samples on: the return to idle when cpha
    // is set, otherwise the first edge after two samples of setup.
    auto send = [&](unsigned value, int bits, int width) {
        for (int b = 0; b < bits; ++b) {
            // The bit positions count within width, so the cut word sends bits 7, 6, 5 of 0x0B
            // when MSB first.
            const int pos = c.msbFirst ? width - 1 - b : b;
            t.set(mosi, (value >> pos) & 1);
            if (cpha) {
                t.set(clk, !cpol);
                t.hold(2);
                t.set(clk, cpol);
            } else {
                t.hold(2);
                t.set(clk, !cpol);
            }
            sampledAt.push_back(t.now());
            t.hold(2);
            if (!cpha) t.set(clk, cpol);
        }
    };
    send(0x1D, 8, 8);
    send(0x0B, 3, 8); // cut: chip select goes inactive after three bits
    t.hold(2);
    const std::uint32_t csOff = t.now();
    t.set(cs, !c.csHigh);
    t.hold(6);
    SpiSettings s;
    s.clock = clk;
    s.data = mosi;
    s.chipSelect = cs;
    s.mode = c.mode;
    s.msbFirst = c.msbFirst;
    s.csActiveHigh = c.csHigh;
    const Frames f = decodeSpi(t.words, s);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].value, 0x1Du);
    EXPECT_EQ(f[0].flags, 0);
    EXPECT_EQ(f[0].start, sampledAt[0]);
    EXPECT_EQ(f[0].end, sampledAt[7]);
    // 0x0B is 00001011. MSB first sends bits 7..5, giving 0x0B >> 5 = 0; LSB first sends bits
    // 0..2, giving 3.
    const unsigned partial = c.msbFirst ? (0x0B >> 5) : (0x0B & 7);
    EXPECT_EQ(f[1].value, partial);
    EXPECT_EQ(f[1].flags, kIncomplete);
    // A word cut by chip select ends one sample before chip select goes inactive.
    EXPECT_EQ(f[1].end, csOff - 1);

    // The other bit order reads the bits reversed.
    s.msbFirst = !c.msbFirst;
    const Frames r = decodeSpi(t.words, s);
    ASSERT_EQ(r.size(), 2u);
    // 0x1D = 00011101 read reversed is 10111000 = 0xB8.
    EXPECT_EQ(r[0].value, 0xB8u);
}

// All four modes MSB first with chip select active low, and all four LSB first, with modes 1 and 2
// using chip select active high.
INSTANTIATE_TEST_SUITE_P(AllModes, SpiModes,
                         ::testing::Values(SpiCase{0, true, false}, SpiCase{1, true, false},
                                           SpiCase{2, true, false}, SpiCase{3, true, false},
                                           SpiCase{0, false, false}, SpiCase{1, false, true},
                                           SpiCase{2, false, true}, SpiCase{3, false, false}));

TEST(SpiCases, WithoutChipSelectWordsFollowTheClock)
{
    Trace t;
    t.hold(3);
    for (int word = 0; word < 2; ++word) {
        for (int b = 0; b < 4; ++b) {
            // 0x9 goes out MSB first as 1001. With frameBits 4, every four clock pulses close a
            // word, so eight pulses give two words.
            t.set(1, ((0x9u >> (3 - b)) & 1) != 0);
            t.hold(1);
            t.set(0, true);
            t.hold(1);
            t.set(0, false);
        }
    }
    t.hold(1);
    SpiSettings s;
    s.clock = 0;
    s.data = 1;
    s.chipSelect = 32;
    s.frameBits = 4;
    const Frames f = decodeSpi(t.words, s);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].value, 0x9u);
    EXPECT_EQ(f[1].value, 0x9u);
}

} // namespace
