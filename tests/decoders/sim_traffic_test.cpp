// The decoders on the simulated instrument's serial traffic (20 ms of it,
// sampled at 2 MS/s): the I2C transactions, both UART texts and the SPI
// transfers come out as they were sent.
#include <nx/decode/decoders.h>
#include <nx/sim/signals.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nx::decode;
namespace ch = nx::sim::channel;

// 500000 ps is 0.5 us per sample, which is 2 MS/s.
constexpr std::int64_t kPeriodPs = 500'000; // 2 MS/s

// 40000 samples at 0.5 us make 20 ms. The function-local static builds the capture once, and all
// tests share it.
const std::vector<std::uint32_t>& capture()
{
    static const std::vector<std::uint32_t> words = [] {
        std::vector<std::uint32_t> w(40'000);
        for (std::size_t i = 0; i < w.size(); ++i) {
            w[i] = nx::sim::signalLevels(static_cast<std::int64_t>(i) * kPeriodPs);
        }
        return w;
    }();
    return words;
}

// Each frame's value becomes one character. A frame carrying any flag, such as a parity, framing
// or incomplete flag, fails the test at its start sample.
std::string text(const Frames& frames)
{
    std::string s;
    for (const Frame& f : frames) {
        EXPECT_EQ(f.flags, 0) << "at " << f.start;
        s += static_cast<char>(f.value);
    }
    return s;
}

UartSettings uart(int channel, double baud)
{
    UartSettings s;
    s.channel = channel;
    // The result is samples per bit = sample rate / baud. 115200 baud gives 1/0.0576 ≈ 17.36, and
    // 9600 baud gives ≈ 208.3.
    s.samplesPerBit = 1.0 / (baud * kPeriodPs * 1e-12);
    return s;
}

TEST(SimulatedTraffic, UartTextOnA2)
{
    const std::string got = text(decodeUart(capture(), uart(ch::kUartTx, 115200)));
    EXPECT_EQ(got, "line 00: the quick brown fox jumps over the lazy dog\r\n"
                   "line 01: the quick brown fox jumps over the lazy dog\r\n"
                   "line 02: the quick brown fox jumps over the lazy dog\r\n");
}

TEST(SimulatedTraffic, UartTextOnB12)
{
    EXPECT_EQ(text(decodeUart(capture(), uart(ch::kUart9600, 9600))), "ok 00\r\nok 01\r\n");
}

// Only kind, value and flags are compared. Frame positions are checked only for the first START.
struct Expect {
    FrameKind kind;
    std::uint32_t value;
    std::uint16_t flags;
};

TEST(SimulatedTraffic, I2cTransactions)
{
    const Frames f = decodeI2c(capture(), {ch::kI2cScl, ch::kI2cSda});
    using K = FrameKind;
    const std::vector<Expect> expected = {
        // k = 0: a register write
        {K::Start, 0, 0}, {K::Address, 0x50, kWrite | kAck}, {K::Data, 0, kAck},
        {K::Data, 1, kAck}, {K::Data, 5, kAck}, {K::Stop, 0, 0},
        // k = 1: a register read with a repeated start, the last byte NACKed
        {K::Start, 0, 0}, {K::Address, 0x50, kWrite | kAck}, {K::Data, 0x10, kAck},
        {K::RepeatedStart, 0, 0}, {K::Address, 0x50, kRead | kAck}, {K::Data, 0x13, kAck},
        {K::Data, 0x34, kNack}, {K::Stop, 0, 0},
        // k = 2: nobody answers at 0x3C
        {K::Start, 0, 0}, {K::Address, 0x3C, kWrite | kNack}, {K::Stop, 0, 0},
        // k = 3
        {K::Start, 0, 0}, {K::Address, 0x68, kWrite | kAck}, {K::Data, 0, kAck},
        {K::Data, 3, kAck}, {K::Stop, 0, 0}};
    // ASSERT_GE allows the capture to hold more frames than are listed. Only the first
    // expected.size() frames are compared, and the rest are only counted.
    ASSERT_GE(f.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f[i].kind, expected[i].kind) << i;
        EXPECT_EQ(f[i].value, expected[i].value) << i;
        EXPECT_EQ(f[i].flags, expected[i].flags) << i;
    }
    // 33 transactions in 20 ms, none cut.
    int starts = 0;
    for (const Frame& fr : f) {
        starts += fr.kind == K::Start;
        EXPECT_EQ(fr.flags & kIncomplete, 0);
    }
    EXPECT_EQ(starts, 33);
    // The first start is 20 us in: sample 40.
    EXPECT_EQ(f[0].start, 40u);
}

TEST(SimulatedTraffic, SpiMosiAndMiso)
{
    // Mode, frame length and bit order keep their defaults, and both lines are decoded with the
    // same clock and chip select.
    SpiSettings s;
    s.clock = ch::kSpiSclk;
    s.chipSelect = ch::kSpiCs;
    s.data = ch::kSpiMosi;
    const Frames mosi = decodeSpi(capture(), s);
    s.data = ch::kSpiMiso;
    const Frames miso = decodeSpi(capture(), s);
    // Each of the 50 transfers yields four frames on each line.
    ASSERT_EQ(mosi.size(), 50u * 4);
    ASSERT_EQ(miso.size(), 50u * 4);
    for (unsigned k = 0; k < 50; ++k) {
        const unsigned out[4] = {0x03, 0x00, k & 0xFF, 0xFF ^ (k & 0xFF)};
        const unsigned in[4] = {0xFF, 0xA5, (0x5A + k) & 0xFF, (3 * k) & 0xFF};
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(mosi[4 * k + b].value, out[b]) << k;
            EXPECT_EQ(miso[4 * k + b].value, in[b]) << k;
            // Flags are checked only on the MOSI frames.
            EXPECT_EQ(mosi[4 * k + b].flags, 0);
        }
    }
}

} // namespace
