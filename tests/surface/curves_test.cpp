// Arcs, chords and narrowing the clip.
#include "surface_fixture.h"

using namespace nx;
using namespace nxtest;

using CurveTest = SurfaceTest;

namespace {
// Right and bottom are exclusive, so the box covers x 10 to 30 and y 5 to 25, as the row loop
// below checks.
constexpr Rect kBox{10, 5, 31, 26}; // a circle 21 pixels across, centred on (20, 15)
}

TEST_F(CurveTest, ChordWithEqualRaysIsTheWholeEllipseInsideItsBox)
{
    s.selectPen({PenStyle::Solid, 1, kBlack});
    s.selectBrush({BrushStyle::Solid, kRed});
    // Equal start and end rays give the whole ellipse.
    s.chord(kBox, {20, 15}, {20, 15});
    // The outline touches the four sides of the box at their middles.
    for (const Point p : {Point{10, 15}, Point{30, 15}, Point{20, 5}, Point{20, 25}})
        EXPECT_EQ(s.pixel(p.x, p.y), kBlack) << p.x << "," << p.y;
    EXPECT_EQ(s.pixel(20, 15), kRed);
    EXPECT_EQ(s.pixel(11, 6), kWhite); // corners of the box stay clear
    EXPECT_EQ(s.pixel(29, 24), kWhite);
    // Nothing outside the box; in every row the fill lies between the two
    // outline pixels, and the outline is mirrored about x = 20 within a pixel.
    for (int y = 0; y < 32; ++y) {
        // Each string marks with '#' the columns 0 to 63 of row y that hold the colour.
        const std::string black = row(y, kBlack, 0, 64), red = row(y, kRed, 0, 64);
        const auto first = black.find('#'), last = black.rfind('#');
        if (y < kBox.top || y >= kBox.bottom) {
            EXPECT_EQ(first, std::string::npos) << y;
            EXPECT_EQ(red.find('#'), std::string::npos) << y;
            continue;
        }
        ASSERT_NE(first, std::string::npos) << y;
        EXPECT_GE(int(first), kBox.left) << y;
        EXPECT_LT(int(last), kBox.right) << y;
        // A row mirrored about x = 20 has first + last = 40. For example, row 15 has outline
        // pixels at 10 and 30.
        EXPECT_LE(std::abs(int(first) + int(last) - 40), 1) << y;
        const auto redFirst = red.find('#');
        if (redFirst != std::string::npos) {
            // The fill lies strictly between the outline pixels.
            EXPECT_GT(redFirst, first) << y;
            EXPECT_LT(red.rfind('#'), last) << y;
        }
    }
}

TEST_F(CurveTest, ChordRunsCounterClockwiseFromStartToEnd)
{
    s.selectPen({PenStyle::Solid, 1, kBlack});
    s.selectBrush({BrushStyle::Solid, kRed});
    // The closing chord is the vertical line x = 20 from y 5 to 25, which is 21 pixels.
    s.chord(kBox, {20, 0}, {20, 40}); // top, round the left side, to the bottom
    EXPECT_EQ(s.pixel(10, 15), kBlack);
    EXPECT_EQ(s.pixel(14, 15), kRed);
    // The right half stays clear, both inside and on its outline.
    EXPECT_EQ(s.pixel(26, 15), kWhite);
    EXPECT_EQ(s.pixel(30, 15), kWhite);
    EXPECT_EQ(column(20, kBlack, 5, 26), std::string(21, '#')); // the closing chord
}

TEST_F(CurveTest, ArcDrawsOnlyTheCurveWithThePen)
{
    s.selectPen({PenStyle::Solid, 1, kBlack});
    s.selectBrush({BrushStyle::Solid, kRed});
    s.moveTo(3, 4);
    // Swapping the rays of the chord above draws the other half, the right side.
    s.arc(kBox, {20, 40}, {20, 0}); // bottom, round the right side, to the top
    EXPECT_EQ(s.pixel(30, 15), kBlack);
    EXPECT_EQ(s.pixel(10, 15), kWhite);
    EXPECT_EQ(count(kRed), 0);
    EXPECT_EQ(s.position(), (Point{3, 4})); // the current position is not moved
}

TEST_F(CurveTest, NullPenFillsOnlyAndNullBrushOutlinesOnly)
{
    s.selectPen({PenStyle::Null, 1, kBlack});
    s.selectBrush({BrushStyle::Solid, kRed});
    // Equal rays give the whole ellipse. Its fill of more than 250 pixels fits a circle about 21
    // across, whose area is roughly 346.
    s.chord(kBox, {0, 0}, {0, 0});
    EXPECT_EQ(count(kBlack), 0);
    EXPECT_GT(count(kRed), 250);
    // The surface is cleared to white so the second drawing is counted alone.
    s.fillRect({0, 0, 64, 32}, kWhite);
    s.selectPen({PenStyle::Solid, 1, kBlack});
    s.selectBrush({BrushStyle::Null, kRed});
    s.chord(kBox, {0, 0}, {0, 0});
    EXPECT_EQ(count(kRed), 0);
    EXPECT_EQ(s.pixel(20, 15), kWhite);
    EXPECT_GT(count(kBlack), 40);
}

TEST_F(CurveTest, EmptyBoxDrawsNothing)
{
    s.selectPen({PenStyle::Solid, 1, kBlack});
    // One box has zero width and the other zero height.
    s.chord({10, 10, 10, 20}, {0, 0}, {0, 0});
    s.arc({10, 10, 20, 10}, {0, 0}, {0, 0});
    EXPECT_EQ(count(kWhite), 64 * 32);
}

TEST_F(CurveTest, IntersectClipRectNarrowsTheClipAndRestoreWidensIt)
{
    s.intersectClipRect({10, 10, 40, 40}); // no clip yet: the rectangle itself
    s.saveState();
    s.intersectClipRect({0, 0, 20, 20});
    s.fillRect({0, 0, 64, 32}, kBlack);
    // The two clips meet in {10, 10, 20, 20}, 10 by 10 pixels.
    EXPECT_EQ(count(kBlack), 100);
    EXPECT_EQ(s.pixel(10, 10), kBlack);
    EXPECT_EQ(s.pixel(19, 19), kBlack);
    s.restoreState();
    s.fillRect({0, 0, 64, 32}, kRed);
    // The restored clip {10, 10, 40, 40} is cut by the 64 by 32 surface to 30 columns by 22 rows.
    EXPECT_EQ(count(kRed), 30 * 22);
    // The rectangle lies right of the current clip's x range, so the intersection is empty.
    s.intersectClipRect({50, 0, 60, 10}); // disjoint: nothing at all
    s.fillRect({0, 0, 64, 32}, kBlue);
    EXPECT_EQ(count(kBlue), 0);
}

TEST(CurvePaths, PainterPathDrawsTheSameCurvesAsDirectPath)
{
    ensureApp();
    // The two formats take the two drawing routes, so converting the direct one to RGB888 must
    // reproduce the painted one pixel for pixel.
    QImage direct(80, 60, QImage::Format_RGB32), painted(80, 60, QImage::Format_RGB888);
    for (QImage* img : {&direct, &painted}) {
        img->fill(Qt::white);
        Surface s(*img);
        s.selectPen({PenStyle::Solid, 1, kBlack});
        s.selectBrush({BrushStyle::Solid, kBlue});
        s.chord({2, 2, 70, 50}, {70, 0}, {0, 50});
        s.selectPen({PenStyle::Dot, 1, kRed});
        s.arc({10, 10, 60, 58}, {0, 0}, {80, 60});
    }
    EXPECT_EQ(direct.convertToFormat(QImage::Format_RGB888), painted);
}

TEST(CurvePaths, HugeClipAndLinesEndingAtTheIntLimitsDrawOnThePainterPath)
{
    ensureApp();
    QImage img(40, 20, QImage::Format_RGB888); // drawn through QPainter
    img.fill(Qt::white);
    Surface s(img);
    // The clip spans the whole int range, and the lines run between the int limits. Every pixel of
    // row 5 and column 7 must still be drawn.
    s.setClipRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    s.fillRect({0, 0, 40, 20}, kBlue);
    EXPECT_EQ(countOf(s, kBlue), 40 * 20);
    s.selectPen({PenStyle::Solid, 1, kRed});
    s.moveTo(INT32_MAX, 5);
    s.lineTo(INT32_MIN, 5);
    s.moveTo(7, INT32_MAX);
    s.lineTo(7, INT32_MIN);
    EXPECT_EQ(rowOf(s, 5, kRed, 0, 40), std::string(40, '#'));
    EXPECT_EQ(columnOf(s, 7, kRed, 0, 20), std::string(20, '#'));
}
