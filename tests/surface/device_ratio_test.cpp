// Drawing on images with a device pixel ratio: logical coordinates, device pixels.
#include "surface_fixture.h"

#include <nx/surface_ratio.h>

#include <cmath>
#include <set>

using namespace nx;
using namespace nxtest;

namespace {

QImage deviceImage(int w, int h, double ratio)
{
    QImage img(int(std::ceil(w * ratio)), int(std::ceil(h * ratio)), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    return img;
}

int edgeOf(int v, double ratio) { return int(std::floor(v * ratio + 0.5)); }



} // namespace

// Colour of a device pixel as a ColorRef.
static ColorRef at(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return rgb(unsigned(qRed(c)), unsigned(qGreen(c)), unsigned(qBlue(c)));
}

struct RatioCase {
    double ratio;
    int lineW; // device thickness of a one-pixel line
};

class DeviceRatioTest : public ::testing::TestWithParam<RatioCase> {
protected:
    void SetUp() override { ensureApp(); }
};

TEST_P(DeviceRatioTest, SizeStaysLogical)
{
    const RatioCase c = GetParam();
    QImage img = deviceImage(120, 50, c.ratio);
    Surface s(img);
    EXPECT_EQ(s.width(), 120);
    EXPECT_EQ(s.height(), 50);
}

TEST_P(DeviceRatioTest, OnePixelLinesAreWholeDevicePixelsWide)
{
    const RatioCase c = GetParam();
    QImage img = deviceImage(60, 40, c.ratio);
    {
        Surface s(img);
        s.selectPen({PenStyle::Solid, 1, kRed});
        s.moveTo(3, 7);
        s.lineTo(50, 7); // horizontal
        s.moveTo(31, 12);
        s.lineTo(31, 35); // vertical
    }
    // Every column along the horizontal line has exactly lineW red pixels,
    // starting at the line's device row; no other colour than red or white.
    for (int x = edgeOf(3, c.ratio); x < edgeOf(50, c.ratio); ++x) {
        if (x >= edgeOf(31, c.ratio) && x < edgeOf(31, c.ratio) + c.lineW) continue;
        int n = 0;
        for (int y = 0; y < img.height(); ++y) n += at(img, x, y) == kRed;
        ASSERT_EQ(n, c.lineW) << "column " << x;
        EXPECT_EQ(at(img, x, edgeOf(7, c.ratio)), kRed);
    }
    for (int y = edgeOf(12, c.ratio); y < edgeOf(35, c.ratio); ++y) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x) n += at(img, x, y) == kRed;
        ASSERT_EQ(n, c.lineW) << "row " << y;
    }
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const ColorRef p = at(img, x, y);
            ASSERT_TRUE(p == kRed || p == kWhite) << x << "," << y;
        }
}

TEST_P(DeviceRatioTest, AdjacentFillsTileWithoutGapsOrOverlap)
{
    const RatioCase c = GetParam();
    QImage img = deviceImage(40, 10, c.ratio);
    {
        Surface s(img);
        for (int x = 0; x < 40; ++x) s.fillRect({x, 2, x + 1, 7}, x % 2 ? kRed : kBlue);
    }
    // Row through the fills: strictly alternating runs, each of the width the
    // logical pixel maps to, and nothing white between.
    const int y = edgeOf(4, c.ratio);
    for (int x = 0; x < 40; ++x)
        for (int dx = edgeOf(x, c.ratio); dx < edgeOf(x + 1, c.ratio); ++dx)
            ASSERT_EQ(at(img, dx, y), x % 2 ? kRed : kBlue) << "device column " << dx;
    EXPECT_EQ(at(img, 0, edgeOf(2, c.ratio) - 1), kWhite);
    EXPECT_EQ(at(img, 0, edgeOf(7, c.ratio)), kWhite);
}

TEST_P(DeviceRatioTest, SlantedLineHasNoGapsAndKeepsItsEnds)
{
    const RatioCase c = GetParam();
    QImage img = deviceImage(60, 40, c.ratio);
    {
        Surface s(img);
        s.selectPen({PenStyle::Solid, 1, kBlack});
        s.moveTo(5, 5);
        s.lineTo(45, 25);
    }
    // One device pixel (or lineW) of ink in every device column from the start
    // up to, not including, the end point.
    for (int x = edgeOf(5, c.ratio); x < edgeOf(45, c.ratio); ++x) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y) n += at(img, x, y) == kBlack;
        ASSERT_EQ(n, c.lineW) << "column " << x;
    }
    EXPECT_EQ(at(img, edgeOf(5, c.ratio), edgeOf(5, c.ratio)), kBlack);
    for (int y = 0; y < img.height(); ++y) EXPECT_NE(at(img, edgeOf(45, c.ratio) + c.lineW, y), kBlack);
}

TEST_P(DeviceRatioTest, FilledRectangleMeetsItsOutline)
{
    const RatioCase c = GetParam();
    QImage img = deviceImage(30, 30, c.ratio);
    {
        Surface s(img);
        s.selectPen({PenStyle::Solid, 1, kBlack});
        s.selectBrush({BrushStyle::Solid, kBlue});
        s.rectangle({4, 4, 20, 20});
    }
    // Along the middle row: white, black outline, blue up to the right outline, black, white.
    const int y = edgeOf(12, c.ratio);
    const int L = edgeOf(4, c.ratio), R = edgeOf(19, c.ratio);
    EXPECT_EQ(at(img, L - 1, y), kWhite);
    for (int x = L; x < L + c.lineW; ++x) EXPECT_EQ(at(img, x, y), kBlack);
    for (int x = L + c.lineW; x < R; ++x) ASSERT_EQ(at(img, x, y), kBlue) << x;
    for (int x = R; x < R + c.lineW; ++x) EXPECT_EQ(at(img, x, y), kBlack);
    EXPECT_EQ(at(img, R + c.lineW, y), kWhite);
}

TEST_P(DeviceRatioTest, ClipKeepsFillsInsideTheClipsDeviceEdges)
{
    const RatioCase c = GetParam();
    QImage img = deviceImage(30, 30, c.ratio);
    {
        Surface s(img);
        s.setClipRect({5, 5, 15, 15});
        s.fillRect({0, 0, 30, 30}, kRed);
    }
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const bool in = x >= edgeOf(5, c.ratio) && x < edgeOf(15, c.ratio) && y >= edgeOf(5, c.ratio) &&
                            y < edgeOf(15, c.ratio);
            ASSERT_EQ(at(img, x, y) == kRed, in) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Ratios, DeviceRatioTest,
                         ::testing::Values(RatioCase{1.25, 1}, RatioCase{1.5, 1}, RatioCase{1.75, 1},
                                           RatioCase{2.0, 2}, RatioCase{3.0, 3}));

// Text at the device resolution: glyph edges that blocks of the ratio could
// not draw, and a picture that differs from the 1x one magnified.
TEST(DeviceRatioText, GlyphsAreDrawnAtDeviceResolution)
{
    ensureApp();
    const QString text = QStringLiteral("Aa0 W9");
    QImage one = deviceImage(100, 30, 1.0);
    {
        Surface s(one);
        s.selectFont({QStringLiteral("Arial"), 15, 400, false});
        s.setBkMode(BkMode::Transparent);
        s.setTextColor(kBlack);
        s.textOut(4, 4, text);
    }
    for (double ratio : {1.5, 2.0}) {
        QImage img = deviceImage(100, 30, ratio);
        Size extent;
        {
            Surface s(img);
            s.selectFont({QStringLiteral("Arial"), 15, 400, false});
            s.setBkMode(BkMode::Transparent);
            s.setTextColor(kBlack);
            s.textOut(4, 4, text);
            extent = s.textExtent(text);
        }
        // Layout stays logical.
        QImage ref = deviceImage(100, 30, 1.0);
        Surface plain(ref);
        plain.selectFont({QStringLiteral("Arial"), 15, 400, false});
        EXPECT_EQ(extent, plain.textExtent(text));
        // Not the 1x picture magnified: compare each device pixel with the
        // logical pixel it lies in.
        int differ = 0, ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const int lx = std::min(int(x / ratio), 99), ly = std::min(int(y / ratio), 29);
                const bool a = at(img, x, y) == kBlack, b = at(one, lx, ly) == kBlack;
                ink += a;
                differ += a != b;
            }
        EXPECT_GT(ink, 0);
        EXPECT_GT(differ, ink / 10) << "ratio " << ratio;
        if (ratio == 2.0) {
            // Some aligned 2x2 block holds both ink and background.
            int mixed = 0;
            for (int y = 0; y + 1 < img.height(); y += 2)
                for (int x = 0; x + 1 < img.width(); x += 2) {
                    const int n = (at(img, x, y) == kBlack) + (at(img, x + 1, y) == kBlack) +
                                  (at(img, x, y + 1) == kBlack) + (at(img, x + 1, y + 1) == kBlack);
                    mixed += n > 0 && n < 4;
                }
            EXPECT_GT(mixed, 10);
        }
    }
}

// Ratio 1 keeps today's pixels: the same drawing on a plain image and on one
// whose ratio was set to 1 explicitly.
TEST(DeviceRatioText, RatioOneIsUnchanged)
{
    ensureApp();
    auto draw = [](QImage& img) {
        Surface s(img);
        s.selectPen({PenStyle::Dot, 1, kBlack});
        s.moveTo(2, 3);
        s.lineTo(70, 29);
        s.selectFont({QStringLiteral("Arial"), 12, 700, false});
        s.textOut(10, 10, QStringLiteral("Ratio"));
        s.etchedEdge({1, 1, 79, 39}, edge::All);
    };
    QImage a(80, 40, QImage::Format_RGB32);
    a.fill(Qt::white);
    QImage b = deviceImage(80, 40, 1.0);
    draw(a);
    draw(b);
    EXPECT_EQ(a, b);
}

// A shot of a logical area at a device pixel ratio comes back at the logical
// size; one already of that size keeps every pixel.
TEST(DeviceRatioImage, ShotsComeBackAtTheLogicalSize)
{
    QImage two(200, 100, QImage::Format_RGB32);
    two.fill(Qt::red);
    two.setDevicePixelRatio(2.0);
    const QImage back = atLogicalSize(two, 100, 50);
    EXPECT_EQ(back.size(), QSize(100, 50));
    EXPECT_EQ(back.devicePixelRatio(), 1.0);
    EXPECT_EQ(back.pixel(50, 25), qRgb(255, 0, 0));

    QImage one(100, 50, QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) one.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
    EXPECT_EQ(atLogicalSize(one, 100, 50), one);
    EXPECT_TRUE(atLogicalSize(QImage(), 10, 10).isNull());
}

TEST(DeviceRatioImage, FitRatioImageSizesAndReuses)
{
    QImage img;
    fitRatioImage(img, 101, 33, 1.5);
    EXPECT_EQ(img.size(), QSize(152, 50));
    EXPECT_EQ(img.devicePixelRatio(), 1.5);
    const auto* bits = img.constBits();
    fitRatioImage(img, 101, 33, 1.5);
    EXPECT_EQ(img.constBits(), bits);
    fitRatioImage(img, 101, 33, 2.0);
    EXPECT_EQ(img.size(), QSize(202, 66));
    fitRatioImage(img, 101, 33, 0.0); // nonsense ratio: 1
    EXPECT_EQ(img.size(), QSize(101, 33));
    Surface s(img);
    EXPECT_EQ(s.width(), 101);
}

// A fill larger than the caches (written past them) covers exactly its device
// pixels, from unaligned starts and ends too.
TEST(DeviceRatioImage, LargeFillsCoverExactlyTheirPixels)
{
    ensureApp();
    for (double ratio : {2.0, 1.75}) {
        QImage img = deviceImage(1300, 1300, ratio);
        {
            Surface s(img);
            s.fillRect({1, 3, 1299, 1297}, kRed); // beyond 4 M device pixels
        }
        const int l = edgeOf(1, ratio), t = edgeOf(3, ratio), r = edgeOf(1299, ratio), b = edgeOf(1297, ratio);
        ASSERT_GE(std::int64_t(r - l) * (b - t), std::int64_t(1) << 22);
        std::int64_t red = 0;
        for (int y = 0; y < img.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const bool in = x >= l && x < r && y >= t && y < b;
                if (in != ((row[x] & 0xFFFFFFu) == 0xFF0000u)) FAIL() << x << "," << y << " ratio " << ratio;
                red += in;
            }
        }
        EXPECT_EQ(red, std::int64_t(r - l) * (b - t));
    }
}
