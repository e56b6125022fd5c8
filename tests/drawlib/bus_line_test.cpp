// Bus rows drawn as a line graph.
#include "drawlib_fixture.h"

using namespace nxtest;

namespace {
// y of value v in a row, as the line graph computes it.
int yOf(const RECT& r, std::uint32_t v, std::uint32_t max)
{
    const double scale = double(r.bottom - 2 - (r.top + 1)) / max;
    return (r.bottom - 2) - int(v * scale);
}
} // namespace

TEST(BusLine, ValuesMapBetweenTheLowAndHighLines)
{
    Canvas c(300, 60);
    const RECT r{0, 10, 300, 50};
    // Mask 0x55: channels 0, 2, 4, 6 are value bits 0..3.
    const std::vector<std::uint32_t> v{0x00, 0x55, 0x00, 0x11, 0x55};
    EXPECT_NE(QZDrawNXBusSignal(c.dc(), &r, kBlack, v.data(), 5, 2, 20.0, 0x55, 0, 2), 0);
    EXPECT_EQ(yOf(r, 0, 15), 48);
    // Samples 0..4 at x = 110..190; every segment starts on its sample's point
    // and stops before the next, so the two outermost points stay empty.
    const int points[][2] = {{130, yOf(r, 15, 15)}, {150, 48}, {170, yOf(r, 5, 15)}};
    for (const auto& p : points) EXPECT_EQ(c.s.pixel(p[0], p[1]), kBlack) << p[0] << "," << p[1];
    EXPECT_EQ(c.s.pixel(110, 48), kWhite);
    EXPECT_EQ(c.s.pixel(190, yOf(r, 15, 15)), kWhite);
    EXPECT_LE(yOf(r, 15, 15), 12);
    EXPECT_GE(yOf(r, 15, 15), 11);
    // Sloped, not stepped: the segment 150 -> 170 passes the middle column once.
    const std::string mid = c.column(160, kBlack, 0, 60);
    EXPECT_EQ(std::count(mid.begin(), mid.end(), '#'), 1);
    // Nothing beyond the last sample's point (190 is not drawn: the line stops before it).
    for (int x = 191; x < 300; ++x) EXPECT_EQ(c.column(x, kBlack, 0, 60), std::string(60, '.')) << x;
}

TEST(BusLine, SegmentsAreCutAtTheEdges)
{
    Canvas c(200, 60);
    const RECT r{20, 0, 120, 40}; // centre x 70
    // Values 0 and 1 of a one-member bus: y 38 and 1.
    std::vector<std::uint32_t> v(9);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = std::uint32_t(k & 1);
    QZDrawNXBusSignal(c.dc(), &r, kBlack, v.data(), 9, 4, 40.0, 0x1, 0, 0);
    // Right: (70,38) -> (110,1); then toward (150,38) cut at x = 120:
    // yc = trunc(1 + (120 - 110) * 37 / 40.0) = 10.
    EXPECT_EQ(c.s.pixel(110, 1), kBlack);
    EXPECT_EQ(c.s.pixel(119, 9), kBlack); // the last pixel before (120, 10)
    EXPECT_EQ(c.column(120, kBlack, 0, 60), std::string(60, '.'));
    // Left: (70,38) -> (30,1); then toward (-10,38) cut at x = 20, yc = 10.
    EXPECT_EQ(c.s.pixel(30, 1), kBlack);
    EXPECT_EQ(c.s.pixel(21, 9), kBlack);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(c.column(x, kBlack, 0, 60), std::string(60, '.')) << x;
}
