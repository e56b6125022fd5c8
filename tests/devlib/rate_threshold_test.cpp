// Encoding of rate, thresholds and pre-trigger length into the image.
#include "devlib_fixture.h"

#include <cmath>
#include <limits>

namespace {

using namespace nxtest;

class RateCode : public DevlibTest {};

// Each position is set on device 5 and must be accepted with 1. The table is the only source of
// the mapping: for example, position 4 gives code 0 and position 17 gives code 17.
TEST_F(RateCode, EveryRateListPositionHasItsDeviceCode)
{
    // Positions 0..38: 400MS/s down to 1KS/s, then the external clocks.
    const std::uint8_t codes[39] = {34, 35, 32, 33, 0,  8,  1,  9,  2,  10, 3,  11, 4,
                                    12, 16, 5,  13, 17, 6,  14, 18, 7,  15, 19, 20, 21,
                                    22, 23, 24, 25, 26, 27, 28, 36, 37, 40, 41, 38, 39};
    for (std::uint16_t i = 0; i < 39; ++i) {
        ASSERT_EQ(Set_Sample_Rate(5, i), 1);
        EXPECT_EQ(QZNX_RegisterImage(5)[2], codes[i]) << "rate index " << i;
    }
}

// Positions past 38 are neither refused nor mapped. Byte 2 simply takes the index's low byte, so
// 300 (0x12C) gives 0x2C = 44.
TEST_F(RateCode, PositionsBeyondTheListPassThroughAsTheirLowByte)
{
    const struct {
        std::uint16_t index;
        std::uint8_t code;
    } cases[] = {{39, 39}, {50, 50}, {255, 255}, {300, 44}, {0xFFFF, 0xFF}};
    for (const auto& c : cases) {
        Set_Sample_Rate(0, c.index);
        EXPECT_EQ(QZNX_RegisterImage(0)[2], c.code) << c.index;
    }
}

class Threshold : public DevlibTest {};

// The expected codes fit trunc((6.8 − volts) × 4096 / 15), held to 0..4095. For example, 1.8 gives
// 1365.33, stored as 1365 = 0x555, and -1.0 gives 2129.92, stored as 2129. Values of 6.8 and
// above, and NaN, give 0.
TEST_F(Threshold, VoltageToCode)
{
    const struct {
        double volts;
        std::uint16_t code;
    } cases[] = {
        {1.8, 0x555},
        {1.5, 0x5A7},
        {static_cast<double>(2.6f), 1146}, // a preset widened from single precision
        {0.0, 1856},
        {-1.0, 2129},
        {6.0, 218},
        {-6.0, 3495},
        {6.8, 0},
        {10.0, 0},
        {1e300, 0},
        {-8.2, 0xFFF}, // (10 + 5) / 15 * 4096 = 4096 is held at 4095
        {-10.0, 0xFFF},
        {-std::numeric_limits<double>::infinity(), 0xFFF},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    // Each voltage goes first into the slot at byte 4 and then into the slot at byte 6, with the
    // other slot held at 1.8. A write into the wrong slot therefore shows as the neighbour no
    // longer reading 0x555.
    for (const auto& c : cases) {
        ASSERT_EQ(Set_PWMV(3, c.volts, 1.8), 1);
        EXPECT_EQ(imageHalf(3, 4), c.code) << c.volts;
        EXPECT_EQ(imageHalf(3, 6), 0x555) << c.volts;
        ASSERT_EQ(Set_PWMV(3, 1.8, c.volts), 1);
        EXPECT_EQ(imageHalf(3, 6), c.code) << c.volts;
        EXPECT_EQ(imageHalf(3, 4), 0x555) << c.volts;
    }
}

// Depth and rate are set first so that the bytes around the thresholds differ from the template.
// Every image byte outside 4..7 must then survive Set_PWMV unchanged.
TEST_F(Threshold, TouchesOnlyTheFourThresholdBytes)
{
    Set_SampleDepth(1, 0xAABBCCDD);
    Set_Sample_Rate(1, 4);
    auto before = imageBytes(1);
    Set_PWMV(1, 1.5, 1.5);
    auto after = imageBytes(1);
    for (int b = 0; b < 84; ++b) {
        if (b < 4 || b > 7) {
            EXPECT_EQ(after[b], before[b]) << b;
        }
    }
    // The 16-bit code is stored low byte first, so 0x5A7 becomes A7 05.
    EXPECT_EQ(after[4], 0xA7);
    EXPECT_EQ(after[5], 0x05);
}

class PreTrigger : public DevlibTest {};

// Set_Pre_Tri reads the depth word at byte 10 and writes the length to the word at byte 14. For
// example, 2048 at 95 % is 1945.6, stored as 1945. Percents above 100 are not capped.
TEST_F(PreTrigger, LengthFromTheDepthInTheImage)
{
    const struct {
        std::uint32_t depth;
        std::uint16_t percent;
        std::uint32_t length;
    } cases[] = {
        {2048, 0, 0},
        {2048, 50, 1024},
        {2048, 95, 1945},
        {67108352, 50, 33554176},
        {29, 100, 28}, // 0.29 × 100 = 28.999…: depth × 0.01 first, then truncation
        {58, 50, 28},
        {2048, 200, 4096},
        {0xFFFFFF38, 50, 0xFFFFFF9C}, // depth read as signed: -200 gives -100
        {0xFFFFFFFF, 50, 0},          // -0.5 truncates toward zero
        {0x80000000, 100, 0x80000000},
        {0x7FFFFFFF, 65535, 0xACCCCA3D}, // 1407353408061, low 32 bits
    };
    for (const auto& c : cases) {
        Set_SampleDepth(2, c.depth);
        ASSERT_EQ(Set_Pre_Tri(2, c.percent), 1);
        EXPECT_EQ(imageWord(2, 10), c.depth);
        EXPECT_EQ(imageWord(2, 14), c.length) << c.depth << " at " << c.percent << " %";
    }
}

// The length is computed only when Set_Pre_Tri runs, so it stays 1024 after the depth change. Only
// the second call gives 10240 × 50 % = 5120.
TEST_F(PreTrigger, ALaterDepthChangeKeepsTheStoredLength)
{
    Set_SampleDepth(0, 2048);
    Set_Pre_Tri(0, 50);
    Set_SampleDepth(0, 10240);
    EXPECT_EQ(imageWord(0, 14), 1024u);
    Set_Pre_Tri(0, 50);
    EXPECT_EQ(imageWord(0, 14), 5120u);
}

} // namespace
