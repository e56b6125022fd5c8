// The printed page: its placement on the paper and its composition.
#include <nx/print/page.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace nx::print;

namespace {
void ensureApp()
{
    static int argc = 1;
    static char name[] = "print_page_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
}

int countColour(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}
} // namespace

TEST(PrintPage, TargetAndScaling)
{
    EXPECT_EQ(printTarget({0, 0, 4085, 3000}), (nx::Rect{35, 50, 4035, 2950}));
    // A 1000 × 600 view onto a target 4000 units wide is 2400 units high.
    EXPECT_EQ(scaledDestination({35, 50, 4035, 2950}, 1000, 600), (nx::Rect{35, 50, 4035, 2450}));
    // Truncated, not rounded: 333 × 100 onto 1000 gives 300.3 → 300.
    EXPECT_EQ(scaledDestination({0, 0, 1000, 900}, 333, 100).height(), 300);
    EXPECT_TRUE(scaledDestination({0, 0, 1000, 900}, 0, 100).isEmpty());
}

TEST(PrintPage, CompositionPutsEachPartInItsBox)
{
    ensureApp();
    nx::Rect namesBox, frameBox;
    PageContent content;
    content.date = QDate(2024, 3, 5);
    content.names = [&](nx::Surface& s, const nx::Rect& r) {
        namesBox = r;
        s.fillRect({r.left + 10, r.top + 10, r.left + 20, r.top + 20}, nx::rgb(255, 0, 0));
    };
    content.frame = [&](nx::Surface& s, const nx::Rect& r) {
        frameBox = r;
        s.fillRect(r, nx::rgb(0, 0, 0));
    };
    const QImage page = composePageImage(800, 500, content);
    ASSERT_EQ(page.size(), QSize(800, 500));
    EXPECT_EQ(namesBox, (nx::Rect{0, 39, 100, 480}));
    EXPECT_EQ(frameBox, (nx::Rect{100, 0, 800, 480}));
    // The caption (black, italic bold) in the top left box; the date at the
    // bottom right on white; button face in the name column.
    EXPECT_GT(countColour(page, QRect(0, 0, 100, 37), qRgb(0, 0, 0)), 20);
    EXPECT_GT(countColour(page, QRect(600, 485, 198, 15), qRgb(0, 0, 0)), 20);
    EXPECT_EQ(countColour(page, QRect(0, 485, 400, 15), qRgb(0, 0, 0)), 0);
    EXPECT_EQ(page.pixel(50, 300), qRgb(240, 240, 240));
    EXPECT_EQ(page.pixel(15, 54), qRgb(255, 0, 0));

    // Without a pane the column stays button face.
    content.names = nullptr;
    EXPECT_EQ(composePageImage(800, 500, content).pixel(15, 54), qRgb(240, 240, 240));
}

TEST(PrintPage, PrintedImageFillsTheTargetWidthKeepingItsShape)
{
    ensureApp();
    QImage composed(1000, 600, QImage::Format_RGB32);
    composed.fill(qRgb(0, 0, 255));
    QImage paper(4085, 3000, QImage::Format_RGB32);
    paper.fill(qRgb(255, 255, 255));
    {
        QPainter painter(&paper);
        printPage(painter, {0, 0, 4085, 3000}, composed);
    }
    EXPECT_EQ(paper.pixel(35, 50), qRgb(0, 0, 255));
    EXPECT_EQ(paper.pixel(4034, 2449), qRgb(0, 0, 255));
    EXPECT_EQ(paper.pixel(34, 50), qRgb(255, 255, 255));
    EXPECT_EQ(paper.pixel(4035, 2449), qRgb(255, 255, 255));
    EXPECT_EQ(paper.pixel(100, 2450), qRgb(255, 255, 255));
}
