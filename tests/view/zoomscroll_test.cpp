/*
 * Checks the zoom and scroll arithmetic the view uses: the zoom that fits a capture, the guards on
 * zooming in and out, where scroll requests land and where a pan drag moves the centre. Each group
 * includes edge cases at zero and at the ends of the range.
 */
#include "nx/view/zoomscroll.h"

#include <gtest/gtest.h>

using namespace nx::view;

TEST(ZoomAll, LargestFittingPowerOfOneHalf)
{
    // Zoom is pixels per sample and never goes above 1. For 2048 samples a zoom of 1/4 gives 512
    // pixels, which fits. An exact fit of 1000 samples in 1000 pixels is rejected, so 1000 samples
    // get 1/2.
    EXPECT_DOUBLE_EQ(zoomAllValue(2048, 1000), 0.25);
    EXPECT_DOUBLE_EQ(zoomAllValue(500, 1000), 1.0);
    EXPECT_DOUBLE_EQ(zoomAllValue(999, 1000), 1.0);
    EXPECT_DOUBLE_EQ(zoomAllValue(1000, 1000), 0.5);
    EXPECT_DOUBLE_EQ(zoomAllValue(67108352, 1920), 1.0 / 65536);
    EXPECT_DOUBLE_EQ(zoomAllValue(0, 1000), 1.0);
    EXPECT_GT(zoomAllValue(2048, 0), 0.0); // no width: ends, one sample per pixel at most
}

TEST(ZoomLimits, InAndOutGuards)
{
    // Zooming in is refused once the zoom has reached the width. At 512, one more doubling is
    // still allowed, up to 1024.
    EXPECT_FALSE(canZoomIn(1000, 1024));
    EXPECT_FALSE(canZoomIn(1000, 1000));
    EXPECT_TRUE(canZoomIn(1000, 512));
    // Zooming out needs the capture to span more than one pixel: 2048 samples at 1/1024 span 2
    // pixels, but at 1/2048 only 1.
    EXPECT_FALSE(canZoomOut(1.0 / 4096, 2048));
    EXPECT_FALSE(canZoomOut(1.0 / 2048, 2048));
    EXPECT_TRUE(canZoomOut(1.0 / 1024, 2048));
    EXPECT_TRUE(canZoomOut(1.0, 2048));
    EXPECT_FALSE(canZoomOut(0.0, 2048));
}

TEST(HorizontalScroll, Requests)
{
    struct Case {
        ScrollRequest r;
        std::uint32_t pos, count;
        std::int32_t track;
        std::uint32_t expected;
    };
    // Results are clamped to 0..count-1. A page is count / 10, so 95 samples give a page of 9.
    // Other keeps the position, and an empty capture gives 0.
    const Case cases[] = {
        {ScrollRequest::LineBack, 10, 100, 0, 9},
        {ScrollRequest::LineForward, 10, 100, 0, 11},
        {ScrollRequest::LineBack, 0, 100, 0, 0},
        {ScrollRequest::LineForward, 99, 100, 0, 99},
        {ScrollRequest::PageForward, 10, 95, 0, 19}, // 95 / 10 = 9
        {ScrollRequest::PageBack, 5, 95, 0, 0},
        {ScrollRequest::PageForward, 90, 95, 0, 94},
        {ScrollRequest::ThumbTrack, 10, 100000, 70000, 70000},
        {ScrollRequest::ThumbPosition, 10, 100, 500, 99},
        {ScrollRequest::ThumbTrack, 10, 100, -3, 0},
        {ScrollRequest::First, 50, 100, 0, 0},
        {ScrollRequest::Last, 50, 100, 0, 99},
        {ScrollRequest::Other, 50, 100, 7, 50},
        {ScrollRequest::Last, 50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(horizontalScrollTarget(c.r, c.pos, c.count, c.track), c.expected)
            << static_cast<int>(c.r) << " at " << c.pos;
    }
}

TEST(VerticalScroll, Requests)
{
    // Vertically a page moves one row, just like a line, and Last is the final row, count - 1.
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::LineForward, 3, 10, 0), 4);
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::PageForward, 3, 10, 0), 4);
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::PageBack, 3, 10, 0), 2);
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::LineForward, 9, 10, 0), 9);
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::LineBack, 0, 10, 0), 0);
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::ThumbTrack, 0, 10, 6), 6);
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::Last, 0, 10, 0), 9);
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::First, 5, 10, 0), 0);
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::Other, 5, 10, 0), 5);
    EXPECT_EQ(verticalScrollTarget(ScrollRequest::LineForward, 0, 0, 0), 0);
}

TEST(Pan, DragMovesTheCentreAgainstTheMouse)
{
    // The centre moves against the mouse by the travel divided by the zoom: 100 pixels at 2 pixels
    // per sample is 50 samples. The result is kept within 0..count-1.
    EXPECT_EQ(panCentre(1000, 500, 600, 1.0, 2048), 900u);  // drag right: earlier samples
    EXPECT_EQ(panCentre(1000, 500, 400, 2.0, 2048), 1050u);
    EXPECT_EQ(panCentre(1000, 500, 401, 2.0, 2048), 1049u); // -49.5 truncates to -49
    EXPECT_EQ(panCentre(10, 0, 1000, 1.0, 2048), 0u);
    EXPECT_EQ(panCentre(2000, 1000, 0, 1.0, 2048), 2047u);
}
