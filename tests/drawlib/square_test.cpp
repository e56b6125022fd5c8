// Square waveform of one channel.
#include "drawlib_fixture.h"
#include "reference.h"

using namespace nxtest;

namespace {
// Builds n samples whose bit 0 alternates 0, 1, 0, 1, so every sample after the first is an edge
// when bit 0 is selected.
std::vector<std::uint32_t> alternating(std::size_t n)
{
    std::vector<std::uint32_t> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = std::uint32_t(k & 1);
    return v;
}
} // namespace

TEST(SquareSignal, LevelsAreTopPlusOneAndBottomMinusTwo)
{
    Canvas c(200, 140);
    const RECT r{0, 100, 200, 120};
    const std::vector<std::uint32_t> v{0x10, 0x00, 0x10, 0x00};
    // Bit 36 becomes bit 4, which is exactly the 0x10 set in samples 0 and 2. With centre sample 1
    // at x = 100 and step 20, sample 1 covers 100..120 and sample 2 covers 120..140.
    ASSERT_NE(QZDrawNXSquareSignal(c.dc(), &r, kBlack, v.data(), 4, 1, 20.0, 4 + 32), 0); // bit modulo 32
    // Sample 1 (low) at 100..120, sample 2 (high) at 120..140.
    EXPECT_EQ(c.row(118, kBlack, 100, 120), std::string(20, '#'));
    EXPECT_EQ(c.row(101, kBlack, 120, 140), std::string(20, '#'));
    // The edge at x = 120 joins the low row 118 to the high row 101, filling rows 101..118 of the
    // 100..119 span.
    EXPECT_EQ(c.column(120, kBlack, 100, 120), "." + std::string(18, '#') + ".");
    // Rows top and bottom - 1 are never drawn.
    for (int y : {100, 119}) EXPECT_EQ(c.row(y, kBlack, 0, 200), std::string(200, '.'));
}

TEST(SquareSignal, EdgesEveryTenPixelsFromTheCentreOf101PixelRow)
{
    const RECT r{0, 0, 101, 20};
    const auto v = alternating(20);
    {
        Canvas c(120, 20);
        QZDrawNXSquareSignal(c.dc(), &r, kBlack, v.data(), 20, 5, 10.0, 0);
        // Centre sample 5 sits at x = 50, so sample k lands at 50 + 10 (k - 5). Samples 6..10 are
        // at 60..100, and each alternates, so each draws a full edge.
        for (int x : {60, 70, 80, 90, 100}) EXPECT_EQ(c.column(x, kBlack, 0, 20), "." + std::string(18, '#') + ".") << x;
        EXPECT_EQ(c.row(18, kBlack, 100, 103), "#.."); // sample 10's level runs to x = 101
        EXPECT_EQ(c.column(101, kBlack, 0, 20), std::string(20, '.'));
    }
    {
        Canvas c(120, 20);
        // With only 10 samples the last one is sample 9 at x = 90. Its edge stops one row short of
        // its own level, and no level follows it.
        QZDrawNXSquareSignal(c.dc(), &r, kBlack, v.data(), 10, 5, 10.0, 0);
        for (int x : {60, 70, 80}) EXPECT_EQ(c.column(x, kBlack, 0, 20), "." + std::string(18, '#') + ".") << x;
        EXPECT_EQ(c.column(90, kBlack, 0, 20), ".." + std::string(17, '#') + "."); // ends at the edge of sample 9
        for (int x = 91; x < 120; ++x) EXPECT_EQ(c.column(x, kBlack, 0, 20), std::string(20, '.')) << x;
    }
}

TEST(SquareSignal, SamplesOnOnePixelAllDrawTheirEdges)
{
    Canvas c(100, 20);
    const RECT r{0, 0, 100, 20};
    const std::vector<std::uint32_t> v{0, 1, 0, 1, 0, 0, 0, 0};
    // x = 50 + trunc(k * 0.25), so four samples share each column.
    QZDrawNXSquareSignal(c.dc(), &r, kBlack, v.data(), 8, 0, 0.25, 0);
    // Samples 0..3 sit on x = 50, 4..7 on x = 51: the pulses show as one edge.
    EXPECT_EQ(c.column(50, kBlack, 0, 20), "." + std::string(18, '#') + ".");
    Canvas r2(100, 20);
    ref::squareSignal(r2.s, r, kBlack, v.data(), 8, 0, 0.25, 0);
    EXPECT_TRUE(c.sameAs(r2));
}

TEST(SquareSignal, NullSamplesDrawNothingAndStateIsRestored)
{
    Canvas c(50, 20);
    const RECT r{0, 0, 50, 20};
    // A dotted blue pen and a current position of 3,4 are set here, so the checks after the draw
    // can see they were put back.
    c.s.selectPen({nx::PenStyle::Dot, 1, kBlue});
    c.s.moveTo(3, 4);
    EXPECT_EQ(QZDrawNXSquareSignal(c.dc(), &r, kBlack, nullptr, 10, 0, 1.0, 0), 0);
    EXPECT_EQ(c.count(kWhite), 50 * 20);
    const auto v = alternating(30);
    EXPECT_NE(QZDrawNXSquareSignal(c.dc(), &r, kBlack, v.data(), 30, 15, 1.0, 0), 0);
    EXPECT_EQ(c.s.pen(), (nx::Pen{nx::PenStyle::Dot, 1, kBlue}));
    EXPECT_EQ(c.s.position(), (nx::Point{3, 4}));
    // The VB form takes the rectangle as four ints and the colour as three parts, and returns
    // exactly 1.
    EXPECT_EQ(QZDrawNXSquareSignalVB(c.dc(), 0, 0, 50, 20, 0x1FF, 0, 0, v.data(), 30, 15, 1.0, 0), 1);
    EXPECT_GT(c.count(nx::rgb(255, 0, 0)), 0); // colour from the low 8 bits of each part
}

TEST(SquareSignal, MatchesPlainReferenceOnRandomData)
{
    std::mt19937 rng(2024);
    const double steps[] = {0.1, 0.25, 1.0 / 3, 0.5, 1.0, 1.7, 2.5, 7.0, 10.0, 33.3};
    for (int iter = 0; iter < 300; ++iter) {
        // Left ranges -20..39 and right reaches up to 318, so rectangles may overhang either side
        // of the 300-pixel canvas.
        const int left = int(rng() % 60) - 20, width = 20 + int(rng() % 260);
        const int top = int(rng() % 20);
        const RECT r{left, top, left + width, top + 20 + int(rng() % 20)};
        const std::uint32_t count = 1 + rng() % 600;
        const std::uint32_t centre = rng() % count;
        // Every fourth iteration draws a random step, and the others use the fixed list.
        const double step = iter % 4 == 0 ? std::uniform_real_distribution<double>(0.05, 12)(rng) : steps[rng() % 10];
        const auto v = randomSamples(rng, count);
        const std::uint32_t bit = rng() % 32;
        Canvas a(300, 60), b(300, 60);
        QZDrawNXSquareSignal(a.dc(), &r, kBlack, v.data(), count, centre, step, bit);
        ref::squareSignal(b.s, r, kBlack, v.data(), count, centre, step, bit);
        ASSERT_TRUE(a.sameAs(b)) << "iter " << iter << " count " << count << " centre " << centre << " step " << step;
    }
}
