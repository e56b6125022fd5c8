// Lines, fills and shapes: GDI's pixel rules.
#include "surface_fixture.h"

#include <QtGui/QPainter>

using namespace nx;
using namespace nxtest;

using LineTest = SurfaceTest;

// The pixel at the lineTo target is always the one left out, whichever way the line runs. Right
// from x=2 to 6 sets x=2..5, left from 6 to 2 sets x=3..6, and the same holds for y going down and
// up. The current position still ends on the target.
TEST_F(LineTest, HorizontalAndVerticalLinesStopBeforeTheirEnd)
{
    s.selectPen({PenStyle::Solid, 1, kBlack});
    s.moveTo(2, 1);
    s.lineTo(6, 1); // right
    s.moveTo(6, 3);
    s.lineTo(2, 3); // left
    s.moveTo(10, 2);
    s.lineTo(10, 6); // down
    s.moveTo(12, 6);
    s.lineTo(12, 2); // up
    EXPECT_EQ(row(1, kBlack, 0, 8), "..####..");
    EXPECT_EQ(row(3, kBlack, 0, 8), "...####.");
    EXPECT_EQ(column(10, kBlack, 0, 8), "..####..");
    EXPECT_EQ(column(12, kBlack, 0, 8), "...####.");
    EXPECT_EQ(s.position(), (Point{12, 2}));
}

TEST_F(LineTest, DiagonalLinesStepOnePixelPerColumnAndLeaveOutTheEnd)
{
    s.selectPen({PenStyle::Solid, 1, kBlack});
    s.moveTo(0, 0);
    s.lineTo(5, 5);
    // From (0,0) to (5,5) the 45-degree line sets exactly (0,0) to (4,4).
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.pixel(i, i), kBlack) << i;
    EXPECT_EQ(s.pixel(5, 5), kWhite);
    EXPECT_EQ(count(kBlack), 5);

    // The surface is cleared back to white so that count(kBlack) sees only the shallow line.
    s.fillRect({0, 0, 64, 32}, kWhite);
    s.moveTo(0, 10);
    s.lineTo(20, 14); // shallow: one pixel per column, y never goes back
    int lastY = 10;
    // Each of the 20 columns x=0..19 must hold exactly one black pixel, and its row may only stay
    // the same or move down by one. Over the 20 columns the line drops 4 rows, from y=10 towards
    // y=14.
    for (int x = 0; x < 20; ++x) {
        const std::string col = column(x, kBlack);
        ASSERT_EQ(std::count(col.begin(), col.end(), '#'), 1) << x;
        const int y = int(col.find('#'));
        EXPECT_GE(y, lastY);
        EXPECT_LE(y, lastY + 1);
        lastY = y;
    }
    EXPECT_EQ(count(kBlack), 20);
    // The end point is left out here too, as with horizontal lines.
    EXPECT_EQ(s.pixel(20, 14), kWhite);
}

TEST_F(LineTest, LinesFarOutsideAreClippedWithoutHanging)
{
    s.selectPen({PenStyle::Solid, 1, kBlack});
    // The ends differ by 4,000,000,000, more than a 32-bit int holds. The second line has slope 1
    // and crosses x=0 at y=10, so it crosses the surface and adds pixels beyond the 64 in row 5.
    s.moveTo(-2000000000, 5);
    s.lineTo(2000000000, 5);
    s.moveTo(-2000000000, -1999999990);
    s.lineTo(2000000000, 2000000010);
    EXPECT_EQ(row(5, kBlack), std::string(64, '#'));
    EXPECT_GT(count(kBlack), 64);
}

TEST_F(LineTest, DottedPenRhythmCarriesOverConsecutiveLines)
{
    s.selectPen({PenStyle::Dot, 1, kBlack});
    s.setBkMode(BkMode::Transparent);
    s.moveTo(0, 0);
    s.lineTo(20, 0);
    // The dot pen alternates 3 pixels on and 3 off from the start. x=20 is the end point and stays
    // unset, so the row ends with x=18 and 19 on.
    EXPECT_EQ(row(0, kBlack, 0, 21), "###...###...###...##.");
    // The same line in two pieces keeps the rhythm.
    s.moveTo(0, 1);
    // Continuing with lineTo from (4,1), with no moveTo in between, keeps the pattern's phase, so
    // row 1 matches row 0.
    s.lineTo(4, 1);
    s.lineTo(20, 1);
    EXPECT_EQ(row(1, kBlack, 0, 21), row(0, kBlack, 0, 21));
    // moveTo starts the pattern again.
    s.moveTo(0, 2);
    s.lineTo(4, 2);
    s.moveTo(4, 2);
    // The first piece sets x=0..2 and its end x=3 stays off. The moveTo restarts the pattern at
    // x=4, giving x=4..6 on and x=7..9 off.
    s.lineTo(10, 2);
    EXPECT_EQ(row(2, kBlack, 0, 10), "###.###...");
    // Vertical, and dash-dot-dot.
    s.moveTo(30, 0);
    s.lineTo(30, 12);
    EXPECT_EQ(column(30, kBlack, 0, 12), "###...###...");
    s.selectPen({PenStyle::DashDotDot, 1, kBlack});
    s.moveTo(0, 5);
    s.lineTo(30, 5);
    // The DashDotDot pattern here is 9 on, then 3 off, 3 on, 3 off, 3 on, 3 off, 24 pixels in all.
    // The last 6 characters are the start of the next dash.
    EXPECT_EQ(row(5, kBlack, 0, 30), "#########...###...###...######");
}

TEST_F(LineTest, OpaqueBackgroundFillsTheGaps)
{
    s.selectPen({PenStyle::Dot, 1, kBlack});
    s.setBkMode(BkMode::Opaque);
    s.setBkColor(kRed);
    s.moveTo(0, 0);
    s.lineTo(12, 0);
    // In opaque mode the gaps take the background colour: red exactly where black is off. The end
    // pixel x=12 gets neither.
    EXPECT_EQ(row(0, kBlack, 0, 13), "###...###....");
    EXPECT_EQ(row(0, kRed, 0, 13), "...###...###.");
}

TEST_F(LineTest, FillRectIsHalfOpenAndRectangleOutlinesInside)
{
    // fillRect is half-open: {2,1,5,3} covers x=2..4 and y=1..2.
    s.fillRect({2, 1, 5, 3}, kBlack);
    EXPECT_EQ(row(0, kBlack, 0, 7), ".......");
    EXPECT_EQ(row(1, kBlack, 0, 7), "..###..");
    EXPECT_EQ(row(2, kBlack, 0, 7), "..###..");
    EXPECT_EQ(row(3, kBlack, 0, 7), ".......");

    s.selectPen({PenStyle::Solid, 1, kBlack});
    s.selectBrush({BrushStyle::Solid, kRed});
    // The outline lies inside the rectangle: {10,10,15,14} draws the pen on x=10..14 and y=10..13.
    // The brush fills only the interior, x=11..13.
    s.rectangle({10, 10, 15, 14});
    EXPECT_EQ(row(10, kBlack, 9, 16), ".#####.");
    EXPECT_EQ(row(11, kBlack, 9, 16), ".#...#.");
    EXPECT_EQ(row(11, kRed, 9, 16), "..###..");
    EXPECT_EQ(row(13, kBlack, 9, 16), ".#####.");
    EXPECT_EQ(row(14, kBlack, 9, 16), ".......");

    // Without a pen the filled area is one pixel smaller.
    s.selectPen({PenStyle::Null, 1, kBlack});
    // With a null pen, {20,20,24,23} fills x=20..22 and y=20..21. That is one column and one row
    // fewer than fillRect would cover.
    s.rectangle({20, 20, 24, 23});
    EXPECT_EQ(row(20, kRed, 19, 25), ".###..");
    EXPECT_EQ(row(21, kRed, 19, 25), ".###..");
    EXPECT_EQ(row(22, kRed, 19, 25), "......");
}

TEST_F(LineTest, SelectReturnsWhatWasSelectedAndStateStackRestores)
{
    const Pen red{PenStyle::Dot, 1, kRed};
    // Each select call returns the previous object, so selecting `first` again hands back `red`. A
    // fresh surface has a solid white brush and opaque background mode.
    const Pen first = s.selectPen(red);
    EXPECT_EQ(first, (Pen{PenStyle::Solid, 1, kBlack})); // a fresh surface has a black pen
    EXPECT_EQ(s.selectPen(first), red);
    EXPECT_EQ(s.selectBrush({BrushStyle::Null, 0}), (Brush{BrushStyle::Solid, kWhite}));
    EXPECT_EQ(s.setBkMode(BkMode::Transparent), BkMode::Opaque);
    s.saveState();
    s.selectPen(red);
    s.setTextColor(kBlue);
    s.setClipRect({0, 0, 1, 1});
    // restoreState brings back the pen, the text colour and the clip as they were at saveState.
    s.restoreState();
    EXPECT_EQ(s.pen(), first);
    EXPECT_EQ(s.textColor(), kBlack);
    s.fillRect({0, 0, 64, 32}, kBlue);
    EXPECT_EQ(count(kBlue), 64 * 32); // clip went with the restore
}

TEST_F(LineTest, ClipRectLimitsEverything)
{
    s.setClipRect({10, 10, 20, 20});
    s.fillRect({0, 0, 64, 32}, kBlack);
    s.selectPen({PenStyle::Solid, 1, kRed});
    s.moveTo(0, 15);
    s.lineTo(64, 15);
    EXPECT_EQ(count(kBlack) + count(kRed), 100);
    // The clip {10,10,20,20} admits 10x10 = 100 pixels. The red line over the black fill covers
    // only x=10..19 of row 15.
    EXPECT_EQ(row(15, kRed, 9, 21), ".##########.");
}

TEST_F(LineTest, PolygonIsFilledAndOutlined)
{
    s.selectPen({PenStyle::Solid, 1, kBlack});
    s.selectBrush({BrushStyle::Solid, kRed});
    const Point tri[] = {{10, 2}, {20, 12}, {0, 12}};
    s.polygon(tri, 3);
    EXPECT_EQ(s.pixel(10, 2), kBlack);
    EXPECT_EQ(s.pixel(20, 12), kBlack);
    EXPECT_EQ(s.pixel(0, 12), kBlack);
    EXPECT_EQ(s.pixel(10, 8), kRed);
    EXPECT_EQ(s.pixel(3, 4), kWhite);
    // Unlike lineTo, the outline also sets the vertex ends: row 12 is black on all 21 pixels from
    // x=0 to x=20. (3,4) lies outside the left edge.
    EXPECT_EQ(row(12, kBlack, 0, 21), std::string(21, '#'));
}

TEST_F(LineTest, EtchedEdgeIsShadowAboveHighlight)
{
    s.fillRect({0, 0, 64, 32}, sys::btnFace);
    s.etchedEdge({5, 10, 30, 20}, edge::Bottom);
    // For the bottom edge of {5,10,30,20}, the shadow lies on y=18 (bottom-2) and the highlight on
    // y=19 (bottom-1), each across x=5..29. That is 25 pixels each, 50 in all.
    EXPECT_EQ(row(18, sys::btnShadow, 4, 31), "." + std::string(25, '#') + ".");
    EXPECT_EQ(row(19, sys::btnHighlight, 4, 31), "." + std::string(25, '#') + ".");
    EXPECT_EQ(count(sys::btnShadow) + count(sys::btnHighlight), 50);
}

TEST(SurfacePaths, PainterPathDrawsTheSamePixelsAsDirectPath)
{
    ensureApp();
    // RGB888 images are drawn through QPainter, RGB32 ones directly.
    QImage direct(80, 40, QImage::Format_RGB32), painted(80, 40, QImage::Format_RGB888);
    for (QImage* img : {&direct, &painted}) {
        img->fill(Qt::white);
        Surface s(*img);
        s.selectPen({PenStyle::Solid, 1, kBlack});
        s.moveTo(3, 3);
        s.lineTo(70, 3);
        s.lineTo(70, 30);
        s.lineTo(5, 20);
        s.lineTo(40, 39);
        s.selectPen({PenStyle::Dot, 1, kRed});
        s.setBkMode(BkMode::Transparent);
        s.moveTo(60, 0);
        s.lineTo(60, 40);
        s.selectBrush({BrushStyle::Solid, kBlue});
        s.rectangle({10, 10, 20, 15});
        s.setPixel(79, 39, kRed);
        s.etchedEdge({0, 0, 80, 40}, edge::All);
    }
    // The RGB32 result is converted to RGB888 so the two images can be compared pixel for pixel.
    EXPECT_EQ(direct.convertToFormat(QImage::Format_RGB888), painted);
}
