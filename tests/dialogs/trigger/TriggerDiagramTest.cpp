// The pictures of the trigger types, drawn on images.
#include <nx/dialogs/trigger/TriggerDiagram.h>

#include <QImage>

#include <gtest/gtest.h>

#include <set>

using namespace nx::dialogs::trigger;

namespace {

// The surface is filled with colour (1,2,3), the diagram is painted into a rectangle inset 10
// pixels on every side, and a copy of the image is returned. Any pixel that is not (1,2,3) was
// therefore painted by the diagram.
QImage draw(int type, int w, int h)
{
    nx::Surface s(w, h);
    s.fillRect({0, 0, w, h}, nx::rgb(1, 2, 3));
    paintTriggerDiagram(s, {10, 10, w - 10, h - 10}, type);
    return s.image()->copy();
}

int countColour(const QImage& img, nx::ColorRef c)
{
    const QRgb want = qRgb(nx::redOf(c), nx::greenOf(c), nx::blueOf(c));
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
    return n;
}

// Columns holding a trigger-coloured pixel in the lower half (the dotted line).
std::set<int> triggerColumns(const QImage& img)
{
    const QRgb want = qRgb(nx::redOf(kDiagramTrigger), nx::greenOf(kDiagramTrigger), nx::blueOf(kDiagramTrigger));
    std::set<int> cols;
    for (int x = 0; x < img.width(); ++x)
        for (int y = img.height() * 3 / 4; y < img.height(); ++y)
            if ((img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF))
                cols.insert(x);
    return cols;
}

} // namespace

TEST(TriggerDiagram, EveryTypeHasItsOwnPicture)
{
    std::set<QByteArray> seen;
    for (int type = 0; type < 8; ++type) {
        const QImage img = draw(type, 220, 140);
        EXPECT_GT(countColour(img, kDiagramTrigger), 20) << type;
        EXPECT_GT(countColour(img, kDiagramSignal) + countColour(img, kDiagramBus), 100) << type;
        const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
        // The raw bytes of each image go into a set. Two types drawn identically would collide and
        // fail the insert.
        EXPECT_TRUE(seen.insert(bytes).second) << "type " << type << " looks like another";
    }
}

TEST(TriggerDiagram, StaysInsideItsRectangle)
{
    for (int type = 0; type < 8; ++type) {
        const QImage img = draw(type, 120, 80);
        for (int x = 0; x < img.width(); ++x)
            for (int y : {0, 9, 70, 79})
                EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF) << type << " " << x << "," << y;
    }
}

TEST(TriggerDiagram, ScalesWithItsRectangle)
{
    // The trigger line of a rising edge sits in the middle at any size, one
    // pixel wide: drawn for the size, not stretched.
    for (int w : {120, 240, 960}) {
        // For w = 240 the image is 260×164 and the rectangle spans x 10..250, so the trigger
        // line's first column must be 10 + 120 = 130.
        const QImage img = draw(0, w + 20, w * 3 / 5 + 20);
        const auto cols = triggerColumns(img);
        ASSERT_FALSE(cols.empty()) << w;
        EXPECT_EQ(*cols.begin(), 10 + w / 2) << w;
    }
}

TEST(TriggerDiagram, UnknownTypeOrEmptyRectangleDrawsNoPicture)
{
    const QImage img = draw(8, 100, 80);
    EXPECT_EQ(countColour(img, kDiagramTrigger), 0);
    // Type 8 draws no trigger colour. The background count equals the rectangle's area, 80 × 60,
    // while the margin keeps the backdrop.
    EXPECT_EQ(countColour(img, kDiagramBackground), 80 * 60);
    nx::Surface s(50, 50);
    paintTriggerDiagram(s, {20, 20, 20, 40}, 0);
    // A zero-width rectangle paints nothing, so the pixel keeps the value 0 the new surface is
    // expected to hold.
    EXPECT_EQ(s.pixel(20, 30), 0u);
}
