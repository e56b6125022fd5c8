// Drawing onto painters that record shapes (PDF, printer, print preview):
// the same pixels as on an image, in few shapes.
#include "surface_fixture.h"

#include <QtGui/QPainter>
#include <QtGui/QPicture>

#include <cstdlib>
#include <functional>
#include <random>

using namespace nx;
using namespace nxtest;

namespace {

constexpr int kW = 160, kH = 120;

// The drawing on a memory surface, and the same drawing recorded through a
// picture's painter (a recording engine) and played back onto an image.
struct Renderings {
    QImage direct;
    QImage recorded;
    int recordedBytes = 0;
};

Renderings render(const std::function<void(Surface&)>& draw)
{
    ensureApp();
    Renderings r;
    {
        Surface s(kW, kH);
        draw(s);
        r.direct = s.image()->copy();
    }
    QPicture picture;
    picture.setBoundingRect(QRect(0, 0, kW, kH));
    {
        QPainter painter(&picture);
        Surface s(painter);
        draw(s);
    }
    r.recordedBytes = int(picture.size());
    r.recorded = QImage(kW, kH, QImage::Format_RGB32);
    r.recorded.fill(0xFF000000u);
    QPainter back(&r.recorded);
    picture.play(&back);
    back.end();
    return r;
}

int differing(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// Short slanted lines, dotted pens on both background modes, single pixels,
// outlines and clips, in a few colours that overlap: every pixel as drawn on
// an image.
TEST(VectorPaint, ShortLinesPixelsAndFillsKeepEveryPixel)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        auto draw = [seed](Surface& s) {
            std::mt19937 rng(seed);
            auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
            const ColorRef colours[] = {kBlack, kRed, kBlue, rgb(0, 255, 0)};
            s.fillRect({0, 0, kW, kH}, kWhite);
            for (int i = 0; i < 400; ++i) {
                const ColorRef c = colours[uni(0, 3)];
                switch (uni(0, 5)) {
                case 0:
                case 1: { // lines of all slopes that step less than the band length across
                    const PenStyle style = uni(0, 3) == 0 ? (uni(0, 1) ? PenStyle::Dot : PenStyle::DashDotDot)
                                                          : PenStyle::Solid;
                    s.selectPen({style, 1, c});
                    s.setBkMode(uni(0, 1) ? BkMode::Opaque : BkMode::Transparent);
                    s.setBkColor(colours[uni(0, 3)]);
                    const int x = uni(-10, kW + 10), y = uni(-10, kH + 10);
                    s.moveTo(x, y);
                    if (uni(0, 1)) s.lineTo(x + uni(-60, 60), y + uni(-15, 15));
                    else s.lineTo(x + uni(-15, 15), y + uni(-60, 60));
                    break;
                }
                case 2: s.setPixel(uni(-2, kW + 2), uni(-2, kH + 2), c); break;
                case 3: {
                    const int x = uni(-5, kW), y = uni(-5, kH);
                    s.fillRect({x, y, x + uni(0, 90), y + uni(0, 90)}, c);
                    break;
                }
                case 4: {
                    s.selectPen({PenStyle::Solid, 1, c});
                    s.selectBrush({BrushStyle::Solid, colours[uni(0, 3)]});
                    const int x = uni(0, kW), y = uni(0, kH);
                    s.rectangle({x, y, x + uni(1, 40), y + uni(1, 40)});
                    break;
                }
                default:
                    if (uni(0, 2) == 0) s.clearClip();
                    else {
                        const int x = uni(0, kW / 2), y = uni(0, kH / 2);
                        s.setClipRect({x, y, x + uni(10, kW), y + uni(10, kH)});
                    }
                }
            }
        };
        const Renderings r = render(draw);
        EXPECT_EQ(differing(r.direct, r.recorded), 0) << "seed " << seed;
    }
}

// A bus row's crossings, one per column: thousands of pixels, overlapping,
// recorded as a handful of rectangles rather than one per pixel.
TEST(VectorPaint, DenseCrossingsMergeIntoFewShapes)
{
    auto draw = [](Surface& s) {
        s.fillRect({0, 0, kW, kH}, kBlack);
        s.selectPen({PenStyle::Solid, 1, rgb(0, 255, 0)});
        for (int x = 0; x + 3 < kW; ++x) {
            s.moveTo(x, 20);
            s.lineTo(x + 3, 30);
            s.moveTo(x, 30);
            s.lineTo(x + 3, 20);
            s.setPixel(x, 20, rgb(0, 255, 0));
            s.setPixel(x, 30, rgb(0, 255, 0));
        }
    };
    const Renderings r = render(draw);
    EXPECT_EQ(differing(r.direct, r.recorded), 0);
    // About 3,500 pixel fills; a rectangle per pixel would take 20 bytes or more each.
    EXPECT_LT(r.recordedBytes, 4000) << r.recordedBytes;
}

// Long slanted lines go out as one band each: as many pixels as the line,
// each within one pixel of the line's own.
TEST(VectorPaint, LongSlantedLinesAreBandsAlongTheirPixels)
{
    struct Case {
        Point a, b;
        PenStyle style;
    };
    const Case cases[] = {
        {{2, 3}, {150, 110}, PenStyle::Solid},  {{150, 5}, {10, 100}, PenStyle::Solid},
        {{20, 118}, {60, 0}, PenStyle::Solid},  {{0, 0}, {119, 119}, PenStyle::Solid},
        {{-40, 50}, {200, 90}, PenStyle::Solid}, {{5, 5}, {140, 115}, PenStyle::Dot},
        {{140, 10}, {30, 112}, PenStyle::DashDotDot},
    };
    for (const Case& c : cases) {
        auto draw = [&](Surface& s) {
            s.fillRect({0, 0, kW, kH}, kWhite);
            s.setBkMode(BkMode::Transparent);
            s.selectPen({c.style, 1, kBlack});
            s.moveTo(c.a.x, c.a.y);
            s.lineTo(c.b.x, c.b.y);
        };
        const Renderings r = render(draw);
        const QRgb ink = 0xFF000000u;
        int direct = 0, recorded = 0;
        auto near = [&](const QImage& img, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < kW && v < kH && img.pixel(u, v) == ink) return true;
                }
            return false;
        };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (r.direct.pixel(x, y) == ink) {
                    ++direct;
                    EXPECT_TRUE(near(r.recorded, x, y)) << x << "," << y;
                }
                if (r.recorded.pixel(x, y) == ink) {
                    ++recorded;
                    EXPECT_TRUE(near(r.direct, x, y)) << x << "," << y;
                }
            }
        ASSERT_GT(direct, 40);
        EXPECT_LE(std::abs(recorded - direct), direct / 10 + 2)
            << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y << ": " << recorded << " vs " << direct;
    }
}
