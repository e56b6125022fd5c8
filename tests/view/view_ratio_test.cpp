// The view at the screen's device pixel ratio: the ratio comes from
// QT_SCALE_FACTOR (ctest runs this program at 1, 1.5 and 2). Mouse events and
// everything the user works with stay in logical pixels.
#include "nx/view/CNXView.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/surface.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

struct Sink : nx::MessageSink {
    void post(int, std::intptr_t, std::intptr_t) override {}
    void invalidateView() override {}
};

double expectedRatio()
{
    const char* f = std::getenv("QT_SCALE_FACTOR");
    return f != nullptr && *f != '\0' ? std::atof(f) : 1.0;
}

int edgeOf(int v, double r) { return int(std::floor(v * r + 0.5)); }

// No capture yet: 2048 samples, centre 1024, one pixel per sample in a
// 1000-pixel-wide viewport; M1 at sample 904 is at x 380, M2 at 1144 at x 620.
struct RatioView : ::testing::Test {
    RatioView()
    {
        if (QCoreApplication::instance() == nullptr) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "view-ratio-test";
            static char* argv[] = {name, nullptr};
            static QApplication* app = new QApplication(argc, argv);
            (void)app;
        }
        view = std::make_unique<CNXView>();
        view->resize(1000 + view->verticalScrollBar()->sizeHint().width(), 400);
        view->attach(doc, &sink);
        doc.addDefaultBus();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ratio = view->viewport()->devicePixelRatioF();
    }
    QWidget* port() { return view->viewport(); }
    QImage shot() { return port()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The same frame drawn at 1x, as the view drew it before ratios counted.
    QImage plainFrame()
    {
        QImage img(port()->size(), QImage::Format_RGB32);
        nx::Surface s(img);
        view->renderFrame(s, nx::view::Rect{0, 0, img.width(), img.height()});
        return img;
    }

    CNXDoc doc;
    Sink sink;
    std::unique_ptr<CNXView> view;
    double ratio = 1.0;
};

} // namespace

TEST_F(RatioView, PaintsAtTheScreensRatio)
{
    EXPECT_DOUBLE_EQ(ratio, expectedRatio());
    const QImage img = shot();
    EXPECT_EQ(img.width(), int(std::ceil(1000 * ratio - 1e-9)));
    EXPECT_EQ(view->areas().wave.right, 1000); // the frame's layout stays logical
}

TEST_F(RatioView, AtRatioOneThePictureIsTheOneDrawnAt1x)
{
    if (ratio != 1.0) GTEST_SKIP() << "ratio " << ratio;
    EXPECT_EQ(shot(), plainFrame());
}

// Text at the device resolution: in the header (mark and trigger labels) some
// logical pixels hold more than one colour, which a 1x picture magnified never
// does; and nothing is blended: only colours of the 1x picture appear.
TEST_F(RatioView, TextIsDrawnAtTheDeviceResolution)
{
    if (ratio == 1.0) GTEST_SKIP() << "ratio 1";
    const QImage img = shot();
    const QImage one = plainFrame();
    const nx::view::Rect header = view->areas().header;
    int mixed = 0;
    for (int y = header.top; y < header.bottom - 2; ++y)
        for (int x = header.left; x < header.right; ++x) {
            std::set<QRgb> colours;
            for (int dy = edgeOf(y, ratio); dy < edgeOf(y + 1, ratio); ++dy)
                for (int dx = edgeOf(x, ratio); dx < edgeOf(x + 1, ratio); ++dx) colours.insert(img.pixel(dx, dy));
            mixed += colours.size() > 1;
        }
    EXPECT_GT(mixed, 20);
    std::set<QRgb> palette;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) palette.insert(one.pixel(x, y));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_TRUE(palette.count(img.pixel(x, y))) << "blended colour at " << x << "," << y;
}

// The mark line is drawn where the mouse takes it, at the same logical x at
// every ratio: the columns that change when marks are shown are the device
// columns of M1's and M2's logical pixels (the line is a one-pixel-wide fill),
// and a press 2 logical pixels right of M1 drags it.
TEST_F(RatioView, MarkIsDrawnAndHitAtTheSameLogicalPosition)
{
    view->options().showMarks = false;
    const QImage without = shot();
    view->options().showMarks = true;
    const QImage with = shot();
    const int y = edgeOf(250, ratio);
    std::set<int> changed;
    for (int x = 0; x < with.width(); ++x)
        if (with.pixel(x, y) != without.pixel(x, y)) changed.insert(x);
    std::set<int> expected;
    for (int logical : {380, 620})
        for (int x = edgeOf(logical, ratio); x < edgeOf(logical + 1, ratio); ++x) expected.insert(x);
    EXPECT_EQ(changed, expected);

    QTest::mousePress(port(), Qt::LeftButton, Qt::NoModifier, QPoint(382, 200));
    QTest::mouseMove(port(), QPoint(407, 200));
    QTest::mouseMove(port(), QPoint(432, 200));
    QTest::mouseRelease(port(), Qt::LeftButton, Qt::NoModifier, QPoint(432, 200));
    EXPECT_EQ(view->hitMark(), 0);
    EXPECT_EQ(view->measure().marks()[0].position, 954);
    EXPECT_EQ(view->measure().marks()[1].position, 1144);
}
