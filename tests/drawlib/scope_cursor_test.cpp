// Cursor lines, the trace cross-hair, the measurement line, and what every
// oscilloscope-style export leaves selected.
#include "drawlib_fixture.h"

#include <functional>

using namespace nxtest;

namespace {

// The cursor colour the exports are expected to draw with; every check below compares against it.
constexpr nx::ColorRef kCursor = nx::rgb(0, 200, 255);
constexpr int L = 20, T = 10, R = 119, B = 69; // inclusive rectangle

// True when no pixel outside the inclusive rectangle L..R by T..B differs from the background.
bool onlyInside(const Canvas& c, nx::ColorRef background)
{
    for (int y = 0; y < c.s.height(); ++y)
        for (int x = 0; x < c.s.width(); ++x)
            if ((x < L || x > R || y < T || y > B) && c.s.pixel(x, y) != background) return false;
    return true;
}

} // namespace

// Type 1 draws both pairs, 3 only the verticals and 4 only the horizontals. Types 0 and 2 return 1
// but draw nothing, and 5 and −1 return 0.
TEST(CursorLine, TypesChooseThePairs)
{
    // x1 = 30, x2 = 60, y1 = 20, y2 = 50.
    struct Case {
        int type;
        int32_t result;
        bool vertical, horizontal;
    } cases[] = {{0, 1, false, false}, {1, 1, true, true},   {2, 1, false, false}, {3, 1, true, false},
                 {4, 1, false, true},  {5, 0, false, false}, {-1, 0, false, false}};
    // The first cursor of each pair is solid across the rectangle. The second is dotted three on,
    // three off, starting on the rectangle's first row or column.
    const std::string solidColumn(60, '#'), dottedColumn = [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += i % 6 < 3 ? '#' : '.';
        return s;
    }();
    for (const Case& t : cases) {
        Canvas c(140, 80);
        EXPECT_EQ(QZDrawCursorLine(c.dc(), L, T, R, B, t.type, 30, 60, 20, 50), t.result) << t.type;
        EXPECT_EQ(c.column(30, kCursor, T, B + 1) == solidColumn, t.vertical) << t.type;
        std::string dotted = dottedColumn;
        // Row 20 is index 10 of the column, a gap in the dotted pattern (10 % 6 = 4), so the solid
        // horizontal cursor's pixel fills it.
        if (t.horizontal) dotted[20 - T] = '#'; // crossed by the solid horizontal cursor
        EXPECT_EQ(c.column(60, kCursor, T, B + 1) == dotted, t.vertical) << t.type;
        EXPECT_EQ(c.row(20, kCursor, L, R + 1) == std::string(100, '#'), t.horizontal) << t.type;
        EXPECT_EQ(c.row(50, kCursor, L, R + 1).substr(0, 9), t.horizontal ? "###...###" : ".........") << t.type;
        // The expected count is 60 solid plus 30 dotted pixels for the vertical pair and 100 solid
        // plus 50 dotted for the horizontal pair. The four crossings, counted twice, are taken
        // off, with 4 pixels of tolerance.
        const int lines = (t.vertical ? 60 + 30 : 0) + (t.horizontal ? 100 + 50 : 0);
        const int crossings = t.vertical && t.horizontal ? 4 : 0;
        EXPECT_NEAR(c.count(kCursor), lines - crossings, 4) << t.type;
        if (!t.vertical && !t.horizontal) {
            EXPECT_EQ(c.count(kWhite), 140 * 80) << t.type;
        }
        EXPECT_TRUE(onlyInside(c, kWhite)) << t.type;
    }
}

TEST(CursorLine, CursorsOutsideTheRectangleAreNotDrawn)
{
    Canvas c(140, 80);
    // Every cursor lies one pixel outside its edge, so the call succeeds but leaves the canvas
    // untouched.
    EXPECT_EQ(QZDrawCursorLine(c.dc(), L, T, R, B, 1, L - 1, R + 1, T - 1, B + 1), 1);
    EXPECT_EQ(c.count(kWhite), 140 * 80);
    EXPECT_EQ(QZDrawCursorLine(c.dc(), L, T, R, B, 1, L, R, T, B), 1); // the edges themselves are inside
    EXPECT_EQ(c.s.pixel(L, 40), kCursor);
    EXPECT_EQ(c.s.pixel(R, T), kCursor);
    EXPECT_TRUE(onlyInside(c, kWhite));
    // A null context, or a rectangle with left and right swapped, is refused with 0.
    EXPECT_EQ(QZDrawCursorLine(nullptr, L, T, R, B, 1, 30, 60, 20, 50), 0);
    EXPECT_EQ(QZDrawCursorLine(c.dc(), R, T, L, B, 1, 30, 60, 20, 50), 0);
}

// The trace marks a 7 × 7 box centred on the point, x and y 57..63, with arms reaching outwards.
// The inside of the box, the point included, is left clear.
TEST(CursorTrace, BoxAroundThePointMovedIntoTheRectangle)
{
    Canvas c(140, 80);
    EXPECT_EQ(QZDrawCursorTraceLine(c.dc(), L, T, R, B, 60, 40), 1);
    EXPECT_EQ(c.row(37, kCursor, 54, 67), "...#######...");  // box top, x 57..63
    EXPECT_EQ(c.row(40, kCursor, 54, 67), "####.....####");  // arms and box sides, the point clear
    EXPECT_EQ(c.column(60, kCursor, 34, 47), "####.....####");
    EXPECT_EQ(c.s.pixel(60, 40), kWhite);
    // A point far outside is moved to the nearest corner; nothing leaves the rectangle.
    for (const nx::Point p : {nx::Point{-500, -500}, nx::Point{500, 500}, nx::Point{L, 40}}) {
        Canvas d(140, 80);
        EXPECT_EQ(QZDrawCursorTraceLine(d.dc(), L, T, R, B, p.x, p.y), 1);
        EXPECT_GT(d.count(kCursor), 8);
        EXPECT_TRUE(onlyInside(d, kWhite)) << p.x;
    }
    Canvas corner(140, 80);
    QZDrawCursorTraceLine(corner.dc(), L, T, R, B, 500, 500);
    // (500, 500) is moved to the corner (R, B), so the box corner three pixels in, at (R − 3, B −
    // 3), is inked.
    EXPECT_EQ(corner.s.pixel(R - 3, B - 3), kCursor);
    EXPECT_EQ(QZDrawCursorTraceLine(nullptr, L, T, R, B, 60, 40), 0);
    // A rectangle with top and bottom swapped is refused.
    EXPECT_EQ(QZDrawCursorTraceLine(corner.dc(), L, B, R, T, 60, 40), 0);
}

// Only a flag of exactly 1 gives white. 257, whose low byte is 1, is red like 0, 2 and −1.
TEST(MeasLine, WhiteOnlyForOneOtherwiseRed)
{
    const RECT r{L, T, R, B};
    struct Case {
        int32_t flag;
        nx::ColorRef colour;
    } cases[] = {{1, kWhite}, {0, kRed}, {2, kRed}, {-1, kRed}, {257, kRed}};
    for (const Case& t : cases) {
        Canvas c(140, 80);
        c.s.fillRect({0, 0, 140, 80}, kBlack);
        EXPECT_EQ(QZDrawMeasLine(c.dc(), &r, 50, 20, 60, 7, 4, t.flag), 1);
        EXPECT_GT(c.count(t.colour), 40) << t.flag;
        // Every pixel is either black or the line's colour, so nothing else is drawn.
        EXPECT_EQ(c.count(kBlack) + c.count(t.colour), 140 * 80) << t.flag;
    }
}

TEST(MeasLine, DashDotDotBetweenArrowHeadsLimitedToTheRectangle)
{
    const RECT r{L, T, R, B};
    Canvas c(140, 80);
    // y values beyond the rectangle are moved onto its edges; arrows 7 wide, 4 high.
    EXPECT_EQ(QZDrawMeasLine(c.dc(), &r, 50, 200, -200, 7, 4, 0), 1);
    // Both y values are moved onto the edges, so the column covers all 60 rows from T to B.
    const std::string col = c.column(50, kRed, T, B + 1);
    // Rows 0..4 are the arrow, its tip on T and its 7-wide base 4 rows down. The dash-dot-dot
    // pattern repeats every 24 rows: 9 on, 3 off, 3 on, 3 off, 3 on, 3 off.
    EXPECT_EQ(col.substr(0, 5), "#####");               // the upper arrow head
    EXPECT_EQ(col.substr(24, 24), "#########...###...###..."); // dash-dot-dot, phase 24
    EXPECT_EQ(col.substr(55), "#####");                 // the lower arrow head
    EXPECT_EQ(c.row(T, kRed, 45, 56), ".....#.....");       // tips on the ends
    EXPECT_EQ(c.row(T + 4, kRed, 45, 56), "..#######..");   // arrow base: 7 wide
    EXPECT_EQ(c.row(B, kRed, 45, 56), ".....#.....");
    EXPECT_EQ(c.row(B - 4, kRed, 45, 56), "..#######..");
    EXPECT_TRUE(onlyInside(c, kWhite));
    // Arrows near an edge are cut by the rectangle.
    Canvas edge(140, 80);
    // At x = L, an arrow 30 wide reaches past the left edge. The part outside is cut, while the
    // line on the edge itself is drawn.
    QZDrawMeasLine(edge.dc(), &r, L, 30, 50, 30, 10, 0);
    EXPECT_TRUE(onlyInside(edge, kWhite));
    EXPECT_EQ(edge.s.pixel(L, 30), kRed);
    // Zero-sized arrows: the line alone.
    Canvas bare(140, 80);
    // With a zero width, rows 20..30 show only the line's first 9-row dash and the start of its
    // gap.
    QZDrawMeasLine(bare.dc(), &r, 50, 20, 30, 0, 4, 0);
    EXPECT_EQ(bare.column(50, kRed, 20, 31), "#########.."); // the first dash of 9
}

TEST(MeasLine, OutsideOrBadArgumentsDrawNothing)
{
    const RECT r{L, T, R, B}, flipped{R, T, L, B};
    Canvas c(140, 80);
    // Lines left or right of the rectangle succeed without drawing. A null rectangle, a null
    // context or a flipped rectangle returns 0.
    EXPECT_EQ(QZDrawMeasLine(c.dc(), &r, L - 1, 20, 60, 7, 4, 1), 1);
    EXPECT_EQ(QZDrawMeasLine(c.dc(), &r, R + 1, 20, 60, 7, 4, 1), 1);
    EXPECT_EQ(QZDrawMeasLine(c.dc(), nullptr, 50, 20, 60, 7, 4, 1), 0);
    EXPECT_EQ(QZDrawMeasLine(nullptr, &r, 50, 20, 60, 7, 4, 1), 0);
    EXPECT_EQ(QZDrawMeasLine(c.dc(), &flipped, 50, 20, 60, 7, 4, 1), 0);
    EXPECT_EQ(c.count(kWhite), 140 * 80);
}

// Each export is called on a surface with a distinctive pen, brush, font, background mode and
// colour, text colour, current position and clip. All must read the same afterwards, and a null
// context must return 0.
TEST(ScopeExports, RestoreWhatTheCallerSelectedAndRefuseANullContext)
{
    const int16_t v[] = {10, 20, 30, 40};
    const RECT r{L, T, R, B};
    using Call = std::function<int32_t(HDC_NX)>;
    const std::pair<const char*, Call> calls[] = {
        {"Grid", [](HDC_NX dc) { return QZDrawGrid(dc, L, T, R, B, 4, 3, 100, 1); }},
        {"GridNew", [](HDC_NX dc) { return QZDrawGridNew(dc, L, T, R, B, 0, 0, 50, 1); }},
        {"GridARB", [](HDC_NX dc) { return QZDrawGridARB(dc, L, T, R, B, 4, 3, 100, 1); }},
        {"GridBorder", [](HDC_NX dc) { return QZDrawGridBorder(dc, L, T, R, B); }},
        {"PrintGrid", [](HDC_NX dc) { return QZDrawPrintGrid(dc, L, T, R, B, 4, 3, 100, 1); }},
        {"PrintGridBorder", [](HDC_NX dc) { return QZDrawPrintGridBorder(dc, L, T, R, B, 100); }},
        {"Knob", [](HDC_NX dc) { return QZDrawKnob(dc, 10, nx::rgb(1, 2, 3), 3); }},
        {"RightPentagon", [](HDC_NX dc) { return QZDrawRightPentagon(dc, 30, 30, kRed); }},
        {"LeftPentagon", [](HDC_NX dc) { return QZDrawLeftPentagon(dc, 30, 30, kRed); }},
        {"TopPentagon", [](HDC_NX dc) { return QZDrawTopPentagon(dc, 30, 30, kRed); }},
        {"BottomPentagon", [](HDC_NX dc) { return QZDrawBottomPentagon(dc, 30, 30, kRed); }},
        {"CouplingImage", [](HDC_NX dc) { return QZDrawCouplingImage(dc, 30, 30, 0, kRed); }},
        {"EdgeSlope", [](HDC_NX dc) { return QZDrawEdgeSlope(dc, 30, 30, 1, kRed); }},
        {"PulseWidth", [](HDC_NX dc) { return QZDrawPulseWidth(dc, 30, 30, 1, kRed); }},
        {"AcquireMode", [](HDC_NX dc) { return QZDrawAcquireMode(dc, 30, 30, 1, kRed); }},
        {"Level", [](HDC_NX dc) { return QZDrawLevel(dc, 30, 30, 1, kRed); }},
        {"GeneratorRect", [](HDC_NX dc) { return QZDrawGeneratorRect(dc, L, T, R, B); }},
        {"WaveInYT", [&](HDC_NX dc) { return QZDrawWaveInYT(dc, L, T, R, B, kRed, v, 4, 1, 5, 0, 1, 128, 0, 3); }},
        {"WaveInYTVB",
         [&](HDC_NX dc) { return QZDrawWaveInYTVB(dc, L, T, R, B, 1, 2, 3, v, 4, 1, 5, 0, 1, 128, 1, 1); }},
        {"WaveInYTNew",
         [&](HDC_NX dc) { return QZDrawWaveInYTNew(dc, L, T, R, B, kRed, v, 4, 1, 5, 1, 0, 0, 128, 2); }},
        {"Backup1", [&](HDC_NX dc) { return Backup1_QZDrawWaveInYT(dc, L, T, R, B, kRed, v, 4, 1, 5, 1, 128); }},
        {"BackupRoll", [&](HDC_NX dc) { return Backup_QZDrawWaveInRoll(dc, L, T, R, B, kRed, v, 4, 0, 0, 1, 128); }},
        {"WaveInXY", [&](HDC_NX dc) { return QZDrawWaveInXY(dc, L, T, R, B, kRed, v, v, 4, 128, 128); }},
        {"WaveInXYNew", [&](HDC_NX dc) { return QZDrawWaveInXYNew(dc, L, T, R, B, kRed, v, v, 4, 128, 128); }},
        {"SquareWaveInYT",
         [&](HDC_NX dc) { return QZDrawSquareWaveInYT(dc, L, T, R, B, kRed, v, 4, 1, 5, 0, 1, 128, 2, 1); }},
        {"CursorLine", [](HDC_NX dc) { return QZDrawCursorLine(dc, L, T, R, B, 1, 30, 40, 20, 30); }},
        {"CursorTraceLine", [](HDC_NX dc) { return QZDrawCursorTraceLine(dc, L, T, R, B, 50, 40); }},
        {"MeasLine", [&](HDC_NX dc) { return QZDrawMeasLine(dc, &r, 50, 20, 60, 7, 4, 0); }},
    };
    for (const auto& [name, call] : calls) {
        Canvas c(140, 80);
        const nx::Pen pen{nx::PenStyle::DashDotDot, 1, nx::rgb(9, 8, 7)};
        const nx::Brush brush{nx::BrushStyle::Solid, nx::rgb(7, 8, 9)};
        const nx::Font font{QStringLiteral("Arial"), 23, 700, true};
        c.s.selectPen(pen);
        c.s.selectBrush(brush);
        c.s.selectFont(font);
        c.s.setBkMode(nx::BkMode::Opaque);
        c.s.setBkColor(nx::rgb(5, 5, 5));
        c.s.setTextColor(nx::rgb(6, 6, 6));
        c.s.moveTo(3, 4);
        c.s.setClipRect({0, 0, 130, 75});
        EXPECT_EQ(call(c.dc()), 1) << name;
        EXPECT_EQ(c.s.pen(), pen) << name;
        EXPECT_EQ(c.s.brush(), brush) << name;
        EXPECT_EQ(c.s.font(), font) << name;
        EXPECT_EQ(c.s.bkMode(), nx::BkMode::Opaque) << name;
        EXPECT_EQ(c.s.bkColor(), nx::rgb(5, 5, 5)) << name;
        EXPECT_EQ(c.s.textColor(), nx::rgb(6, 6, 6)) << name;
        EXPECT_EQ(c.s.position(), (nx::Point{3, 4})) << name;
        // The caller's clip still holds, and no narrower one is left behind.
        c.s.fillRect({0, 0, 140, 80}, kBlue);
        // 130 × 75 blue pixels means exactly the caller's clip was painted; a removed clip would
        // let all 140 × 80 through.
        EXPECT_EQ(c.count(kBlue), 130 * 75) << name;
        EXPECT_EQ(call(nullptr), 0) << name;
    }
}

// Rectangles at the int32 limits, huge and tiny double arguments, and samples at the int16 limits
// must all return 1 on a 60 × 40 canvas. The test passes only if each call comes back without
// crashing.
TEST(ScopeExports, ExtremeCoordinatesStayBounded)
{
    const int16_t v[] = {-32768, 32767, 0, 5};
    // r spans the whole int32 range and is used by the two measurement-line calls at the end.
    const RECT r{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    Canvas c(60, 40);
    EXPECT_EQ(QZDrawGrid(c.dc(), lo, lo, hi, hi, 1000, 1000, 200, 1), 1);
    EXPECT_EQ(QZDrawPrintGrid(c.dc(), lo, lo, hi, hi, 3, 3, 200, 1), 1);
    EXPECT_EQ(QZDrawGridBorder(c.dc(), lo, lo, hi, hi), 1);
    EXPECT_EQ(QZDrawPrintGridBorder(c.dc(), lo, lo, hi, hi, 9), 1);
    for (const int32_t x : {lo, hi}) {
        EXPECT_EQ(QZDrawRightPentagon(c.dc(), x, x, kRed), 1);
        EXPECT_EQ(QZDrawCouplingImage(c.dc(), x, x, 0, kRed), 1);
        EXPECT_EQ(QZDrawEdgeSlope(c.dc(), x, x, 0, kRed), 1);
        EXPECT_EQ(QZDrawAcquireMode(c.dc(), x, x, 1, kRed), 1);
    }
    // Each of the three draw types is called with extreme double and integer arguments.
    for (const int type : {0, 1, 2})
        EXPECT_EQ(QZDrawWaveInYT(c.dc(), lo, lo, hi, hi, kRed, v, 4, 1, 1e9, -1e300, 1e-300, lo, type, 8), 1);
    EXPECT_EQ(QZDrawSquareWaveInYT(c.dc(), lo, lo, hi, hi, kRed, v, 4, 3, 1e300, 0, 1, hi, 0, 1), 1);
    EXPECT_EQ(QZDrawWaveInYTNew(c.dc(), lo, lo, hi, hi, kRed, v, 4, 3, 1e300, 1e300, 1e300, -1e300, lo, 8), 1);
    // The same export on an ordinary rectangle matching the canvas, with 1e-300 and 1e300 among
    // the double arguments.
    EXPECT_EQ(QZDrawWaveInYTNew(c.dc(), 0, 0, 59, 39, kRed, v, 4, 0, 1e-300, 1, 1e300, 0, 0, 8), 1);
    EXPECT_EQ(QZDrawWaveInXY(c.dc(), lo, lo, hi, hi, kRed, v, v, 4, lo, hi), 1);
    EXPECT_EQ(QZDrawCursorLine(c.dc(), lo, lo, hi, hi, 1, lo, hi, lo, hi), 1);
    EXPECT_EQ(QZDrawCursorTraceLine(c.dc(), lo, lo, hi, hi, hi, lo), 1);
    // x at INT32_MAX lies on the rectangle's right edge, and the y values span the full range.
    EXPECT_EQ(QZDrawMeasLine(c.dc(), &r, hi, lo, hi, 64, 64, 1), 1);
    EXPECT_EQ(QZDrawMeasLine(c.dc(), &r, 10, lo, hi, 64, 64, 1), 1);
}
