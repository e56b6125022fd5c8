// The view widget turns keys, wheel, scroll bars and drags into display
// commands; the document applies them in its display pass (driven by hand
// here: no worker threads run).
#include "nx/view/CNXView.h"

#include <nx/acquisition/CNXDoc.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Creates the one QApplication only if none exists yet. argc and argv are static because Qt keeps
// using them for as long as the application lives.
void ensureApp()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "nxview-widget-test";
        static char* argv[] = {name, nullptr};
        // Never destroyed: tearing Qt down among the static destructors crashes.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

// Keeps each posted message id in order, so a test can check the last one posted.
struct CountingSink : nx::MessageSink {
    void post(int message, std::intptr_t, std::intptr_t) override { posted.push_back(message); }
    void invalidateView() override {}
    std::vector<int> posted;
};

// The width adds the vertical scroll bar's width so that the viewport itself is 1000 pixels, which
// the zoom and pan figures below rely on.
struct ViewFixture : ::testing::Test {
    ViewFixture()
    {
        ensureApp();
        view = std::make_unique<CNXView>();
        view->resize(1000 + view->verticalScrollBar()->sizeHint().width(), 400);
        view->attach(doc, &sink);
        doc.addDefaultBus();
        view->show();
    }
    // The view is destroyed before the document and sink it was attached to.
    ~ViewFixture() override { view.reset(); }

    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(view.get(), k, m);
    }
    // Sends one vertical wheel step to the viewport, which handles wheel input; +120 doubles the
    // zoom and -120 halves it.
    void wheel(int delta)
    {
        QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
    // Queued commands wait in the document until this runs, so every check of zoom or centre comes
    // after a pass.
    void pass() { doc.runDisplayPass(); }

    CNXDoc doc;
    CountingSink sink;
    std::unique_ptr<CNXView> view;
};

} // namespace

TEST_F(ViewFixture, ZoomKeysAndWheelQueueZoomCommands)
{
    key(Qt::Key_I);
    key(Qt::Key_I); // replaces the pending one: a single doubling
    pass();
    EXPECT_DOUBLE_EQ(doc.zoom(), 2.0);
    wheel(120);
    pass();
    EXPECT_DOUBLE_EQ(doc.zoom(), 4.0);
    key(Qt::Key_O);
    pass();
    EXPECT_DOUBLE_EQ(doc.zoom(), 2.0);
    wheel(-120);
    pass();
    EXPECT_DOUBLE_EQ(doc.zoom(), 1.0);
    key(Qt::Key_I, Qt::ControlModifier); // only bare keys are accelerators
    pass();
    EXPECT_DOUBLE_EQ(doc.zoom(), 1.0);
}

TEST_F(ViewFixture, ZoomAllFitsTheCaptureIntoTheViewport)
{
    ASSERT_EQ(view->viewport()->width(), 1000);
    // F first moves the centre to 0, so the centre of 1024 checked below shows that zoom all also
    // re-centres.
    key(Qt::Key_F);
    pass();
    key(Qt::Key_A);
    pass();
    EXPECT_DOUBLE_EQ(doc.zoom(), 0.25); // 2048 samples in 1000 pixels
    EXPECT_EQ(doc.centreSample(), 1024u);
}

TEST_F(ViewFixture, ScrollKeys)
{
    // L goes to the last of the 2048 samples, F to the first, and T back to 1024.
    key(Qt::Key_L);
    pass();
    EXPECT_EQ(doc.centreSample(), 2047u);
    key(Qt::Key_F);
    pass();
    EXPECT_EQ(doc.centreSample(), 0u);
    key(Qt::Key_T);
    pass();
    EXPECT_EQ(doc.centreSample(), 1024u);
}

TEST_F(ViewFixture, ScrollToMarkClampsToTheCapture)
{
    // This position lies past the end of the 2048-sample capture, so scrolling to it stops at the
    // last sample.
    view->measure().marks()[1].position = 99999;
    EXPECT_TRUE(view->OnCommand(CNXView::ScrollMark2));
    pass();
    EXPECT_EQ(doc.centreSample(), 2047u);
    EXPECT_TRUE(view->OnCommand(CNXView::ScrollToMarkFirst));
    pass();
    EXPECT_EQ(doc.centreSample(), 904u);
    EXPECT_TRUE(view->OnCommand(CNXView::ScrollToMarkFirst + 5)); // no such mark: nothing
    pass();
    EXPECT_EQ(doc.centreSample(), 904u);
    // An id that is not a command is refused, whereas the unknown mark above was still accepted as
    // a command.
    EXPECT_FALSE(view->OnCommand(12345));
}

TEST_F(ViewFixture, ZoomInRefusedWhenOneSampleFillsTheWindow)
{
    for (int i = 0; i < 10; ++i) { // 2^10 = 1024 > 1000 pixels
        key(Qt::Key_I);
        pass();
    }
    // Ten doublings reach 1024 pixels per sample, which is above the 1000-pixel width, so the
    // eleventh is refused.
    EXPECT_DOUBLE_EQ(doc.zoom(), 1024.0);
    key(Qt::Key_I);
    pass();
    EXPECT_DOUBLE_EQ(doc.zoom(), 1024.0);
}

TEST_F(ViewFixture, PanDragMovesTheCentre)
{
    // At 1 pixel per sample, a 100-pixel drag to the right moves the centre back from 1024 to 924.
    // After the release, moving the mouse no longer pans.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 200));
    QTest::mouseMove(view->viewport(), QPoint(600, 200));
    pass();
    EXPECT_EQ(doc.centreSample(), 924u); // 100 samples earlier at 1 pixel per sample
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 200));
    QTest::mouseMove(view->viewport(), QPoint(700, 200));
    pass();
    EXPECT_EQ(doc.centreSample(), 924u);
}

TEST_F(ViewFixture, VerticalScrollSetsTheFirstRowAndTellsTheNamePane)
{
    QScrollBar* bar = view->verticalScrollBar();
    // Scroll bar actions set the first visible row at once, without a pass, and post a message to
    // the sink.
    bar->setRange(0, 32);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(doc.firstVisibleRow.load(), 1);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(doc.firstVisibleRow.load(), 32); // default bus: 1 + 32 rows
    EXPECT_FALSE(sink.posted.empty());
    EXPECT_EQ(sink.posted.back(), 1126);
}

TEST_F(ViewFixture, HorizontalPageMovesAByTenthOfTheCapture)
{
    QScrollBar* bar = view->horizontalScrollBar();
    // A page is a tenth of 2048, which is 204, so 1024 becomes 1228; after the pass the bar's
    // value follows the centre.
    bar->setRange(0, 2047);
    bar->setValue(1024);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    pass();
    EXPECT_EQ(doc.centreSample(), 1228u); // 2048 / 10 = 204
    EXPECT_EQ(bar->value(), 1228);
}

TEST(ViewStart, InitialUpdateRunsTheDocumentAndStopsItOnClose)
{
    ensureApp();
    CNXDoc doc;
    CountingSink sink;
    auto view = std::make_unique<CNXView>();
    view->resize(600, 300);
    int loaderCalls = 0;
    // The loader runs once during the initial update; returning false leaves the default bus, with
    // the 32 members checked below.
    view->OnInitialUpdate(doc, 0, &sink, [&](CNXView&) {
        ++loaderCalls;
        return false; // no automatic workspace: the default bus
    });
    EXPECT_EQ(loaderCalls, 1);
    EXPECT_TRUE(doc.threadsRunning());
    {
        DisplayDataAccess access = doc.lockDisplayData();
        ASSERT_EQ(access.displayedBuses().size(), 1u);
        EXPECT_EQ(access.displayedBuses().records()[0].memberCount, 32);
        EXPECT_EQ(access.displayedBuses().records()[0].expanded, 1);
    }
    ASSERT_EQ(view->measure().marks().size(), 2u);
    EXPECT_EQ(view->measure().marks()[0].position, 904);
    EXPECT_EQ(view->measure().marks()[1].color, 0x0000FFFFu);
    view->show();
    view->OnCommand(CNXView::ZoomIn);
    // The display-preparation thread applies it and asks for a repaint.
    for (int i = 0; i < 40 && doc.zoom() != 2.0; ++i) QTest::qWait(25);
    EXPECT_DOUBLE_EQ(doc.zoom(), 2.0);
    // Destroying the view is what stops the document's threads.
    view.reset();
    EXPECT_FALSE(doc.threadsRunning());
}
