// The input signals carry what the channel table promises: clocks, the
// counter, real I2C, UART and SPI traffic, and group voltages that the
// thresholds cut.
#include "nx/sim/signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nx::sim;

namespace {

// Times are picoseconds: kNs = 1000, so kUs = 1e6 and kMs = 1e9.
constexpr std::int64_t kNs = 1000;
constexpr std::int64_t kUs = 1000 * kNs;
constexpr std::int64_t kMs = 1000 * kUs;

bool level(std::int64_t t, int bit)
{
    return (signalLevels(t) >> bit) & 1u;
}

// Only the low 8 bits are shown, as two upper-case digits.
std::string hex(unsigned v)
{
    static const char* digits = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

// A plain I2C reader over samples every 250 ns: "S", "Sr", "P", and each
// byte in hex followed by + (ACK) or - (NACK).
std::vector<std::string> readI2c(std::int64_t from, std::int64_t to)
{
    std::vector<std::string> out;
    std::string cur;
    bool prevScl = true, prevSda = true, inFrame = false;
    unsigned bits = 0, value = 0;
    // A frame still open at `to` has no " P" and is never pushed, so the window must end after the
    // last stop.
    for (std::int64_t t = from; t < to; t += 250 * kNs) {
        const bool scl = level(t, channel::kI2cScl), sda = level(t, channel::kI2cSda);
        // A start is SDA falling while SCL was high on both samples; inside a frame the same
        // pattern is a repeated start.
        if (scl && prevScl && prevSda && !sda) {
            cur += inFrame ? " Sr" : "S";
            inFrame = true;
            bits = value = 0;
        } else if (scl && prevScl && !prevSda && sda) {
            cur += " P";
            out.push_back(cur);
            cur.clear();
            inFrame = false;
        } else if (scl && !prevScl && inFrame) {
            if (bits < 8) {
                value = value << 1 | sda;
                ++bits;
            } else {
                cur += " " + hex(value) + (sda ? "-" : "+");
                bits = value = 0;
            }
        }
        prevScl = scl;
        prevSda = sda;
    }
    return out;
}

std::string readUart(int bit, std::int64_t baud, std::int64_t from, std::size_t chars)
{
    // At 115200 baud a bit is about 8'680'556 ps.
    const double bitPs = 1e12 / double(baud);
    std::string out;
    std::int64_t t = from;
    while (out.size() < chars) {
        // The start edge is found by stepping 100 ns while the line is high, so it is seen up to
        // 100 ns late.
        while (level(t, bit)) {
            t += 100 * kNs;
        }
        unsigned v = 0;
        for (int i = 0; i < 8; ++i) {
            // Bits go LSB first and are read mid-bit, 1.5 + i bit times after the start edge.
            v |= unsigned(level(t + std::int64_t((1.5 + i) * bitPs), bit)) << i;
        }
        EXPECT_TRUE(level(t + std::int64_t(9.5 * bitPs), bit)) << "stop bit";
        out += char(v);
        // 9.6 bit times lands past the middle of the stop bit but before a following start bit can
        // begin at 10, so the high-line scan finds the next edge.
        t += std::int64_t(9.6 * bitPs);
    }
    return out;
}

} // namespace

TEST(SimSignals, ClocksHaveTheirFrequencies)
{
    struct Case {
        int bit;
        std::int64_t period;
    };
    const Case cases[] = {{channel::kClock10MHz, 100 * kNs}, {channel::kClock1MHz, kClockAPeriodPs},
                          {channel::kClock125kHz, 8 * kUs},   {channel::kClock15kHz, 64 * kUs},
                          {channel::kClock2MHz, 500 * kNs},   {channel::kClock250kHz, kClockBPeriodPs},
                          {channel::kClock31kHz, 32 * kUs},   {channel::kSlow1Hz, 1000 * kMs},
                          {channel::kSlow2Hz, 500 * kMs},     {channel::kSlow10Hz, 100 * kMs}};
    for (const auto& c : cases) {
        for (std::int64_t k = 0; k < 5; ++k) {
            // t is a whole number of periods (13345 + k), where each clock rises; it reads high a
            // quarter period on and low at three quarters.
            const std::int64_t t = (1000 + k) * c.period + 12345 * c.period;
            EXPECT_TRUE(level(t + c.period / 4, c.bit)) << c.bit;
            EXPECT_FALSE(level(t + 3 * c.period / 4, c.bit)) << c.bit;
            EXPECT_TRUE(level(t, c.bit)) << "rising edge at whole periods, bit " << c.bit;
        }
    }
    // Negative times keep the phase: -P is a whole period (high), and -P/4 is three quarters into
    // the period before (low).
    EXPECT_TRUE(level(-kClockAPeriodPs, channel::kClock1MHz));
    EXPECT_FALSE(level(-kClockAPeriodPs / 4, channel::kClock1MHz));
}

TEST(SimSignals, CounterCountsMicroseconds)
{
    for (std::int64_t k = 0; k < 700; ++k) {
        // Samples sit mid-microsecond from 3 ms on; k = 0 expects 3000 & 0xFF = 0xB8.
        const std::uint32_t w = signalLevels(k * kUs + kUs / 2 + 3 * kMs);
        unsigned v = 0;
        for (int b = 0; b < 8; ++b) {
            // Counter bits occupy every second channel from kCounterFirst.
            v |= ((w >> (channel::kCounterFirst + 2 * b)) & 1u) << b;
        }
        EXPECT_EQ(v, unsigned(k + 3000) & 0xFFu) << k;
    }
}

TEST(SimSignals, I2cTrafficIsReal)
{
    // The first 2.4 ms of each 20 ms cycle hold exactly these four frames.
    const auto frames = readI2c(0, 2400 * kUs);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], "S A0+ 00+ 01+ 05+ P");
    EXPECT_EQ(frames[1], "S A0+ 10+ Sr A1+ 13+ 34- P");
    EXPECT_EQ(frames[2], "S 78- P");
    EXPECT_EQ(frames[3], "S D0+ 00+ 03+ P");
    // The traffic repeats every 20 ms.
    EXPECT_EQ(readI2c(20 * kMs, 20 * kMs + 2400 * kUs), frames);
}

TEST(SimSignals, UartCarriesText)
{
    EXPECT_EQ(readUart(channel::kUartTx, 115200, 0, 62),
              "line 00: the quick brown fox jumps over the lazy dog\r\nline 01:");
    EXPECT_EQ(readUart(channel::kUart9600, 9600, 0, 9), "ok 00\r\nok");
}

TEST(SimSignals, SpiTransfersBytes)
{
    std::vector<unsigned> mosi, miso;
    unsigned bits = 0, o = 0, i = 0;
    bool prevClk = false;
    // Bits are taken MSB first on rising SCLK while CS is low, sampled every 100 ns.
    for (std::int64_t t = 0; t < 400 * kUs; t += 100 * kNs) {
        const bool clk = level(t, channel::kSpiSclk);
        if (!level(t, channel::kSpiCs) && clk && !prevClk) {
            o = o << 1 | level(t, channel::kSpiMosi);
            i = i << 1 | level(t, channel::kSpiMiso);
            if (++bits == 8) {
                mosi.push_back(o);
                miso.push_back(i);
                bits = o = i = 0;
            }
        }
        prevClk = clk;
    }
    EXPECT_EQ(mosi, (std::vector<unsigned>{0x03, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(miso, (std::vector<unsigned>{0xFF, 0xA5, 0x5A, 0x00}));
    EXPECT_TRUE(level(10 * kUs, channel::kSpiCs)) << "CS idles high";
}

TEST(SimSignals, ThresholdsDecideWhatReadsHigh)
{
    struct Case {
        double a, b;
        std::uint32_t keep, ones;
    };
    // keep holds the bits whose level passes through, ones holds the bits forced high whatever the
    // signal.
    const Case cases[] = {
        {1.5, 1.5, kGroupABits | kGroupBBits, 0},
        {2.5, 1.5, kGroupABits | kGroupBBits, 0},
        {1.5, 2.0, kGroupABits, 0},          // above the 1.8 V swing: group B reads low
        {3.7, 0.9, kGroupBBits, 0},          // above 3.3 V: group A reads low
        {3.3, 1.8, 0, 0},                    // a threshold at the swing is not crossed
        {-1.0, 1.5, kGroupBBits, kGroupABits}, // below 0 V even a low level reads high
    };
    for (const auto& c : cases) {
        const ReadMasks m = readMasks(c.a, c.b);
        EXPECT_EQ(m.keep, c.keep) << c.a << " " << c.b;
        EXPECT_EQ(m.ones, c.ones) << c.a << " " << c.b;
    }
    // At 1.5 V on both groups the high channels read 1 and kLowB reads 0.
    const std::uint32_t w = readLevels(123 * kUs, 1.5, 1.5);
    EXPECT_TRUE(w >> channel::kHighA & 1u);
    EXPECT_TRUE(w >> channel::kHighB & 1u);
    EXPECT_FALSE(w >> channel::kLowB & 1u);
}
