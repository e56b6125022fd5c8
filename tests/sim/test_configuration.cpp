/*
 * Checks decodeConfiguration against byte images: first the start-up image as it stands, then
 * copies with a few bytes changed. The changed bytes probe the rate code at byte 2, depth at bytes
 * 10–13, pre-trigger at bytes 14–17, and the flag and trigger-block bytes at 3, 8 and from 50 on.
 * encodeThreshold copies the host's threshold encoding so that thresholdVolts can be tested as its
 * inverse over all 4096 codes. Each test decodes its own copy or a zeroed image, so the constant
 * default is the only thing the tests share.
 */
#include "nx/sim/configuration.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nx::sim;

namespace {

// The image after start-up with every setting at its default.
const Image kDefaultImage = {
    0x7F, 0x01, 0x11, 0x08, 0xA7, 0x05, 0xA7, 0x05, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04,
    0x00, 0x00, 0x60, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x64, 0x00,
    0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x61, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x64, 0x00,
    0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x1A, 0x2B};

// What the host library stores for a threshold voltage.
std::uint16_t encodeThreshold(double v)
{
    // The code runs opposite to the voltage, so a higher threshold gives a lower code. For v =
    // 1.5, d = 0.3.
    double d = 1.8 - v;
    // Clamping d to [-5, 10] limits the usable voltages to [-8.2, 6.8]; anything outside takes the
    // code of the nearer end.
    d = d > 10 ? 10 : (d < -5 ? -5 : d);
    // Maps the 15-volt span onto 4096 steps, so one code is 15/4096 V. For d = 0.3, e = 5.3 / 15 ×
    // 4096 ≈ 1447.25.
    double e = (d + 5) / 15 * 4096;
    // The cast truncates, so 1447.25 becomes 1447. Only d = 10 reaches e = 4096, and that is held
    // at 4095 to stay within 12 bits.
    return static_cast<std::uint16_t>(e > 4095 ? 4095 : e);
}

} // namespace

TEST(SimConfiguration, DecodesTheDefaultImage)
{
    const Configuration c = decodeConfiguration(kDefaultImage);
    EXPECT_EQ(c.rateCode, 17);
    EXPECT_EQ(c.clock, SampleClock::Internal);
    EXPECT_EQ(c.periodPs, 500'000);
    EXPECT_EQ(c.depth, 2048u);
    EXPECT_EQ(c.preTrigger, 1024u);
    // The tolerance is one code step, because a threshold only comes back to within its code's
    // resolution.
    EXPECT_NEAR(c.thresholdA, 1.5, 15.0 / 4096);
    EXPECT_NEAR(c.thresholdB, 1.5, 15.0 / 4096);
    EXPECT_FALSE(c.enableA);
    EXPECT_FALSE(c.enableB);
    EXPECT_FALSE(c.logicBoth);
    EXPECT_TRUE(c.syncFlag2);
    EXPECT_FALSE(c.syncFlag1);
    const TriggerBlock& a = c.blocks[0];
    EXPECT_EQ(a.clockChannel, 0u);
    EXPECT_EQ(a.edge, 3u);
    EXPECT_TRUE(a.rangeEnabled);
    EXPECT_FALSE(a.durationEnabled);
    EXPECT_FALSE(a.equalEnabled);
    EXPECT_EQ(a.rangeMode, 0u);
    EXPECT_EQ(a.rangeMax, 0xFFFFu);
    EXPECT_EQ(a.rangeMin, 0u);
    EXPECT_EQ(a.durationMode, 3u);
    EXPECT_EQ(a.durationMin, 100u);
    EXPECT_EQ(a.durationMax, 1000u);
    EXPECT_EQ(a.equalValue, 0xFFFFu);
    EXPECT_EQ(a.rangeMask, 0xFFFFFFFFu);
    // The second block differs from the first in its clock channel; the rest of its fields are not
    // checked here.
    EXPECT_EQ(c.blocks[1].clockChannel, 1u);
}

TEST(SimConfiguration, RateCodes)
{
    struct Case {
        std::uint8_t code;
        SampleClock clock;
        ClockEdges edges;
        std::int64_t period;
        bool known;
    };
    // Code 50 is outside the table. It falls back to the internal clock, rising edges and a
    // one-second period, with rateKnown cleared. In the external cases, sampling on both edges
    // halves the period that the same clock gives on one edge: for example 1'000'000 becomes
    // 500'000.
    const Case cases[] = {
        {34, SampleClock::Internal, ClockEdges::Rising, 2'500, true},
        {33, SampleClock::Internal, ClockEdges::Rising, 6'000, true},
        {6, SampleClock::Internal, ClockEdges::Rising, 624'000, true},
        {28, SampleClock::Internal, ClockEdges::Rising, 1'000'000'000, true},
        {36, SampleClock::ExternalA, ClockEdges::Rising, 1'000'000, true},
        {37, SampleClock::ExternalB, ClockEdges::Rising, 4'000'000, true},
        {40, SampleClock::ExternalA, ClockEdges::Falling, 1'000'000, true},
        {41, SampleClock::ExternalB, ClockEdges::Falling, 4'000'000, true},
        {38, SampleClock::ExternalA, ClockEdges::Both, 500'000, true},
        {39, SampleClock::ExternalB, ClockEdges::Both, 2'000'000, true},
        {50, SampleClock::Internal, ClockEdges::Rising, 1'000'000'000, false},
    };
    for (const auto& k : cases) {
        // A fresh copy for each case, so only the rate byte differs from the default.
        Image image = kDefaultImage;
        image[2] = k.code;
        const Configuration c = decodeConfiguration(image);
        EXPECT_EQ(c.clock, k.clock) << int(k.code);
        EXPECT_EQ(c.edges, k.edges) << int(k.code);
        EXPECT_EQ(c.periodPs, k.period) << int(k.code);
        EXPECT_EQ(c.rateKnown, k.known) << int(k.code);
    }
}

TEST(SimConfiguration, ThresholdCodesRoundTrip)
{
    // Covers every 12-bit code, so any gap or overlap in the inverse shows up as a failure.
    for (std::uint16_t code = 0; code < 4096; ++code) {
        const double v = thresholdVolts(code);
        // Taking 1e-9 V off raises e by about 1e-9 × 4096 / 15. That pushes it just past the
        // integer, so truncation cannot drop to the code below through floating-point error.
        EXPECT_EQ(encodeThreshold(v - 1e-9), code) << code;
    }
    // Every voltage maps to a code whose voltage is within one step.
    for (double v = -4.9; v < 6.7; v += 0.013) {
        // The sweep stays inside [-8.2, 6.8], where encodeThreshold does not clamp. The bound is
        // one code step plus a little room for rounding.
        EXPECT_NEAR(thresholdVolts(encodeThreshold(v)), v, 15.0 / 4096 + 1e-12) << v;
    }
}

TEST(SimConfiguration, DepthAndPreTriggerAreBounded)
{
    Image image = kDefaultImage;
    // All ones in the depth bytes and the pre-trigger bytes: both are held at kMaxDepth rather
    // than taken as read.
    image[10] = image[11] = image[12] = image[13] = 0xFF;
    image[14] = image[15] = image[16] = image[17] = 0xFF;
    Configuration c = decodeConfiguration(image);
    EXPECT_EQ(c.depth, kMaxDepth);
    EXPECT_EQ(c.preTrigger, kMaxDepth);
    image = kDefaultImage;
    // Leaves depth at its default and sets only the two low pre-trigger bytes, so pre-trigger
    // exceeds depth and is cut to it.
    image[14] = 0x00;
    image[15] = 0x10; // pre-trigger 4096 with depth 2048
    c = decodeConfiguration(image);
    EXPECT_EQ(c.preTrigger, 2048u);
}

TEST(SimConfiguration, FlagsAndBlockFields)
{
    // A zeroed image, so every field not set below decodes from zero bytes.
    Image image{};
    image[3] = 0x97; // enables A and B, logic, flag 1, check mode
    image[8] = 0x5C;
    image[50] = 0x47;       // block B: channel 7, edge 2
    image[51] = 0x3E;       // range mode 2, duration mode 3, both enabled
    image[52] = 0x05;       // equal mode 1, enabled
    // The equal value sits 28 bytes into the block that starts at byte 50.
    image[50 + 28] = 0x21;  // equal value
    const Configuration c = decodeConfiguration(image);
    EXPECT_TRUE(c.enableA && c.enableB && c.logicBoth && c.syncFlag1 && c.checkMode);
    // syncFlag2 is true in the default image but false here because its byte is zero.
    EXPECT_FALSE(c.syncFlag2);
    EXPECT_EQ(c.moduleData, 0x5C);
    const TriggerBlock& b = c.blocks[1];
    EXPECT_EQ(b.clockChannel, 7u);
    EXPECT_EQ(b.edge, 2u);
    EXPECT_EQ(b.rangeMode, 2u);
    EXPECT_EQ(b.durationMode, 3u);
    EXPECT_TRUE(b.rangeEnabled && b.durationEnabled && b.equalEnabled);
    EXPECT_EQ(b.equalMode, 1u);
    EXPECT_EQ(b.equalValue, 0x21u);
}
