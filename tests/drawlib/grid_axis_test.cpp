// Grid, axis, group grid, trigger line and free text.
#include "drawlib_fixture.h"

using namespace nxtest;

// The rectangle spans 0..301, so its centre is x 150 and the vertical lines fall 100 pixels either
// side, at 50, 150 and 250. Each is dotted three on, three off from row 0.
TEST(Grid, DottedLinesEveryHundredPixelsFromTheCentre)
{
    Canvas c(400, 30);
    c.s.fillRect({0, 0, 400, 30}, kBlack);
    QZDrawGridNX(c.dc(), 0, 0, 301, 24, 300, 1); // grey 300 draws 255
    const nx::ColorRef white = nx::rgb(255, 255, 255);
    for (int x = 0; x < 400; ++x) {
        const std::string col = c.column(x, white, 0, 30);
        if (x == 50 || x == 150 || x == 250)
            EXPECT_EQ(col, "###...###...###...###.........") << x;
        else
            EXPECT_EQ(col, std::string(30, '.')) << x;
    }
    // On a canvas left white, the gaps between the dots keep the background rather than being
    // painted.
    Canvas g(400, 30);
    QZDrawGridNX(g.dc(), 0, 0, 301, 24, 200, 1);
    EXPECT_EQ(g.s.pixel(150, 0), nx::rgb(200, 200, 200));
    EXPECT_EQ(g.s.pixel(150, 3), kWhite); // transparent gaps
}

TEST(Grid, ShowFlagZeroDrawsNothing)
{
    Canvas c(200, 30);
    QZDrawGridNX(c.dc(), 0, 0, 200, 30, 0, 0);
    EXPECT_EQ(c.count(kWhite), 200 * 30);
}

// The axis is 250 wide with its centre at 125. Major ticks are 7 rows high at 25, 125 and 225.
// Minor ticks are 4 rows high wherever x % 20 is 5, e.g. 45 and 65. All ticks are black and sit at
// the bottom of the 30-row strip.
TEST(Axis, TicksOfA250PixelAxis)
{
    Canvas c(260, 30);
    c.s.fillRect({0, 0, 260, 30}, kBlue);
    EXPECT_NE(QZDrawAxisNX(c.dc(), 0, 0, 250, 30), 0);
    const std::string major = std::string(23, '.') + std::string(7, '#');
    const std::string minor = std::string(26, '.') + std::string(4, '#');
    for (int x = 0; x < 250; ++x) {
        const std::string col = c.column(x, kBlack, 0, 30);
        if (x == 125 || x == 25 || x == 225) EXPECT_EQ(col, major) << x;
        else if (x % 20 == 5) EXPECT_EQ(col, minor) << x;
        else EXPECT_EQ(col, std::string(30, '.')) << x;
    }
    // The strip bottom - 8 .. bottom is white between the ticks; above it untouched.
    EXPECT_EQ(c.column(10, kWhite, 0, 30), std::string(22, '.') + std::string(8, '#'));
    // Column 255 lies past the axis width, so it keeps the blue fill.
    EXPECT_EQ(c.column(255, kBlue, 0, 30), std::string(30, '#'));
}

TEST(GroupGrid, GreyLinesEveryTwentyPixels)
{
    Canvas c(120, 70);
    // The return value is checked on the white canvas. The black fill then wipes that drawing, so
    // only the second call is inspected.
    EXPECT_NE(QZDrawGroupGridNX(c.dc(), 10, 0, 100, 60, 1, 2, 999, 3), 0);
    const nx::ColorRef g = nx::rgb(255, 255, 255);
    c.s.fillRect({0, 0, 120, 70}, kBlack);
    QZDrawGroupGridNX(c.dc(), 10, 0, 100, 60, 1, 2, 999, 3);
    for (int y = 0; y < 70; ++y) {
        // Lines are expected on rows 0, 20, 40 and 60, each across x 10..99; grey 999 comes out as
        // white.
        const bool line = y % 20 == 0 && y <= 60;
        EXPECT_EQ(c.row(y, g, 0, 120), line ? std::string(10, '.') + std::string(90, '#') + std::string(20, '.')
                                            : std::string(120, '.'))
            << y;
    }
}

// The line's x is the centre, 100, minus half the distance of position from the pre-trigger sample
// total · percent / 100, so two samples move it one pixel. For example, 480 is 20 before 500 and
// gives 110.
TEST(TrigLine, PositionRelativeToThePreTriggerSample)
{
    const nx::ColorRef red = nx::rgb(255, 0, 0);
    struct Case {
        std::uint32_t total;
        std::int32_t position;
        std::uint16_t percent;
        int x;
    } cases[] = {
        {1000, 520, 50, 90},          // 500 before: 20 samples right -> 10 px left
        {1000, 480, 50, 110},         // before the trigger: right of the centre
        {1000, 501, 50, 100},         // trunc(0.5) = 0
        {50000000, 7050337, 100, 95}, // 5e9 wraps in 32 bits: 705032704 / 100 = 7050327
    };
    for (const Case& t : cases) {
        Canvas c(200, 160);
        const RECT r{0, 50, 200, 150};
        QZDrawNXTrigLine(c.dc(), &r, t.total, t.position, t.percent, red);
        // Within rows 50..159, the line runs from row 65 to 149.
        EXPECT_EQ(c.column(t.x, red, 50, 160), std::string(15, '.') + std::string(85, '#') + std::string(10, '.'))
            << t.position;
        // The label "T" above the rectangle, left of the line, in the line's colour.
        int label = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = t.x - 3; x < t.x + 10; ++x) label += c.s.pixel(x, y) == red;
        EXPECT_GT(label, 5);
        // Black here means the red used for the line and the label is not left selected.
        EXPECT_EQ(c.s.textColor(), kBlack);
    }
}

TEST(DefineText, DrawsWithItsOwnFontAndRestores)
{
    Canvas c(200, 60);
    c.s.setBkColor(kBlue);
    c.s.setTextColor(kBlack);
    const nx::Font before = c.s.font();
    QZDrawDefineText(c.dc(), 15, "Arial", QZ_OPAQUE, "Hello", 5, 10, 20);
    nx::Surface probe(1, 1);
    // A separate surface with the same font measures the width the opaque cell must fill. Row 20
    // must then read one untouched pixel at x 9, e.cx blue pixels, and one untouched pixel after
    // them.
    probe.selectFont({QStringLiteral("Arial"), 15, 400, false});
    const nx::Size e = probe.textExtent(QStringLiteral("Hello"));
    // Opaque: the text cell is filled with the background colour.
    EXPECT_EQ(c.row(20, kBlue, 9, 11 + e.cx), "." + std::string(e.cx, '#') + ".");
    EXPECT_GT(c.count(kBlack), 20);
    EXPECT_EQ(c.s.font(), before);
    EXPECT_EQ(c.s.bkMode(), nx::BkMode::Opaque);
    Canvas t(200, 60);
    t.s.setBkColor(kBlue);
    // Only the first 3 characters are drawn, and in transparent mode no blue appears anywhere.
    QZDrawDefineText(t.dc(), 15, "Arial", QZ_TRANSPARENT, "Hello", 3, 10, 20);
    EXPECT_EQ(t.count(kBlue), 0);
    QZDrawDefineText(t.dc(), 15, "Arial", QZ_TRANSPARENT, nullptr, 3, 10, 20); // ignored
}
