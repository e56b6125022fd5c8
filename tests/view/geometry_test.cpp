/*
 * Checks the pure view geometry: the client rectangle splits into a 17-pixel header, a 20-pixel
 * ruler and the wave area below, and sample and pixel positions convert with truncation toward
 * zero and clamping.
 */
#include "nx/view/geometry.h"

#include <gtest/gtest.h>

using namespace nx::view;

TEST(ViewGeometry, AreasSplitTheClientRectangle)
{
    const ViewAreas a = computeAreas({10, 5, 1010, 605});
    EXPECT_EQ(a.header, (Rect{10, 5, 1010, 22}));
    EXPECT_EQ(a.ruler, (Rect{10, 22, 1010, 42}));
    EXPECT_EQ(a.wave, (Rect{10, 42, 1010, 605}));
    // Centres divide by two with truncation, so (10 + 1010) / 2 gives 510 and a width of 101 gives
    // 50.
    EXPECT_EQ(centreX(a.wave), 510);
    EXPECT_EQ(centreX(Rect{0, 0, 101, 1}), 50);
}

TEST(ViewGeometry, SampleToXTruncatesTowardZeroOnBothSides)
{
    // The expected values fit x = 500 + (sample - 100) * 0.3, so sample 105 gives 501.5 and sample
    // 95 gives 498.5.
    const Horizontal h{100, 0.3, 500};
    EXPECT_EQ(sampleToX(h, 100), 500);
    EXPECT_EQ(sampleToX(h, 105), 501);  // 501.5
    EXPECT_EQ(sampleToX(h, 95), 498);   // 498.5
    const Horizontal left{100, 0.3, -10};
    EXPECT_EQ(sampleToX(left, 95), -11); // -11.5 truncates toward zero
    EXPECT_EQ(sampleToX(left, 105), -8); // -8.5
}

TEST(ViewGeometry, SampleToXSaturatesFarAway)
{
    // At this scale 4e9 samples lie far outside int range, yet the result keeps its sign instead
    // of wrapping.
    const Horizontal h{0, 1e6, 0};
    EXPECT_GT(sampleToX(h, 4000000000LL), 100000000);
    EXPECT_LT(sampleToX(Horizontal{4000000000u, 1e6, 0}, 0), -100000000);
}

TEST(ViewGeometry, XToSampleClampsToTheCapture)
{
    const Horizontal h{100, 2.0, 500};
    // Pixel 100 maps to (100 - 500) / 2 + 100 = -100, so it is clamped up to the first sample.
    EXPECT_EQ(xToSample(h, 100, 1000), 0u);   // -100 clamps to 0
    EXPECT_EQ(xToSample(h, 900, 1000), 300u);
    EXPECT_EQ(xToSample(h, 900, 250), 249u);  // shorter capture
    EXPECT_EQ(xToSample(h, 501, 1000), 100u); // half a sample truncates
    EXPECT_EQ(xToSample(h, 499, 1000), 100u); // -0.5 truncates toward zero
    EXPECT_EQ(xToSample(h, 500, 0), 0u);
}

TEST(ViewGeometry, ClampToCapture)
{
    EXPECT_EQ(clampToCapture(-5, 10), 0u);
    EXPECT_EQ(clampToCapture(10, 10), 9u);
    EXPECT_EQ(clampToCapture(3, 10), 3u);
    // The highest index is count - 1, and an empty capture still yields 0.
    EXPECT_EQ(clampToCapture(3, 0), 0u);
}
