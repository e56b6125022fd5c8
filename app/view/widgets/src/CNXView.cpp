/*
 * Draws a document's shown capture in a scroll area and keeps both scroll bars in step with the
 * document. attach hooks the document to a Sink, to the view's preparer and to the measure object.
 * The Sink passes thread messages on to the shell and queues repaints onto the view's thread.
 * detach undoes this after stopping the document's threads. OnInitialUpdate attaches, sets up
 * settings or a workspace, starts the threads and a 500 ms timer. Each paint renders into an
 * offscreen image, keeps the frame's areas for hit tests, then fits the scroll bars to that frame.
 */
#include "nx/view/CNXView.h"

#include "nx/view/difference_marks.h"
#include "nx/view/document_source.h"
#include "nx/view/zoomscroll.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/surface_ratio.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

using namespace nx::view;

// Messages of the document's threads go on to the shell; repaint requests
// come back to the view through its event queue.
class CNXView::Sink final : public nx::MessageSink {
public:
    Sink(CNXView* view, nx::MessageSink* forward) : view_(view), forward_(forward) {}
    void post(int message, std::intptr_t wParam, std::intptr_t lParam) override
    {
        // A null shell sink is allowed; messages are then dropped.
        if (forward_ != nullptr) {
            forward_->post(message, wParam, lParam);
        }
    }
    void invalidateView() override
    {
        // This may be called from the document's threads, so the update is queued to run on the
        // view's thread; the view is the context object, so Qt discards the call if the view is
        // gone before it runs.
        QMetaObject::invokeMethod(view_, [v = view_] { v->viewport()->update(); },
                                  Qt::QueuedConnection);
    }

private:
    CNXView* view_;
    nx::MessageSink* forward_;
};

CNXView::CNXView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::WheelFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    // Moves without a button show whether a mark can be taken.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &CNXView::onHorizontalAction);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &CNXView::onVerticalAction);
}

CNXView::~CNXView()
{
    detach();
}

void CNXView::attach(CNXDoc& doc, nx::MessageSink* shellSink)
{
    // Detaching first means an earlier document no longer points at the old sink before sink_
    // replaces and destroys it.
    detach();
    document_ = &doc;
    sink_ = std::make_unique<Sink>(this, shellSink);
    doc.setMessageSink(sink_.get());
    doc.setDisplayPreparer(&preparer_);
    measure_.setDocument(&doc);
}

void CNXView::detach()
{
    if (document_ == nullptr) {
        return;
    }
    // Threads stop before the sink and preparer they were given are removed.
    document_->stopThreads();
    document_->setDisplayPreparer(nullptr);
    document_->setMessageSink(nullptr);
    measure_.setDocument(nullptr);
    document_ = nullptr;
    // Only OnInitialUpdate starts the timer; 0 means none is running.
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void CNXView::OnInitialUpdate(CNXDoc& doc, std::uint16_t deviceIndex, nx::MessageSink* shellSink,
                              const WorkspaceLoader& loadWorkspace)
{
    attach(doc, shellSink);
    doc.initialiseSettings(deviceIndex);
    // With no loader or a failed load, settings are initialised again so the default bus is added
    // to fresh settings.
    if (!loadWorkspace || !loadWorkspace(*this)) {
        doc.initialiseSettings(deviceIndex);
        doc.addDefaultBus();
    }
    doc.queueStartupSequence();
    doc.startThreads(); // also posts 1126 to the name pane
    // timerEvent turns this timer into measurementTick every 500 ms.
    timerId_ = startTimer(500);
}

void CNXView::postToShell(int message, std::intptr_t wParam, std::intptr_t lParam)
{
    if (sink_ != nullptr) {
        sink_->post(message, wParam, lParam);
    }
}

std::uint32_t CNXView::sampleCount() const
{
    return document_ != nullptr ? document_->shownSampleCount() : 0;
}

FrameResult CNXView::renderFrame(nx::Surface& surface, const Rect& r)
{
    FrameInput input;
    if (document_ == nullptr) {
        // With no document the frame is painted from a default input with no source.
        return paintFrame(surface, r, input);
    }
    // The source lives on the stack for this call only, and input.source points at it.
    DocumentFrameSource source(*document_, &preparer_);
    input.source = &source;
    input.firstVisibleRow = document_->firstVisibleRow;
    input.options = options_;
    input.marks = &measure_.marks();
    input.decoded = decoded_;
    input.differences = differences_.get();
    return paintFrame(surface, r, input);
}

void CNXView::setDifferenceMarks(std::shared_ptr<const DifferenceMarks> marks)
{
    // The same pointer again causes no repaint.
    if (marks == differences_) {
        return;
    }
    differences_ = std::move(marks);
    viewport()->update();
}

void CNXView::paintEvent(QPaintEvent*)
{
    if (document_ == nullptr) {
        return;
    }
    const QSize size = viewport()->size();
    if (size.isEmpty()) {
        return;
    }
    // Drawn at the screen's device pixel ratio in logical coordinates, so a
    // move to another screen repaints sharp and hit-testing stays logical.
    nx::fitRatioImage(offscreen_, size.width(), size.height(), viewport()->devicePixelRatioF());
    FrameResult frame;
    {
        // The surface is scoped so it is gone before its image is copied to the viewport.
        nx::Surface surface(offscreen_);
        frame = renderFrame(surface, Rect{0, 0, size.width(), size.height()});
    }
    areas_ = frame.areas;
    updateScrollBars(frame);
    QPainter painter(viewport());
    painter.drawImage(0, 0, offscreen_);
    // The readout is drawn over the copied image, in viewport coordinates.
    if (draggingMark_) {
        paintMarkReadout(painter);
    }
}

void CNXView::updateScrollBars(const FrameResult& frame)
{
    // Frames without data leave the bars as they are.
    if (!frame.hadData) {
        return;
    }
    QScrollBar* h = horizontalScrollBar();
    // For example 1000 samples give a horizontal range of 0 to 999, one step per sample.
    const int hMax = static_cast<int>(frame.sampleCount) - 1;
    if (h->maximum() != hMax || h->minimum() != 0) {
        h->setRange(0, hMax);
    }
    // While the user holds the thumb it is not moved, so repaints do not fight the drag.
    if (!h->isSliderDown() && h->value() != static_cast<int>(frame.centreSample)) {
        h->setValue(static_cast<int>(frame.centreSample));
    }
    QScrollBar* v = verticalScrollBar();
    const int vMax = frame.scrollRows - 1;
    if (v->maximum() != vMax || v->minimum() != 0) {
        // With no scroll rows the range is held at 0 to 0.
        v->setRange(0, std::max(vMax, 0));
    }
    if (!v->isSliderDown() && v->value() != document_->firstVisibleRow) {
        v->setValue(document_->firstVisibleRow);
    }
}
