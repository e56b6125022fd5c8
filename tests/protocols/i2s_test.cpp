// I2S, left- and right-justified: words of both channels at SCK rising
// edges, MSB first, placed by WS as each format places them.
#include "encoders.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace nxtest;
using nx::protocols::Frame;
using nx::protocols::Frames;

constexpr double kPeriod = 10e-9;
constexpr int kSamplesPerClock = 8;
const I2sEncoder::Pins kPins{0, 2, 4}; // A0, A1, A2
const char* const kPinsText = "i2s:sck=A0,ws=A1,sd=A2";

// Clocks written from strings, one character a clock: WS and SD change at
// the falling edge, the rising edge is half a clock later.
std::vector<std::uint32_t> clocks(const std::string& ws, const std::string& sd)
{
    Wave w(kPeriod);
    for (std::size_t k = 0; k < ws.size(); ++k) {
        w.set(kPins.sck, false);
        w.set(kPins.ws, ws[k] == '1');
        w.set(kPins.sd, sd[k] == '1');
        w.waitSamples(kSamplesPerClock / 2);
        w.set(kPins.sck, true);
        w.waitSamples(kSamplesPerClock / 2);
    }
    return w.words;
}

// The sample of clock k's rising edge.
std::uint32_t risingOf(int clock)
{
    return static_cast<std::uint32_t>(clock * kSamplesPerClock + kSamplesPerClock / 2);
}

struct Word {
    const char* kind;
    int firstClock;
    std::uint64_t value;
    std::uint32_t flags;
};

struct Case {
    const char* name;
    const char* format;
    int bits;
    const char* ws;
    const char* sd;
    std::vector<Word> words;
};

class I2sFormats : public ::testing::TestWithParam<Case> {};

TEST_P(I2sFormats, WordsWhereTheFormatPutsThem)
{
    const Case& c = GetParam();
    const auto w = clocks(c.ws, c.sd);
    const Frames f = decode(std::string(kPinsText) + ",bits=" + std::to_string(c.bits) + ",format=" + c.format, w,
                            kPeriod);
    std::vector<Frame> expected;
    for (const Word& x : c.words)
        expected.push_back(frame(kindOf("i2s", x.kind), risingOf(x.firstClock), x.value, c.bits, x.flags));
    EXPECT_EQ(withoutEnds(f), expected);
}

// Clocks are numbered from 0. In I2S the MSB follows the WS change by one
// clock and the last bit of a slot's word lies in the next slot's first
// clock; the first WS level seen is never a word (its start is not seen).
INSTANTIATE_TEST_SUITE_P(
    Cases, I2sFormats,
    ::testing::Values(
        //                                 clock: 012345678
        Case{"I2sDelayedByOneClock", "i2s", 3, "110001110", "000101011",
             {{"left", 3, 0x5, 0}, {"right", 6, 0x3, 0}}},
        Case{"I2sLongerSlotsIgnoreTheExtraBits", "i2s", 2, "1100011110", "0001111011",
             {{"left", 3, 0x3, 0}, {"right", 6, 0x2, 0}}},
        Case{"I2sShortSlotCutsTheWord", "i2s", 4, "11001110", "00011010",
             {{"left", 3, 0xC, 1}, {"right", 5, 0x4, 1}}},
        Case{"LeftJustifiedWsHighIsLeft", "left", 3, "00111000", "00101110",
             {{"left", 2, 0x5, 0}, {"right", 5, 0x6, 0}}},
        Case{"LeftJustifiedShortSlot", "left", 4, "0011000", "0011100",
             {{"left", 2, 0xC, 1}, {"right", 4, 0x8, 1}}},
        Case{"RightJustifiedLastBitsOfTheSlot", "right", 3, "0011111000001", "0101101011100",
             {{"left", 4, 0x5, 0}, {"right", 9, 0x6, 0}}},
        Case{"RightJustifiedShortSlot", "right", 4, "001110", "001010",
             {{"left", 2, 0x5, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(I2s, WordsAreNotSignExtended)
{
    I2sEncoder enc(kPins, I2sEncoder::Format::I2s, 24);
    enc.word(true, 0x800001, 32);
    enc.word(false, 0xFFFFFF, 32);
    Wave w(kPeriod);
    enc.write(w, kSamplesPerClock * kPeriod);
    const Frames f = decode(std::string(kPinsText) + ",bits=24", w.words, kPeriod);
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(nx::protocols::valueText(f, f.rows[0]), "0x800001");
    EXPECT_EQ(nx::protocols::valueText(f, f.rows[1]), "0xFFFFFF");
}

TEST(I2s, WordEndsBeforeTheRisingEdgeAfterItsLastBit)
{
    // Clock 3..5 hold the left word, clock 6 begins the right one.
    const auto w = clocks("110001110", "000101011");
    const Frames f = decode(std::string(kPinsText) + ",bits=3", w, kPeriod);
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(f.rows[0].end, risingOf(6) - 1);
    EXPECT_EQ(f.rows[1].end, w.size() - 1); // no rising edge after clock 8
}

struct Traffic {
    std::vector<std::uint32_t> words;
    Expected expected;
};

Traffic stereoTraffic(std::mt19937& rng, I2sEncoder::Format format, int bits, int frames, bool cutSome)
{
    I2sEncoder enc(kPins, format, bits);
    std::uniform_int_distribution<int> longer(0, 8);
    for (int k = 0; k < 2 * frames; ++k) {
        int slot = bits + longer(rng);
        if (cutSome && rng() % 5 == 0)
            slot = std::uniform_int_distribution<int>(1, bits)(rng);
        enc.word(k % 2 == 0, static_cast<std::uint32_t>(rng()), slot);
    }
    Wave w(kPeriod);
    // A clock of a non-integer number of samples.
    enc.write(w, 7.3 * kPeriod);
    return {std::move(w.words), std::move(enc.expected)};
}

TEST(I2s, RandomWordsRoundTripInEveryFormat)
{
    std::mt19937 rng(2029);
    const I2sEncoder::Format formats[] = {I2sEncoder::Format::I2s, I2sEncoder::Format::Left,
                                          I2sEncoder::Format::Right};
    const char* names[] = {"i2s", "left", "right"};
    for (int round = 0; round < 24; ++round) {
        const int f = round % 3;
        const int bits = std::uniform_int_distribution<int>(1, 32)(rng);
        SCOPED_TRACE(std::string(names[f]) + " bits " + std::to_string(bits));
        const Traffic t = stereoTraffic(rng, formats[f], bits, 40, round % 2 == 1);
        const Frames got = decode(std::string(kPinsText) + ",bits=" + std::to_string(bits) + ",format=" + names[f],
                                  t.words, kPeriod);
        EXPECT_EQ(withoutEnds(got), t.expected);
    }
}

TEST(I2s, CaptureStartingInsideAWordSkipsWordsBeforeTheFirstWsChange)
{
    std::mt19937 rng(7);
    const I2sEncoder::Format formats[] = {I2sEncoder::Format::I2s, I2sEncoder::Format::Left,
                                          I2sEncoder::Format::Right};
    const char* names[] = {"i2s", "left", "right"};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(names[f]);
        I2sEncoder enc(kPins, formats[f], 16);
        for (int k = 0; k < 8; ++k)
            enc.word(k % 2 == 0, static_cast<std::uint32_t>(rng()), 20);
        Wave w(kPeriod);
        enc.write(w, kSamplesPerClock * kPeriod);
        // Cut the capture in the middle of the second slot (clocks 22..41).
        const std::uint32_t cut = risingOf(30) + 1;
        const std::vector<std::uint32_t> words(w.words.begin() + cut, w.words.end());
        const Frames got = decode(std::string(kPinsText) + ",format=" + names[f], words, kPeriod);
        // The third word is the first whose WS change is in the capture.
        Expected expected(enc.expected.begin() + 2, enc.expected.end());
        for (Frame& x : expected)
            x.start -= cut;
        EXPECT_EQ(withoutEnds(got), expected);
    }
}

TEST(I2s, WordCutByTheCaptureEnd)
{
    for (const char* format : {"i2s", "left"}) {
        SCOPED_TRACE(format);
        I2sEncoder enc(kPins, std::string(format) == "i2s" ? I2sEncoder::Format::I2s : I2sEncoder::Format::Left, 8);
        enc.word(true, 0x5A, 8);
        enc.word(false, 0xC3, 8);
        Wave w(kPeriod);
        enc.write(w, kSamplesPerClock * kPeriod);
        // End the capture after the third bit of the right word.
        const std::uint32_t end = enc.expected[1].start + 2 * kSamplesPerClock + 1;
        const std::vector<std::uint32_t> words(w.words.begin(), w.words.begin() + end);
        const Frames got = decode(std::string(kPinsText) + ",bits=8,format=" + format, words, kPeriod);
        ASSERT_EQ(got.rows.size(), 2u);
        EXPECT_EQ(got.rows[0].value, 0x5Au);
        EXPECT_EQ(got.rows[0].flags, 0u);
        EXPECT_EQ(got.rows[1].value, 0xC0u); // three bits 110, the rest read 0
        EXPECT_EQ(got.rows[1].flags, 1u);
        EXPECT_EQ(got.rows[1].end, end - 1);
    }
    // Right-justified: a slot the capture cuts has not shown its word.
    I2sEncoder enc(kPins, I2sEncoder::Format::Right, 8);
    enc.word(true, 0x5A, 8);
    enc.word(false, 0xC3, 8);
    Wave w(kPeriod);
    enc.write(w, kSamplesPerClock * kPeriod);
    const std::vector<std::uint32_t> words(w.words.begin(), w.words.begin() + enc.expected[1].start + 20);
    const Frames got = decode(std::string(kPinsText) + ",bits=8,format=right", words, kPeriod);
    ASSERT_EQ(got.rows.size(), 1u);
    EXPECT_EQ(got.rows[0].value, 0x5Au);
}

TEST(I2s, DecodesACaptureOnAnExternalClock)
{
    std::mt19937 rng(3);
    const Traffic t = stereoTraffic(rng, I2sEncoder::Format::I2s, 16, 4, false);
    const Frames got = decode(std::string(kPinsText), t.words, 0.0);
    EXPECT_EQ(withoutEnds(got), t.expected);
}

TEST(I2s, StopsWhenCancelled)
{
    std::mt19937 rng(5);
    const Traffic t = stereoTraffic(rng, I2sEncoder::Format::I2s, 16, 40, false);
    EXPECT_FALSE(decode(kPinsText, t.words, kPeriod).rows.empty());
    EXPECT_TRUE(decodeCancelled(kPinsText, t.words, kPeriod).rows.empty());
}

} // namespace
