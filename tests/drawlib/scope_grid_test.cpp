// Division grids, their frames and the generator rectangle.
#include "drawlib_fixture.h"

using namespace nxtest;

namespace {

constexpr nx::ColorRef kShadow = nx::sys::btnShadow, kHighlight = nx::sys::btnHighlight;
constexpr nx::ColorRef kGreen = nx::rgb(0, 255, 0);

// The grid box used below: left 20, top 20, right 119, bottom 99 (inclusive).
constexpr int L = 20, T = 20, R = 119, B = 99;

bool inBox(int x, int y, int grow = 0) { return x >= L - grow && x <= R + grow && y >= T - grow && y <= B + grow; }

// Every pixel outside the box grown by `grow` still has colour c.
void expectUntouchedOutside(const Canvas& c, int grow, nx::ColorRef colour)
{
    for (int y = 0; y < c.s.height(); ++y)
        for (int x = 0; x < c.s.width(); ++x)
            if (!inBox(x, y, grow)) ASSERT_EQ(c.s.pixel(x, y), colour) << x << "," << y;
}

// The etched frame in the two rings around the box: shadow outside and
// highlight inside along the top and left, the other way round along the
// bottom and right.
void expectEdgeFrame(const Canvas& c)
{
    for (int y = T; y <= B; ++y) {
        EXPECT_EQ(c.s.pixel(L - 2, y), kShadow) << y;
        EXPECT_EQ(c.s.pixel(L - 1, y), kHighlight) << y;
        EXPECT_EQ(c.s.pixel(R + 1, y), kShadow) << y;
        EXPECT_EQ(c.s.pixel(R + 2, y), kHighlight) << y;
    }
    for (int x = L; x <= R; ++x) {
        EXPECT_EQ(c.s.pixel(x, T - 2), kShadow) << x;
        EXPECT_EQ(c.s.pixel(x, T - 1), kHighlight) << x;
        EXPECT_EQ(c.s.pixel(x, B + 1), kShadow) << x;
        EXPECT_EQ(c.s.pixel(x, B + 2), kHighlight) << x;
    }
}

} // namespace

TEST(ScopeGrid, CrossTicksAndDotsOfADivisionGrid)
{
    // 3 x 2 divisions: minor steps at x = 20 + 99 i / 15 and y = 20 + 79 j / 10.
    Canvas c(140, 120);
    EXPECT_EQ(QZDrawGrid(c.dc(), L, T, R, B, 3, 2, 300, 1), 1); // grey 300 is taken as 255
    const nx::ColorRef g = kWhite;
    const int cx = 69, cy = 59;
    EXPECT_EQ(c.row(cy, g, L, R + 1), std::string(100, '#'));
    EXPECT_EQ(c.column(cx, g, T, B + 1), std::string(80, '#'));
    // x = 26 (i = 1): minor ticks, 2 pixels at the edges and 2 on each side of the centre line.
    const std::string minor = "##" + std::string(35, '.') + "#####" + std::string(36, '.') + "##";
    EXPECT_EQ(c.column(26, g, T, B + 1), minor);
    // x = 53 (i = 5): long ticks of 4 pixels, and the dotted division line.
    std::string major(80, '.');
    for (int k = 0; k < 4; ++k) major[k] = major[79 - k] = '#';
    for (int k = cy - 4; k <= cy + 4; ++k) major[k - T] = '#';
    for (int j = 1; j < 10; ++j) major[79 * j / 10] = '#';
    EXPECT_EQ(c.column(53, g, T, B + 1), major);
    // The left edge carries ticks at y = 20 + 79 j / 10, long at j = 5 (the centre line).
    EXPECT_EQ(c.row(27, g, L, L + 6), "##....");
    EXPECT_EQ(c.row(27, g, R - 5, R + 1), "....##");
    // Between ticks and dots the box is black.
    EXPECT_EQ(c.s.pixel(30, 30), kBlack);
    for (int y = T; y <= B; ++y)
        for (int x = L; x <= R; ++x) ASSERT_TRUE(c.s.pixel(x, y) == kBlack || c.s.pixel(x, y) == g) << x << "," << y;
    expectEdgeFrame(c);
    expectUntouchedOutside(c, 2, kWhite);
}

TEST(ScopeGrid, DotsOnlyWithFlagOne)
{
    for (int dots : {0, 2, -1}) {
        Canvas a(140, 120), b(140, 120);
        QZDrawGrid(a.dc(), L, T, R, B, 3, 2, 200, dots);
        QZDrawGrid(b.dc(), L, T, R, B, 3, 2, 200, 1);
        EXPECT_EQ(a.s.pixel(53, 27), kBlack) << dots; // a dot of the division line at x = 53
        EXPECT_EQ(b.s.pixel(53, 27), nx::rgb(200, 200, 200));
        // Dots at y = 20 + 79 j / 10 on x = 53 and x = 86, except on the centre line.
        EXPECT_EQ(a.count(nx::rgb(200, 200, 200)) + 16, b.count(nx::rgb(200, 200, 200))) << dots;
    }
}

TEST(ScopeGrid, NewGridHasTheScopeRasterOf100By256Steps)
{
    // A box 200 x 512 pixels wide and high: the 100 steps across fall every
    // 2 pixels, the 256 steps down every 2 pixels, the 10 divisions at
    // x = 10 + 20 k and y = 10 + 512 k / 10. The division arguments are ignored.
    constexpr int l = 10, t = 10, r = 210, b = 522;
    const nx::ColorRef line = nx::rgb(200, 200, 200);
    struct Case {
        std::uint16_t percent;
        unsigned dotGrey;
    } cases[] = {{0, 0}, {50, 127}, {100, 255}, {150, 255}, {65535, 255}};
    for (const Case& c : cases) {
        Canvas g(230, 540);
        EXPECT_EQ(QZDrawGridNew(g.dc(), l, t, r, b, 0, -7, c.percent, 1), 1);
        const nx::ColorRef dot = nx::rgb(c.dotGrey, c.dotGrey, c.dotGrey);
        // A tick at every step along the top and the left edge, and at
        // every division (between two steps down the left edge).
        std::string across(201, '.'), down(513, '.');
        for (int i = 1; i < 100; ++i) across[2 * i] = '#';
        for (int j = 1; j < 256; ++j) down[2 * j] = '#';
        for (int k = 1; k < 10; ++k) down[512 * k / 10] = '#';
        EXPECT_EQ(g.row(t, line, l, r + 1), across) << c.percent;
        EXPECT_EQ(g.column(l, line, t, b + 1), down) << c.percent;
        // Long ticks (4 pixels) at the divisions, short ones (2) at the
        // steps between; dots fall on the division ticks.
        EXPECT_EQ(g.s.pixel(l + 3, 61), line) << c.percent;
        EXPECT_EQ(g.row(62, line, l, l + 4), "##..") << c.percent;
        EXPECT_EQ(g.s.pixel(30, t + 3), line) << c.percent;
        EXPECT_EQ(g.column(32, line, t, t + 4), "##..") << c.percent;
        // The centre cross.
        EXPECT_EQ(g.s.pixel(110, 400), line);
        EXPECT_EQ(g.s.pixel(180, 266), line);
        // The division lines dotted at every step in the percentage grey.
        EXPECT_EQ(g.s.pixel(30, 50), dot) << c.percent;
        EXPECT_EQ(g.s.pixel(52, 61), dot) << c.percent;
        if (c.dotGrey != 0) {
            EXPECT_EQ(g.s.pixel(30, 51), kBlack) << c.percent;
            EXPECT_EQ(g.s.pixel(53, 61), kBlack) << c.percent;
        }
    }
}

TEST(ScopeGrid, ArbGridKeepsTheBackground)
{
    Canvas a(140, 120), b(140, 120);
    a.s.fillRect({0, 0, 140, 120}, kBlue);
    b.s.fillRect({0, 0, 140, 120}, kBlue);
    QZDrawGridARB(a.dc(), L, T, R, B, 3, 2, 180, 1);
    QZDrawGrid(b.dc(), L, T, R, B, 3, 2, 180, 1);
    EXPECT_EQ(a.count(kBlack), 0);
    EXPECT_EQ(a.s.pixel(30, 30), kBlue);
    // The same lines, dots and frame as the filled grid.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 140; ++x)
            if (b.s.pixel(x, y) != kBlack) ASSERT_EQ(a.s.pixel(x, y), b.s.pixel(x, y)) << x << "," << y;
}

TEST(ScopeGrid, BadArgumentsDrawNothing)
{
    struct Case {
        int left, top, right, bottom, h, v;
    } cases[] = {{L, T, R, B, 0, 2},     {L, T, R, B, 3, 0},    {L, T, R, B, -1, 2},
                 {L, T, R, B, 1001, 2},  {L, T, R, B, 2, 1001}, {R, T, L, B, 3, 2},
                 {L, B, R, T, 3, 2}};
    for (const Case& t : cases) {
        Canvas c(140, 120);
        EXPECT_EQ(QZDrawGrid(c.dc(), t.left, t.top, t.right, t.bottom, t.h, t.v, 200, 1), 0);
        EXPECT_EQ(QZDrawGridARB(c.dc(), t.left, t.top, t.right, t.bottom, t.h, t.v, 200, 1), 0);
        EXPECT_EQ(QZDrawPrintGrid(c.dc(), t.left, t.top, t.right, t.bottom, t.h, t.v, 200, 1), 0);
        EXPECT_EQ(c.count(kWhite), 140 * 120);
    }
    EXPECT_EQ(QZDrawGrid(nullptr, L, T, R, B, 3, 2, 200, 1), 0);
    EXPECT_EQ(QZDrawGridNew(nullptr, L, T, R, B, 3, 2, 50, 1), 0);
    Canvas c(140, 120);
    EXPECT_EQ(QZDrawGridNew(c.dc(), R, T, L, B, 3, 2, 50, 1), 0);
    EXPECT_EQ(QZDrawGridBorder(c.dc(), L, B, R, T), 0);
    EXPECT_EQ(QZDrawPrintGridBorder(c.dc(), R, T, L, B, 0), 0);
    EXPECT_EQ(QZDrawGeneratorRect(c.dc(), L, T, L - 1, B), 0);
    EXPECT_EQ(c.count(kWhite), 140 * 120);
    // 1000 divisions (5000 ticks on 100 pixels) are accepted.
    EXPECT_EQ(QZDrawGrid(c.dc(), L, T, R, B, 1000, 1000, 200, 1), 1);
    expectUntouchedOutside(c, 2, kWhite);
}

TEST(ScopeGrid, BorderIsTheFrameOnly)
{
    Canvas c(140, 120);
    c.s.fillRect({0, 0, 140, 120}, kGreen);
    EXPECT_EQ(QZDrawGridBorder(c.dc(), L, T, R, B), 1);
    expectEdgeFrame(c);
    // Both rings: 2 (104 + 84) - 4 and 2 (102 + 82) - 4 pixels.
    EXPECT_EQ(c.count(kGreen), 140 * 120 - 372 - 364);
    expectUntouchedOutside(c, 2, kGreen);
}

TEST(ScopeGrid, GeneratorRectIsBlackInsideTheFrame)
{
    Canvas c(140, 120);
    EXPECT_EQ(QZDrawGeneratorRect(c.dc(), L, T, R, B), 1);
    EXPECT_EQ(c.count(kBlack), 100 * 80);
    EXPECT_EQ(c.s.pixel(L, T), kBlack);
    EXPECT_EQ(c.s.pixel(R, B), kBlack);
    expectEdgeFrame(c);
    expectUntouchedOutside(c, 2, kWhite);
}

TEST(ScopeGrid, PrintGridIsWhiteWithoutDotsInsideAGreyRectangle)
{
    Canvas c(140, 120);
    c.s.fillRect({0, 0, 140, 120}, kBlue);
    EXPECT_EQ(QZDrawPrintGrid(c.dc(), L, T, R, B, 3, 2, 90, 1), 1);
    const nx::ColorRef g = nx::rgb(90, 90, 90);
    EXPECT_EQ(c.s.pixel(30, 30), kWhite);
    EXPECT_EQ(c.s.pixel(53, 27), kWhite); // no dots
    EXPECT_EQ(c.s.pixel(69, 30), g);      // centre line
    EXPECT_EQ(c.row(T - 1, g, L - 1, R + 2), std::string(102, '#'));
    EXPECT_EQ(c.row(B + 1, g, L - 1, R + 2), std::string(102, '#'));
    EXPECT_EQ(c.column(L - 1, g, T - 1, B + 2), std::string(82, '#'));
    EXPECT_EQ(c.column(R + 1, g, T - 1, B + 2), std::string(82, '#'));
    expectUntouchedOutside(c, 1, kBlue);
}

TEST(ScopeGrid, PrintBorderRunsOnePixelOutsideItsCorners)
{
    Canvas c(140, 120);
    EXPECT_EQ(QZDrawPrintGridBorder(c.dc(), L, T, R, B, 999), 1); // grey 999 is taken as 255
    Canvas d(140, 120);
    QZDrawPrintGridBorder(d.dc(), L, T, R, B, 64);
    const nx::ColorRef g = nx::rgb(64, 64, 64);
    EXPECT_EQ(d.count(g), 2 * 102 + 2 * 80);
    EXPECT_EQ(d.s.pixel(L - 1, T - 1), g);
    EXPECT_EQ(d.s.pixel(R + 1, B + 1), g);
    EXPECT_EQ(d.s.pixel(L, T), kWhite);
    EXPECT_EQ(c.count(kWhite), 140 * 120); // white on white: 255
    expectUntouchedOutside(d, 1, kWhite);
}
