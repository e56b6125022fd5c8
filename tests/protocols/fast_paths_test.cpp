// The decoders' fast paths against plain walks on seeded random data: a
// line packed a bit a sample, and the filtered copy kept from one decode to
// the next.
#include "../../plugin/protocols/src/bits.h"
#include "../../plugin/protocols/src/classic.h"
#include "../../plugin/protocols/src/clocked.h"
#include "../../plugin/protocols/src/line_bits.h"
#include "encoders.h"

#include <nx/protocols/instance.h>
#include <nx/protocols/run.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace nx::protocols;

// Runs of random length (1 to maxRun samples) on every channel.
std::vector<std::uint32_t> randomRuns(std::mt19937& rng, std::size_t n, int maxRun)
{
    std::vector<std::uint32_t> w(n);
    std::uniform_int_distribution<int> run(1, maxRun);
    std::uint32_t level = static_cast<std::uint32_t>(rng());
    std::array<int, 32> left{};
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 32; ++c)
            if (left[c]-- <= 0) {
                level ^= 1u << c;
                left[c] = run(rng) - 1;
            }
        w[i] = level;
    }
    return w;
}

std::uint32_t plainNextChange(const std::vector<std::uint32_t>& w, int channel, std::uint32_t from,
                              std::uint32_t limit, bool level)
{
    for (std::uint32_t i = from; i < limit; ++i)
        if ((((w[i] >> channel) & 1u) != 0) != level)
            return i;
    return limit;
}

} // namespace

TEST(FastPaths, PackedLineMatchesAPlainWalk)
{
    std::mt19937 rng(20261215);
    // Lengths around the packing's 64-sample words, quiet and busy lines.
    for (const std::size_t n : {1u, 63u, 64u, 65u, 127u, 1000u, 4099u}) {
        for (const int maxRun : {1, 3, 40, 300}) {
            const auto w = randomRuns(rng, n, maxRun);
            for (const int channel : {0, 7, 14, 31}) {
                const detail::LineBits line(w, channel);
                ASSERT_EQ(line.size(), n);
                for (std::uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(line.at(i), ((w[i] >> channel) & 1u) != 0) << n << " " << channel << " " << i;
                std::uniform_int_distribution<std::uint32_t> pos(0, static_cast<std::uint32_t>(n));
                for (int k = 0; k < 300; ++k) {
                    std::uint32_t a = pos(rng), b = pos(rng);
                    if (a > b)
                        std::swap(a, b);
                    const bool level = (rng() & 1u) != 0;
                    ASSERT_EQ(line.nextChange(a, b, level), plainNextChange(w, channel, a, b, level))
                        << n << " " << channel << " " << a << ".." << b << " " << level;
                    ASSERT_EQ(line.nextChange(a, level), plainNextChange(w, channel, a, n, level));
                }
                const double t = std::uniform_real_distribution<double>(-2.0, n + 2.0)(rng);
                const auto nearest = static_cast<std::uint32_t>(std::clamp(t + 0.5, 0.5, n - 0.5));
                EXPECT_EQ(line.atTime(t), ((w[std::min<std::uint32_t>(nearest, n - 1)] >> channel) & 1u) != 0);
            }
        }
    }
    // A line that does not exist reads low throughout.
    const std::vector<std::uint32_t> high(100, 0xFFFFFFFFu);
    const detail::LineBits none(high, 32);
    EXPECT_FALSE(none.at(50));
    EXPECT_EQ(none.nextChange(0, false), 100u);
}

TEST(FastPaths, ClockEdgesMatchAPlainWalk)
{
    std::mt19937 rng(20261216);
    // Busy clocks (up to eight edges of a kind in one 16-sample block) and
    // quiet ones, lengths off the block size, and captures long enough for
    // many batches and for edges to be dropped on the way.
    for (const std::size_t n : {0u, 1u, 15u, 16u, 17u, 33u, 1000u, 70001u}) {
        for (const int maxRun : {1, 2, 5, 60}) {
            const auto w = randomRuns(rng, n, maxRun);
            for (const int clock : {0, 13, 31}) {
                for (const bool rising : {true, false}) {
                    std::vector<std::uint32_t> plain;
                    for (std::uint32_t i = 1; i < n; ++i) {
                        const bool now = ((w[i] >> clock) & 1u) != 0;
                        const bool before = ((w[i - 1] >> clock) & 1u) != 0;
                        if (now != before && now == rising)
                            plain.push_back(i);
                    }
                    detail::ClockEdges e(w, clock, rising, nullptr);
                    std::size_t k = 0;
                    for (; e.has(k); ++k) {
                        ASSERT_LT(k, plain.size()) << n << " " << maxRun << " " << clock << " " << rising;
                        ASSERT_EQ(e.at(k), plain[k]) << n << " " << maxRun << " " << clock << " " << rising << " " << k;
                        ASSERT_EQ(e.word(k), w[plain[k]]);
                        // Looking back a few edges, as decoders do before dropping them.
                        if (k >= 3)
                            ASSERT_EQ(e.at(k - 3), plain[k - 3]);
                        if (k % 7 == 0)
                            e.drop(k >= 3 ? k - 3 : 0);
                    }
                    EXPECT_EQ(k, plain.size()) << n << " " << maxRun << " " << clock << " " << rising;
                }
            }
        }
    }
}

TEST(FastPaths, WatchedLineChangesMatchAPlainWalk)
{
    std::mt19937 rng(20261218);
    // The watched line quiet or busy, beside a clock or on it, asked at
    // every edge or now and then (its changes then add up).
    for (const std::size_t n : {0u, 1u, 16u, 17u, 1000u, 70001u}) {
        for (const int maxRun : {1, 3, 40}) {
            const auto w = randomRuns(rng, n, maxRun);
            for (const auto& [clock, watch] : {std::pair{0, 5}, std::pair{13, 31}, std::pair{31, 0}, std::pair{4, 4}}) {
                for (const std::size_t every : {std::size_t{1}, std::size_t{5}}) {
                    detail::ClockEdges e(w, clock, true, nullptr, watch);
                    std::uint32_t asked = 0; // changes up to here have been counted
                    for (std::size_t k = 0; e.has(k); ++k) {
                        if (k % every != 0)
                            continue;
                        const std::uint32_t at = e.at(k);
                        std::size_t plain = 0;
                        for (std::uint32_t i = std::max<std::uint32_t>(asked, 1); i <= at; ++i)
                            plain += ((w[i] ^ w[i - 1]) >> watch) & 1u;
                        asked = at + 1;
                        ASSERT_EQ(e.watchChanges(at), plain) << n << " " << maxRun << " " << clock << " " << watch
                                                             << " every " << every << " edge " << k;
                        if (k % 7 == 0)
                            e.drop(k);
                    }
                }
            }
        }
    }
    // Without a watched line there is nothing to report.
    const auto w = randomRuns(rng, 500, 2);
    detail::ClockEdges e(w, 3, false, nullptr);
    for (std::size_t k = 0; e.has(k); ++k)
        ASSERT_EQ(e.watchChanges(e.at(k)), 0u);
}

TEST(FastPaths, I2cCopiedInBatchesMatchesTheWholeList)
{
    std::mt19937 rng(20261217);
    std::string error;
    const auto i2c = parseInstance("i2c:scl=A3,sda=A9", error); // channels 6 and 18
    ASSERT_TRUE(i2c) << error;
    // Busy lines give conditions and bytes in every few samples: many
    // batches, and ones that end inside a byte.
    for (const std::size_t n : {0u, 2u, 100u, 5000u, 300001u}) {
        for (const int maxRun : {1, 2, 4, 9}) {
            const auto w = randomRuns(rng, n, maxRun);
            Frames whole;
            detail::appendClassic(nx::decode::decodeI2c(w, nx::decode::I2cSettings{6, 18}), 8, whole);
            const auto got = decodeInstances({*i2c}, w, 1e-6);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_TRUE(got[0].error.empty()) << got[0].error;
            ASSERT_EQ(got[0].frames.rows.size(), whole.rows.size()) << n << " " << maxRun;
            EXPECT_TRUE(got[0].frames.rows == whole.rows) << n << " " << maxRun;
            if (n == 300001u && maxRun > 1) // one run length: SCL and SDA move together
                EXPECT_GT(whole.rows.size(), 10000u); // several batches
        }
    }
}

TEST(FastPaths, NearestSampleMatchesRoundingByFloor)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> t(-5.0, 1100.0);
    for (int k = 0; k < 100000; ++k) {
        const double at = k < 8 ? std::vector<double>{0.0, 0.5, 1.5, 999.5, 1000.0, 1000.49, -0.5, 2.4999999}[k] : t(rng);
        const double r = std::floor(at + 0.5);
        const std::uint32_t want = at <= 0 ? 0u : r >= 1000 ? 999u : static_cast<std::uint32_t>(r);
        ASSERT_EQ(detail::sampleAt(at, 1000), want) << at;
    }
}

TEST(FastPaths, FilteredDecodesInTurnMatchDecodingThePlainlyFilteredCapture)
{
    // Decodes with the filter one after another (the copy of one kept for
    // the next), of captures of different lengths: each gives what its
    // samples filtered on their own give without the filter.
    std::mt19937 rng(7);
    std::string error;
    auto filteredCan = parseInstance("can:rx=A7,bitrate=100000,glitch=3us", error);
    auto plainCan = parseInstance("can:rx=A7,bitrate=100000", error);
    auto filteredPar = parseInstance("parallel:clk=A0,data=A1+B1+A2,glitch=2us", error);
    auto plainPar = parseInstance("parallel:clk=A0,data=A1+B1+A2", error);
    ASSERT_TRUE(filteredCan && plainCan && filteredPar && plainPar);
    std::vector<Instance> filtered{*filteredCan, *filteredPar};
    std::vector<Instance> plain{*plainCan, *plainPar};
    ASSERT_TRUE(nameInstances(filtered, {}, error));
    ASSERT_TRUE(nameInstances(plain, {}, error));
    for (const std::size_t n : {200000u, 50000u, 120000u}) {
        auto w = randomRuns(rng, n, 12);
        // The CAN line (A7) in whole bits of 10 samples, idle now and then
        // for long enough to start a frame, with one-sample glitches.
        std::uniform_int_distribution<int> bits(1, 9);
        bool level = true;
        for (std::size_t i = 0; i < n;) {
            const std::size_t len = 10u * static_cast<std::size_t>(level && rng() % 8 == 0 ? 12 : bits(rng));
            for (std::size_t k = i; k < std::min(n, i + len); ++k)
                w[k] = level ? w[k] | (1u << 14) : w[k] & ~(1u << 14);
            if (rng() % 4 == 0 && i + len / 2 < n)
                w[i + len / 2] ^= 1u << 14;
            i += len;
            level = !level;
        }
        const auto got = decodeInstances(filtered, w, 1e-6);
        for (std::size_t k = 0; k < plain.size(); ++k) {
            std::vector<std::uint32_t> storage;
            const auto samples = removeGlitches(w, plain[k].channelMask(), k == 0 ? 3 : 2, storage);
            const std::vector<std::uint32_t> copy(samples.begin(), samples.end());
            const auto want = decodeInstances({plain[k]}, copy, 1e-6);
            EXPECT_EQ(got[k].frames.rows, want[0].frames.rows) << n << " " << k;
            EXPECT_FALSE(want[0].frames.rows.empty());
        }
    }
}

namespace {

// Traffic for one decoder at 1 MS/s, written by the test encoders.
std::vector<std::uint32_t> linTraffic(std::mt19937& rng)
{
    nxtest::Wave wave(1e-6);
    const double bit = 1.0 / 19200;
    wave.set(0, true);
    wave.wait(20 * bit);
    const auto uartByte = [&](std::uint32_t v) {
        wave.set(0, false);
        wave.wait(bit);
        for (int i = 0; i < 8; ++i) {
            wave.set(0, ((v >> i) & 1u) != 0);
            wave.wait(bit);
        }
        wave.set(0, true);
        wave.wait(bit);
    };
    for (int frame = 0; frame < 12; ++frame) {
        wave.set(0, false);
        wave.wait(14 * bit);
        wave.set(0, true);
        wave.wait(bit);
        uartByte(0x55);
        for (std::uint32_t k = 0, len = 2 + rng() % 6; k < len; ++k)
            uartByte(rng() & 0xFFu);
        wave.wait((3 + rng() % 20) * bit);
    }
    return wave.words;
}

std::vector<std::uint32_t> oneWireTraffic(std::mt19937& rng)
{
    nxtest::Wave wave(1e-6);
    wave.set(2, true);
    wave.wait(100e-6);
    nxtest::OneWireEncoder enc(wave, 2);
    for (int round = 0; round < 4; ++round) {
        enc.reset();
        enc.byte(0x33);
        enc.rom((std::uint64_t{rng()} << 24) | 0x28, -1, true);
        for (int k = 0; k < 3; ++k)
            enc.byte(static_cast<std::uint8_t>(rng()), k > 0);
        enc.idle(200e-6);
    }
    return wave.words;
}

std::vector<std::uint32_t> manchesterTraffic(std::mt19937& rng)
{
    nxtest::Wave wave(1e-6);
    nxtest::ManchesterEncoder enc(wave, 4, 10e-6);
    for (int frame = 0; frame < 10; ++frame) {
        std::vector<std::uint64_t> words;
        for (std::uint32_t k = 0, len = 1 + rng() % 6; k < len; ++k)
            words.push_back(rng() & 0xFFu);
        enc.frame(nxtest::wordBits(words, 8, true), 40e-6);
    }
    enc.idle(50e-6);
    return wave.words;
}

std::vector<std::uint32_t> i2sTraffic(std::mt19937& rng)
{
    nxtest::I2sEncoder enc({6, 8, 10}, nxtest::I2sEncoder::Format::I2s, 16);
    for (int k = 0; k < 60; ++k)
        enc.word(k % 2 == 0, rng() & 0xFFFFu, 16 + static_cast<int>(rng() % 3));
    nxtest::Wave wave(1e-6);
    enc.write(wave, 8e-6);
    return wave.words;
}

// Random words on A0..A3 clocked by B7 (a clock of 6 to 12 samples a period).
std::vector<std::uint32_t> parallelTraffic(std::mt19937& rng)
{
    std::vector<std::uint32_t> w;
    bool clock = false;
    std::uint32_t data = 0;
    while (w.size() < 20000) {
        clock = !clock;
        if (!clock)
            data = rng() & 0x55u;
        for (std::uint32_t k = 0, len = 3 + rng() % 4; k < len; ++k)
            w.push_back(data | (clock ? 1u << 15 : 0u));
    }
    return w;
}

} // namespace

TEST(FastPaths, DecodersThatFilterWhatTheyReadMatchDecodingThePlainlyFilteredCapture)
{
    // Each decoder's traffic with pulses of one sample up to one more than
    // the width on each of its lines, some on the capture's first and last
    // samples: decoding with the filter gives what decoding the capture
    // filtered on its own (and checked against a plain walk elsewhere)
    // gives without it.
    struct Case {
        const char* instance;
        std::vector<std::uint32_t> (*traffic)(std::mt19937&);
        std::uint32_t min;
    };
    const Case cases[] = {
        {"lin:rx=A0,baud=19200", linTraffic, 3},
        {"lin:rx=A0,baud=19200", linTraffic, 9},
        {"onewire:io=A1", oneWireTraffic, 3},
        {"onewire:io=A1", oneWireTraffic, 70},
        {"manchester:in=A2,bitrate=100000", manchesterTraffic, 2},
        {"manchester:in=A2,bitrate=100000", manchesterTraffic, 4},
        {"i2s:sck=A3,ws=A4,sd=A5", i2sTraffic, 3},
        {"parallel:clk=B7,data=A0+A1+A2+A3", parallelTraffic, 2},
        {"parallel:clk=B7,data=A0+A1+A2+A3,edge=both", parallelTraffic, 3},
        {"parallel:clk=B7,data=A0+A2,edge=fall", parallelTraffic, 3},
    };
    std::mt19937 rng(4242);
    std::string error;
    for (const Case& c : cases) {
        const std::string glitch = ",glitch=" + std::to_string(c.min) + "us";
        auto filtered = parseInstance(c.instance + glitch, error);
        auto plain = parseInstance(c.instance, error);
        ASSERT_TRUE(filtered && plain) << c.instance << ": " << error;
        std::vector<Instance> one{*filtered};
        ASSERT_TRUE(nameInstances(one, {}, error));
        const std::uint32_t mask = plain->channelMask();
        for (int round = 0; round < 3; ++round) {
            auto w = c.traffic(rng);
            const std::size_t n = w.size();
            std::vector<std::size_t> starts{0, n - 1, n - c.min};
            for (int k = 0; k < 40; ++k)
                starts.push_back(rng() % n);
            for (std::size_t start : starts) {
                std::uint32_t rest = mask;
                for (std::uint32_t skip = rng() % static_cast<std::uint32_t>(__builtin_popcount(mask)); skip > 0; --skip)
                    rest &= rest - 1;
                const std::uint32_t bit = rest & (~rest + 1);
                const std::size_t width = 1 + rng() % (c.min + 1);
                for (std::size_t k = start; k < std::min(n, start + width); ++k)
                    w[k] ^= bit;
            }
            const auto got = decodeInstances(one, w, 1e-6);
            std::vector<std::uint32_t> storage;
            const auto samples = removeGlitches(w, mask, c.min, storage);
            const std::vector<std::uint32_t> copy(samples.begin(), samples.end());
            std::vector<Instance> bare{*plain};
            ASSERT_TRUE(nameInstances(bare, {}, error));
            const auto want = decodeInstances(bare, copy, 1e-6);
            ASSERT_EQ(got[0].error, "");
            EXPECT_EQ(got[0].frames.rows, want[0].frames.rows) << c.instance << " min " << c.min << " round " << round;
            EXPECT_FALSE(want[0].frames.rows.empty()) << c.instance;
        }
    }
}
