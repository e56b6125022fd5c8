// Manchester: words of frames that begin after the line idles two bit
// times, both conventions and bit orders, cut words, missing mid-bit
// transitions, and a transmitter whose rate is a few percent off.
#include "encoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

using namespace nxtest;
using nx::protocols::Frame;
using nx::protocols::Frames;

constexpr double kPeriod = 10e-9;
constexpr std::uint32_t kIncomplete = 1;
constexpr std::uint32_t kError = 2;

// Half-bit levels from a string ('0' low, '1' high), `half` samples each.
std::vector<std::uint32_t> halves(const std::string& levels, int half, int channel = 0)
{
    Wave w(kPeriod);
    for (char c : levels) {
        w.set(channel, c == '1');
        w.waitSamples(half);
    }
    return w.words;
}

// IEEE 802.3: a 1 rises in the middle of its bit, a 0 falls.
std::string ieeeHalves(const std::string& bits)
{
    std::string out;
    for (char b : bits)
        out += b == '1' ? "01" : "10";
    return out;
}

// 10 Mbit/s at 100 MHz: 10 samples a bit.
const std::string kIn = "manchester:in=A0,bitrate=10000000";

struct Case {
    const char* name;
    const char* options;
    std::uint64_t value;
};

class ManchesterWord : public ::testing::TestWithParam<Case> {};

TEST_P(ManchesterWord, OneByteInEveryConventionAndOrder)
{
    // 11000101 in IEEE halves, after an idle at the first half's level
    // (low) of three bit times, then idle again.
    const auto w = halves("000000" + ieeeHalves("11000101") + "111111", 5);
    const Frames f = decode(kIn + GetParam().options, w, kPeriod);
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_EQ(f.rows[0].value, GetParam().value);
    EXPECT_EQ(f.rows[0].flags, 0u);
    EXPECT_EQ(f.rows[0].bits, 8);
    EXPECT_EQ(f.rows[0].start, 30u);
    EXPECT_EQ(f.rows[0].end, 30u + 80 - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManchesterWord,
                         ::testing::Values(Case{"IeeeMsbFirst", "", 0xC5}, Case{"IeeeLsbFirst", ",order=lsb", 0xA3},
                                           Case{"ThomasMsbFirst", ",convention=thomas", 0x3A},
                                           Case{"ThomasLsbFirst", ",convention=thomas,order=lsb", 0x5C}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Manchester, FrameEndingInsideAWordGivesAnIncompleteWord)
{
    // 13 bits at eight a word: a whole word and five bits 10110.
    const auto w = halves("0000" + ieeeHalves("1010101110110") + "1111", 5);
    const Frames f = decode(kIn, w, kPeriod);
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(f.rows[0].value, 0xABu);
    EXPECT_EQ(f.rows[0].flags, 0u);
    EXPECT_EQ(f.rows[1].value, 0xB0u); // each bit at its place, the rest 0
    EXPECT_EQ(f.rows[1].flags, kIncomplete);
    EXPECT_EQ(f.rows[1].start, 20u + 80);
    EXPECT_EQ(f.rows[1].end, 20u + 130 - 1);
    // Least significant bit first, the bits got are the low ones.
    const Frames lsb = decode(kIn + ",order=lsb", w, kPeriod);
    ASSERT_EQ(lsb.rows.size(), 2u);
    EXPECT_EQ(lsb.rows[1].value, 0x0Du); // 1,0,1,1,0 from bit 0 up
}

TEST(Manchester, MissingMidBitTransitionIsAnErrorAndTheNextFrameDecodes)
{
    // Word 0x96, then a bit that stays low throughout with the line going
    // on, more bits of the broken frame, an idle, and a good word 0x3C.
    const std::string broken = ieeeHalves("10010110") + ieeeHalves("01") + "00" + ieeeHalves("110");
    const auto w = halves("0000" + broken + "11111" + ieeeHalves("00111100") + "1111", 5);
    const Frames f = decode(kIn, w, kPeriod);
    ASSERT_EQ(f.rows.size(), 3u);
    EXPECT_EQ(f.rows[0].value, 0x96u);
    EXPECT_EQ(f.rows[0].flags, 0u);
    // The word so far (0, 1) with the bit that has no transition.
    EXPECT_EQ(f.rows[1].flags, kError);
    EXPECT_EQ(f.rows[1].value, 0x40u);
    EXPECT_EQ(f.rows[1].start, 20u + 80);
    EXPECT_EQ(f.rows[1].end, 20u + 110 - 1);
    EXPECT_EQ(f.rows[2].value, 0x3Cu);
    EXPECT_EQ(f.rows[2].flags, 0u);
}

TEST(Manchester, IdleShorterThanTwoBitsDoesNotStartAFrame)
{
    // A capture that starts inside a frame: the edges before the first
    // idle of two bit times are no frame's start.
    const auto w = halves(ieeeHalves("0110") + "1111" + ieeeHalves("01011010") + "0000", 5);
    const Frames f = decode(kIn, w, kPeriod);
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_EQ(f.rows[0].value, 0x5Au);
    EXPECT_EQ(f.rows[0].start, 60u);
}

// Frames of random words; the expected words and where they begin.
struct Traffic {
    std::vector<std::uint32_t> words;
    Expected expected;
};

Traffic randomFrames(std::mt19937& rng, int frames, int bits, bool msbFirst, bool ieee, double bitSamples,
                     double rateError)
{
    Wave w(kPeriod);
    ManchesterEncoder enc(w, 3, bitSamples * (1 + rateError) * kPeriod, ieee); // on B1
    Traffic t;
    std::uniform_int_distribution<int> count(1, 6);
    std::uniform_real_distribution<double> idle(2.3, 6.0);
    for (int k = 0; k < frames; ++k) {
        std::vector<std::uint64_t> words(static_cast<std::size_t>(count(rng)));
        for (auto& x : words)
            x = (std::uint64_t{rng()} << 32 | rng()) & (bits == 64 ? ~0ull : (1ull << bits) - 1);
        std::vector<bool> b = wordBits(words, bits, msbFirst);
        // Every third frame ends inside its last word.
        const bool cut = k % 3 == 2 && bits > 1;
        if (cut) {
            b.resize(b.size() - static_cast<std::size_t>(bits / 2));
            const int got = bits - bits / 2;
            std::uint64_t& last = words.back();
            last &= msbFirst ? ~((1ull << (bits - got)) - 1) : (got == 64 ? ~0ull : (1ull << got) - 1);
        }
        const std::vector<std::uint32_t> starts = enc.frame(b, idle(rng) * bitSamples * kPeriod);
        for (std::size_t i = 0; i < words.size(); ++i) {
            const bool short_ = cut && i + 1 == words.size();
            t.expected.push_back(frame(0, starts[i * static_cast<std::size_t>(bits)], words[i], bits,
                                       short_ ? kIncomplete : 0u));
        }
    }
    enc.idle(3 * bitSamples * kPeriod);
    t.words = std::move(w.words);
    return t;
}

// Kinds, values, widths and flags as expected; starts within a sample
// (the decoder places a bit from its mid-bit edge).
void expectWords(const Frames& got, const Expected& expected, std::uint32_t slack = 1)
{
    ASSERT_EQ(got.rows.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        Frame g = got.rows[k];
        EXPECT_LE(std::abs(static_cast<double>(g.start) - expected[k].start), slack);
        EXPECT_LE(g.start, g.end);
        g.start = expected[k].start;
        g.end = 0;
        EXPECT_EQ(g, expected[k]);
    }
}

TEST(Manchester, RandomFramesRoundTrip)
{
    std::mt19937 rng(1729);
    for (int round = 0; round < 16; ++round) {
        const int bits = round == 0 ? 64 : std::uniform_int_distribution<int>(1, 64)(rng);
        const bool msb = round % 2 == 0;
        const bool ieee = round % 4 < 2;
        SCOPED_TRACE("bits " + std::to_string(bits) + (msb ? " msb" : " lsb") + (ieee ? " ieee" : " thomas"));
        // 9.7 samples a bit: bit 10 Mbit/s at 97 MHz.
        const Traffic t = randomFrames(rng, 12, bits, msb, ieee, 9.7, 0);
        const Frames got = decode("manchester:in=B1,bitrate=10000000,bits=" + std::to_string(bits) +
                                      (msb ? "" : ",order=lsb") + (ieee ? "" : ",convention=thomas"),
                                  t.words, 1 / 97e6);
        expectWords(got, t.expected);
    }
}

TEST(Manchester, TransmitterRateAFewPercentOffDecodes)
{
    for (double error : {-0.05, -0.03, 0.03, 0.05}) {
        SCOPED_TRACE(error);
        std::mt19937 rng(99);
        // Frames of up to six 16-bit words: 96 bits, where a clock that
        // did not follow would be off by several bits by the end.
        const Traffic t = randomFrames(rng, 10, 16, true, true, 8, error);
        const Frames got = decode("manchester:in=B1,bitrate=12500000,bits=16", t.words, kPeriod);
        expectWords(got, t.expected, 2);
    }
}

TEST(Manchester, WordCutByTheCaptureEnd)
{
    const auto w = halves("0000" + ieeeHalves("1100101011"), 5);
    const Frames f = decode(kIn, w, kPeriod);
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(f.rows[0].value, 0xCAu);
    EXPECT_EQ(f.rows[1].value, 0xC0u);
    EXPECT_EQ(f.rows[1].flags, kIncomplete);
    EXPECT_EQ(f.rows[1].end, w.size() - 1);
}

TEST(Manchester, RefusesABitShorterThanFourSamples)
{
    std::string error;
    const Frames f = decode("manchester:in=A0,bitrate=40000000", halves("0101", 5), kPeriod, &error);
    EXPECT_TRUE(f.rows.empty());
    EXPECT_NE(error.find("four samples"), std::string::npos) << error;
}

TEST(Manchester, StopsWhenCancelled)
{
    std::mt19937 rng(5);
    const Traffic t = randomFrames(rng, 20, 8, true, true, 10, 0);
    const std::string text = "manchester:in=B1,bitrate=10000000";
    EXPECT_FALSE(decode(text, t.words, kPeriod).rows.empty());
    EXPECT_TRUE(decodeCancelled(text, t.words, kPeriod).rows.empty());
}

} // namespace
