// The decoders' fast paths against plain walks on seeded random data: a
// line packed a bit a sample, and the filtered copy kept from one decode to
// the next.
#include "../../plugin/protocols/src/bits.h"
#include "../../plugin/protocols/src/classic.h"
#include "../../plugin/protocols/src/clocked.h"
#include "../../plugin/protocols/src/line_bits.h"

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
