// Text placement, font metrics, transfers.
#include "surface_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFontMetrics>
#include <QtGui/QPdfWriter>
#include <QtGui/QPainter>

using namespace nx;
using namespace nxtest;

namespace {

// Bounding box of the pixels of colour c.
Rect inkBox(const Surface& s, ColorRef c)
{
    // The box starts inverted so that the first matching pixel replaces every edge. If no pixel
    // has colour c, it stays inverted. Right and bottom are exclusive, hence x + 1 and y + 1.
    Rect b{1 << 30, 1 << 30, -1, -1};
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.pixel(x, y) == c) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

struct TextTest : ::testing::Test {
    Surface s{200, 60};
    TextTest()
    {
        ensureApp();
        s.fillRect({0, 0, 200, 60}, kWhite);
        // A positive height of 15 at weight 400. Transparent mode leaves only glyph ink on the
        // white surface.
        s.selectFont({QStringLiteral("Arial"), 15, 400, false});
        s.setBkMode(BkMode::Transparent);
        s.setTextColor(kBlack);
    }
};

} // namespace

TEST_F(TextTest, PositiveHeightIsTheCellHeight)
{
    // With a positive height, the extent's height equals that height, 15.
    EXPECT_EQ(s.textExtent(QStringLiteral("0Ah")).cy, 15);
    // The average character width is the weighted average of the lowercase
    // letters and the space: 6 pixels for "Arial" in a 15-pixel cell, where
    // the font's own declared average (all glyphs) says 8.
    EXPECT_EQ(s.averageCharWidth(), 6);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    EXPECT_EQ(QFontMetrics(f).averageCharWidth(), 8);
    // With a negative height of the same size, the extent's height only has to exceed 15.
    s.selectFont({QStringLiteral("Arial"), -15, 400, false});
    EXPECT_GT(s.textExtent(QStringLiteral("0Ah")).cy, 15);
}

TEST_F(TextTest, BoxAlignmentLeftCentreRight)
{
    const QString t = QStringLiteral("HH");
    const Size ext = s.textExtent(t);
    const Rect box{20, 10, 180, 50};
    const unsigned one = text::SingleLine | text::VCenter;
    struct Case {
        unsigned flags;
        int textLeft;
    } cases[] = {{text::Left, box.left},
                 {text::Center, box.left + (box.width() - ext.cx) / 2},
                 {text::Right, box.right - ext.cx}};
    for (const Case& c : cases) {
        s.fillRect({0, 0, 200, 60}, kWhite);
        s.drawText(t, box, c.flags | one);
        const Rect ink = inkBox(s, kBlack);
        // Glyph ink lies within the advance box, a pixel or two inside it.
        EXPECT_GE(ink.left, c.textLeft) << c.flags;
        EXPECT_LE(ink.left, c.textLeft + 2) << c.flags;
        EXPECT_LE(ink.right, c.textLeft + ext.cx) << c.flags;
        // Vertically centred: the cell starts at top + (height - 15) / 2.
        const int cellTop = box.top + (box.height() - ext.cy) / 2;
        EXPECT_GE(ink.top, cellTop);
        EXPECT_LE(ink.bottom, cellTop + ext.cy);
    }
}

TEST_F(TextTest, TextOutPutsTheCellTopAtY)
{
    s.textOut(10, 20, QStringLiteral("H"));
    const Rect ink = inkBox(s, kBlack);
    EXPECT_GE(ink.top, 20);
    // y is the top of the cell, so the ink bottom lands exactly at y + fontAscent.
    EXPECT_LE(ink.top, 20 + s.fontAscent() - 8); // a capital is taller than 8 px
    EXPECT_EQ(ink.bottom, 20 + s.fontAscent());  // sits on the baseline
}

TEST_F(TextTest, TheBoxClipsTheText)
{
    // The box is only 10 pixels wide, so the centred text is far wider than it. With clipping the
    // ink stays inside x=50..59; with NoClip it spills to the left.
    s.drawText(QStringLiteral("WWWWWWWW"), {50, 10, 60, 40}, text::Center | text::VCenter | text::SingleLine);
    const Rect ink = inkBox(s, kBlack);
    EXPECT_GE(ink.left, 50);
    EXPECT_LE(ink.right, 60);
    s.fillRect({0, 0, 200, 60}, kWhite);
    s.drawText(QStringLiteral("WWWWWWWW"), {50, 10, 60, 40},
               text::Center | text::VCenter | text::SingleLine | text::NoClip);
    EXPECT_LT(inkBox(s, kBlack).left, 50);
}

TEST_F(TextTest, OpaqueTextFillsItsCell)
{
    s.setBkMode(BkMode::Opaque);
    s.setBkColor(kRed);
    s.textOut(10, 10, QStringLiteral("ab"));
    const Size e = s.textExtent(QStringLiteral("ab"));
    const Rect cell = inkBox(s, kRed);
    // In opaque mode the red background covers exactly the textExtent cell placed at (10,10).
    EXPECT_EQ(cell, (Rect{10, 10, 10 + e.cx, 10 + e.cy}));
}

TEST(SurfaceTransfer, BitBltCopiesAndClips)
{
    ensureApp();
    Surface src(10, 10), dst(20, 20);
    src.fillRect({0, 0, 10, 10}, kRed);
    src.setPixel(0, 0, kBlue);
    dst.fillRect({0, 0, 20, 20}, kWhite);
    // Only the 5x5 part at x,y=15..19 fits on the destination. Its corner (15,15) receives the
    // source's blue (0,0).
    dst.bitBlt(15, 15, 10, 10, src, 0, 0); // runs over the edge
    EXPECT_EQ(dst.pixel(15, 15), kBlue);
    EXPECT_EQ(dst.pixel(19, 19), kRed);
    EXPECT_EQ(dst.pixel(14, 15), kWhite);
    // Destination (-2,-2) maps source (2,2)..(4,4) onto dst (0,0)..(2,2), all red. The blue corner
    // falls off the surface, and dst (3,3) lies outside the 5x5 copy.
    dst.bitBlt(-2, -2, 5, 5, src, 0, 0); // source corner falls outside
    EXPECT_EQ(dst.pixel(0, 0), kRed);
    EXPECT_EQ(dst.pixel(2, 2), kRed);
    EXPECT_EQ(dst.pixel(3, 3), kWhite);
}

TEST(SurfaceTransfer, StretchBltScales)
{
    ensureApp();
    Surface src(2, 2), dst(8, 8);
    src.fillRect({0, 0, 2, 2}, kWhite);
    src.setPixel(1, 1, kBlack);
    // Each source pixel becomes a 4x4 block, so the black (1,1) covers dst x,y=4..7.
    dst.stretchBlt({0, 0, 8, 8}, src, {0, 0, 2, 2});
    EXPECT_EQ(dst.pixel(3, 3), kWhite);
    EXPECT_EQ(dst.pixel(4, 4), kBlack);
    EXPECT_EQ(dst.pixel(7, 7), kBlack);
}

TEST(SurfaceDevices, DrawsThroughACallersPainterAndRestoresIt)
{
    ensureApp();
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::green);
    {
        // On a caller's painter, image() reports the painter's image. When the Surface is
        // destroyed, the painter's own pen (green) is back.
        Surface s(p);
        EXPECT_EQ(s.image(), &img);
        s.selectPen({PenStyle::Solid, 1, kBlack});
        s.moveTo(0, 5);
        s.lineTo(10, 5);
        s.textOut(0, 10, QStringLiteral("x"));
    }
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    p.end();
    EXPECT_EQ(img.pixel(9, 5), qRgb(0, 0, 0));
    // The line from x=0 to 10 stops at 9, as on a memory surface.
    EXPECT_EQ(img.pixel(10, 5), qRgb(255, 255, 255));
}

TEST(SurfaceDevices, EmptySurfaceIgnoresDrawing)
{
    ensureApp();
    // On a 0x0 surface every call is ignored. A pixel read returns 0xFFFFFFFF, the same value
    // returned when there are no pixels to read.
    Surface s(0, 0);
    s.moveTo(0, 0);
    s.lineTo(10, 10);
    s.fillRect({0, 0, 5, 5}, kRed);
    s.textOut(0, 0, QStringLiteral("x"));
    EXPECT_EQ(s.pixel(0, 0), 0xFFFFFFFFu);
}

TEST(SurfaceDevices, DrawsOnANonImageDeviceThroughThePainter)
{
    ensureApp();
    const QString path = QDir::temp().filePath(QStringLiteral("nx_surface_test.pdf"));
    {
        QPdfWriter pdf(path);
        // A PDF writer has no image behind it, yet width() is positive and all the drawing calls
        // still run.
        Surface s(pdf);
        EXPECT_EQ(s.image(), nullptr);
        EXPECT_GT(s.width(), 0);
        s.selectPen({PenStyle::Dot, 1, kBlack});
        s.moveTo(0, 0);
        s.lineTo(300, 200);
        s.lineTo(300, 10);
        s.fillRect({10, 10, 100, 100}, kRed);
        s.etchedEdge({0, 0, 200, 40}, edge::Bottom);
        s.drawText(QStringLiteral("page"), {0, 0, 200, 40}, text::Center | text::VCenter | text::SingleLine);
        Surface img(20, 20);
        s.stretchBlt({0, 0, 400, 400}, img, {0, 0, 20, 20});
        EXPECT_EQ(s.pixel(1, 1), 0xFFFFFFFFu); // no pixels to read back
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Checked after the writer's scope ends, when the file on disk starts with "%PDF".
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    f.close();
    QFile::remove(path);
}
