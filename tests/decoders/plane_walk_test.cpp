// The decoders read the capture as bit planes, 64 samples to a word and a
// chunk of words at a time, and several lines share one pass. Every place
// where that can go wrong (an event on either side of a word or chunk
// boundary, the first and the last sample, a capture cut anywhere, one-sample
// glitches, lines sharing a pass) is held against the plain reference.
#include "../../plugin/decode/src/planes.h"
#include "reference.h"
#include "traffic.h"

#include <nx/decode/i2c_batches.h>
#include <nx/decode/lines.h>
#include <nx/decode/spi_lines.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace nx::decode;
using detail::kPlaneChunk;
using detail::kPlaneWords;

int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// `lead` copies of the first word, then the words: every event moves on by `lead`.
std::vector<std::uint32_t> shifted(const std::vector<std::uint32_t>& words, std::uint32_t lead)
{
    std::vector<std::uint32_t> out(lead, words.front());
    out.insert(out.end(), words.begin(), words.end());
    return out;
}

// Leads that put the traffic's events on every bit of a plane word, and
// across the first chunk boundary.
std::vector<std::uint32_t> leads()
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t s = 0; s <= 64; ++s)
        out.push_back(s);
    for (std::uint32_t s = kPlaneChunk - 300; s < kPlaneChunk + 40; s += 7)
        out.push_back(s);
    return out;
}

SpiSettings spiOn(int clock, int data, int cs, int mode, int bits, bool msb, bool activeHigh)
{
    SpiSettings s;
    s.clock = clock;
    s.data = data;
    s.chipSelect = cs;
    s.mode = mode;
    s.frameBits = bits;
    s.msbFirst = msb;
    s.csActiveHigh = activeHigh;
    return s;
}

// A UART line alone reads the samples straight; among other lines it walks
// the planes. Both must match the reference.
Frames walkedUart(Samples words, const UartSettings& s)
{
    const LineSettings line[] = {s};
    return decodeLines(words, line)[0];
}

UartSettings uartOn(int channel, double spb, int bits, Parity parity, int stop, bool msb, bool inverted)
{
    UartSettings s;
    s.channel = channel;
    s.samplesPerBit = spb;
    s.dataBits = bits;
    s.parity = parity;
    s.stopBits = stop;
    s.msbFirst = msb;
    s.inverted = inverted;
    return s;
}

TEST(BitPlanes, MatchEverySampleAndRepeatTheLastPastTheEnd)
{
    std::mt19937 rng(64);
    for (const std::uint32_t count : {1u, 2u, 63u, 64u, 65u, 127u, 129u, 1000u, kPlaneChunk - 1, kPlaneChunk}) {
        std::vector<std::uint32_t> w(count);
        for (auto& x : w)
            x = static_cast<std::uint32_t>(rng());
        // One to nine channels, a channel twice, the top and bottom ones.
        const std::vector<int> all = {0, 31, 5, 5, 17, 30, 1, 12, 23};
        for (int n = 1; n <= static_cast<int>(all.size()); ++n) {
            static std::uint64_t planes[9][kPlaneWords];
            detail::extractPlanes(w.data(), count, all.data(), n, planes);
            for (int c = 0; c < n; ++c) {
                for (std::uint32_t i = 0; i < (count + 63) / 64 * 64; ++i) {
                    const std::uint32_t from = i < count ? i : count - 1;
                    const bool want = ((w[from] >> all[static_cast<std::size_t>(c)]) & 1u) != 0;
                    ASSERT_EQ(((planes[c][i / 64] >> (i % 64)) & 1u) != 0, want)
                        << "count " << count << " channels " << n << " channel " << all[static_cast<std::size_t>(c)]
                        << " sample " << i;
                }
            }
        }
    }
}

// The same traffic moved along sample by sample: conditions, clock edges,
// chip-select edges and UART start edges land on every bit of a plane word
// and on both sides of the chunk boundary.
TEST(PlaneWalk, EventsAtEveryPlaneWordPositionAndAcrossChunks)
{
    std::mt19937 rng(1964);
    const I2cSettings i2c{3, 9};
    const auto i2cWords = nxtest::i2cTraffic(rng, i2c, 6).words;
    const SpiSettings spi = spiOn(0, 31, 7, 1, 8, true, false);
    const auto spiWords = nxtest::spiTraffic(rng, spi, 6).words;
    const UartSettings uart = uartOn(20, 3.7, 8, Parity::Even, 1, false, false);
    const auto uartWords = nxtest::uartTraffic(rng, uart, 12).words;
    for (const std::uint32_t lead : leads()) {
        const auto a = shifted(i2cWords, lead);
        ASSERT_EQ(decodeI2c(a, i2c), reference::i2c(a, i2c)) << "lead " << lead;
        const auto b = shifted(spiWords, lead);
        ASSERT_EQ(decodeSpi(b, spi), reference::spi(b, spi)) << "lead " << lead;
        const auto c = shifted(uartWords, lead);
        ASSERT_EQ(walkedUart(c, uart), reference::uart(c, uart)) << "lead " << lead;
    }
}

// A capture ending at every sample: bytes, words and conditions cut by the
// end, a STOP or a clock edge on the very last sample.
TEST(PlaneWalk, CaptureCutAtEverySample)
{
    std::mt19937 rng(77);
    const I2cSettings i2c{30, 2};
    const auto i2cWords = nxtest::i2cTraffic(rng, i2c, 3).words;
    const SpiSettings spi = spiOn(4, 5, 6, 2, 12, false, true);
    const auto spiWords = nxtest::spiTraffic(rng, spi, 3).words;
    const UartSettings uart = uartOn(1, 5.5, 9, Parity::Odd, 2, true, true);
    const auto uartWords = nxtest::uartTraffic(rng, uart, 4).words;
    for (std::size_t n = 1; n <= std::max({i2cWords.size(), spiWords.size(), uartWords.size()}); ++n) {
        if (n <= i2cWords.size()) {
            const Samples a(i2cWords.data(), n);
            ASSERT_EQ(decodeI2c(a, i2c), reference::i2c(a, i2c)) << "length " << n;
        }
        if (n <= spiWords.size()) {
            const Samples b(spiWords.data(), n);
            ASSERT_EQ(decodeSpi(b, spi), reference::spi(b, spi)) << "length " << n;
        }
        if (n <= uartWords.size()) {
            const Samples c(uartWords.data(), n);
            const Frames want = reference::uart(c, uart);
            ASSERT_EQ(walkedUart(c, uart), want) << "length " << n;
            ASSERT_EQ(decodeUart(c, uart), want) << "length " << n;
        }
    }
}

// Conditions on the first samples: the first sample has no predecessor, so
// a line already low there is no edge; SDA falling at sample 1 is a START.
TEST(PlaneWalk, ConditionsOnTheFirstAndLastSamples)
{
    const I2cSettings s{0, 1};
    constexpr std::uint32_t kIdle = 3, kSdaLow = 1, kBothLow = 0;
    const std::vector<std::vector<std::uint32_t>> cases = {
        {kIdle, kSdaLow, kBothLow, kSdaLow, kIdle},  // START at 1, STOP on the last sample
        {kSdaLow, kSdaLow, kIdle},                   // SDA low from the start: only a STOP with no START
        {kIdle, kSdaLow},                            // START on the last sample
        {kSdaLow, kBothLow, kSdaLow, kBothLow, kSdaLow, kIdle},
    };
    for (const auto& w : cases)
        EXPECT_EQ(decodeI2c(w, s), reference::i2c(w, s));
    const auto first = decodeI2c(cases[0], s);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].kind, FrameKind::Start);
    EXPECT_EQ(first[0].start, 1u);
    EXPECT_EQ(first[1].kind, FrameKind::Stop);
    EXPECT_EQ(first[1].start, 4u);
    EXPECT_TRUE(decodeI2c(cases[1], s).empty());
}

// Random levels over several chunks, with runs down to one sample: glitches
// on every line, chip select toggling inside words, conditions anywhere.
TEST(PlaneWalk, GlitchyNoiseOverSeveralChunks)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        const auto words = nxtest::noise(rng, 3 * kPlaneChunk + static_cast<std::size_t>(pick(rng, 0, 200)),
                                         pick(rng, 1, 4));
        const I2cSettings i2c{pick(rng, 0, 15), pick(rng, 16, 31)};
        EXPECT_EQ(decodeI2c(words, i2c), reference::i2c(words, i2c)) << "seed " << seed;
        const SpiSettings spi = spiOn(pick(rng, 0, 9), pick(rng, 10, 19), pick(rng, 20, 31), pick(rng, 0, 3),
                                      pick(rng, 4, 32), seed % 2 == 0, seed % 3 == 0);
        EXPECT_EQ(decodeSpi(words, spi), reference::spi(words, spi)) << "seed " << seed;
        const UartSettings uart = uartOn(pick(rng, 0, 31), 2.0 + seed, 8, Parity::None, 1, false, seed % 2 == 1);
        const Frames want = reference::uart(words, uart);
        EXPECT_EQ(walkedUart(words, uart), want) << "seed " << seed;
        EXPECT_EQ(decodeUart(words, uart), want) << "seed " << seed;
    }
}

// The I2C frames handed on in batches are the frames of one decode.
TEST(PlaneWalk, I2cBatchesAddUpToOneDecode)
{
    std::mt19937 rng(5);
    const auto words = nxtest::noise(rng, 2 * kPlaneChunk + 11, 2);
    const I2cSettings s{6, 7};
    Frames joined;
    std::size_t batches = 0;
    decodeI2cInBatches(words, s, {}, [&](const Frames& b) {
        ++batches;
        joined.insert(joined.end(), b.begin(), b.end());
    });
    EXPECT_EQ(joined, reference::i2c(words, s));
    EXPECT_GT(batches, 1u);
}

// Lines decoded together give each line exactly its own decoder's frames:
// two SPI buses, one with six data lines (more than one walk takes), lines
// that cannot be decoded, and the same line twice.
TEST(PlaneWalk, LinesTogetherMatchEachLineAlone)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed * 31);
        std::vector<std::uint32_t> words;
        if (seed % 2 == 0) {
            words = nxtest::noise(rng, kPlaneChunk + static_cast<std::size_t>(pick(rng, 0, 5000)), pick(rng, 1, 12));
        } else {
            const SpiSettings bus = spiOn(2, 3, 4, pick(rng, 0, 3), 8, true, false);
            words = nxtest::spiTraffic(rng, bus, 20).words;
            for (auto& w : words)
                w |= static_cast<std::uint32_t>(rng()) & 0xFFFF0000u; // other channels busy
        }
        const SpiSettings busA = spiOn(2, 3, 4, pick(rng, 0, 3), pick(rng, 4, 32), true, false);
        const SpiSettings busB = spiOn(10, 11, -1, pick(rng, 0, 3), 8, false, false);
        std::vector<LineSettings> lines;
        lines.push_back(I2cSettings{pick(rng, 16, 23), pick(rng, 24, 31)});
        for (const int data : {3, 16, 17, 18, 19, 20}) {
            SpiSettings d = busA;
            d.data = data;
            lines.push_back(d);
        }
        lines.push_back(busB);
        lines.push_back(uartOn(pick(rng, 0, 31), 2.5 + seed, 8, Parity::None, 1, false, false));
        SpiSettings broken = busA;
        broken.data = busA.clock; // unusable: no frames
        lines.push_back(broken);
        lines.push_back(uartOn(5, 1.0, 8, Parity::None, 1, false, false)); // unusable
        lines.push_back(lines.front());                                    // the same line twice

        const std::vector<Frames> together = decodeLines(words, lines);
        ASSERT_EQ(together.size(), lines.size());
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const Frames alone =
                std::visit([&](const auto& s) -> Frames {
                    using S = std::decay_t<decltype(s)>;
                    if constexpr (std::is_same_v<S, I2cSettings>)
                        return decodeI2c(words, s);
                    else if constexpr (std::is_same_v<S, UartSettings>)
                        return decodeUart(words, s);
                    else
                        return decodeSpi(words, s);
                }, lines[l]);
            ASSERT_EQ(together[l], alone) << "seed " << seed << " line " << l;
        }
        EXPECT_TRUE(together[9].empty());
        EXPECT_TRUE(together[10].empty());

        const std::vector<int> data = {3, 16, busA.clock, 17};
        const std::vector<Frames> spiLines = decodeSpiLines(words, busA, data);
        ASSERT_EQ(spiLines.size(), data.size());
        EXPECT_EQ(spiLines[0], together[1]);
        EXPECT_EQ(spiLines[1], together[2]);
        EXPECT_TRUE(spiLines[2].empty());
        EXPECT_EQ(spiLines[3], together[3]);
    }
}

TEST(PlaneWalk, ACancelledDecodeStopsAtOnce)
{
    std::mt19937 rng(3);
    const auto words = nxtest::noise(rng, 2 * kPlaneChunk, 3);
    const volatile std::int32_t cancelled = 1;
    const DecodeControl stop{&cancelled};
    const std::vector<LineSettings> lines = {I2cSettings{0, 1}, spiOn(2, 3, 4, 0, 8, true, false),
                                             uartOn(5, 3.0, 8, Parity::None, 1, false, false)};
    for (const Frames& f : decodeLines(words, lines, stop))
        EXPECT_TRUE(f.empty());
    EXPECT_TRUE(decodeI2c(words, {0, 1}, stop).empty());
    EXPECT_TRUE(decodeSpi(words, spiOn(2, 3, 4, 0, 8, true, false), stop).empty());
    EXPECT_TRUE(decodeUart(words, uartOn(5, 3.0, 8, Parity::None, 1, false, false), stop).empty());
}

} // namespace
