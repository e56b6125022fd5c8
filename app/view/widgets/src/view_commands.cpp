// The view's commands: scrolling and zooming through display commands,
// accelerators, wheel, scroll bars and the pan drag.
#include "nx/view/CNXView.h"

#include "nx/view/geometry.h"
#include "nx/view/interaction.h"
#include "nx/view/zoomscroll.h"

#include <nx/acquisition/CNXDoc.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cstdint>

using namespace nx::view;

// The centre is never set directly: the change is queued as a display command, and it is dropped
// without a document.
void CNXView::queueSetCentre(std::uint32_t position)
{
    if (document_ != nullptr) {
        document_->queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, position));
    }
}

void CNXView::queueZoom(std::uint16_t opcode)
{
    if (document_ != nullptr) {
        document_->queueDisplayCommand(EngineCommand::make(opcode));
    }
}

void CNXView::zoomIn()
{
    // Wheel, key and menu all come through here, so the zoom-in limit for the viewport width is
    // checked in one place.
    if (document_ != nullptr && canZoomIn(viewport()->width(), document_->zoom())) {
        queueZoom(nx::op::ZoomIn);
    }
}

void CNXView::zoomOut()
{
    // Zooming out is bounded by the shown sample count.
    if (document_ != nullptr && canZoomOut(document_->zoom(), sampleCount())) {
        queueZoom(nx::op::ZoomOut);
    }
}

void CNXView::zoomAll()
{
    if (document_ != nullptr) {
        // Zoom All sends an absolute zoom computed from the sample count and viewport width, not a
        // step.
        const double f = zoomAllValue(sampleCount(), viewport()->width());
        document_->queueDisplayCommand(EngineCommand::withValue(nx::op::SetZoom, f));
    }
}

void CNXView::scrollToMark(int index)
{
    const MarkRecord* mark = measure_.markAt(index);
    if (document_ == nullptr || mark == nullptr) {
        return;
    }
    // The mark's position is clamped into the capture; if it is already the centre, no command is
    // queued.
    const std::uint32_t p = clampToCapture(mark->position, sampleCount());
    if (p != document_->centreSample()) {
        queueSetCentre(p);
    }
}

bool CNXView::OnCommand(int id)
{
    if (document_ == nullptr) {
        return false;
    }
    // The count is read once and used by every case below.
    const std::uint32_t count = sampleCount();
    switch (id) {
    case ScrollFirst:
        queueSetCentre(0);
        return true;
    case ScrollTrigger: {
        std::uint32_t trigger = 0;
        {
            // The trigger is read under the display-data lock, which is released before the
            // command is queued.
            DisplayDataAccess access = document_->lockDisplayData();
            trigger = access.shownCapture().triggerSample;
        }
        queueSetCentre(clampToCapture(trigger, count));
        return true;
    }
    case ScrollLast:
        // Signed arithmetic makes an empty capture give -1 for clampToCapture instead of wrapping
        // to the largest unsigned value.
        queueSetCentre(clampToCapture(static_cast<std::int64_t>(count) - 1, count));
        return true;
    case ScrollMark1:
        scrollToMark(0);
        return true;
    case ScrollMark2:
        scrollToMark(1);
        return true;
    case ZoomIn:
        zoomIn();
        return true;
    case ZoomOut:
        zoomOut();
        return true;
    case ZoomAll:
        zoomAll();
        return true;
    default:
        // Ids from ScrollToMarkFirst up to PlaceMarkFirst select a mark by offset; for example
        // ScrollToMarkFirst + 2 scrolls to mark 2.
        if (id >= ScrollToMarkFirst && id < nx::view::cmd::PlaceMarkFirst) {
            scrollToMark(id - ScrollToMarkFirst);
            return true;
        }
        if (id >= nx::view::cmd::PlaceMarkFirst && id <= nx::view::cmd::PlaceMarkLast) {
            placeMark(id - nx::view::cmd::PlaceMarkFirst);
            return true;
        }
        if (nx::view::isRowOptionCommand(id)) {
            rowOption(id);
            return true;
        }
        return false;
    }
}

void CNXView::keyPressEvent(QKeyEvent* event)
{
    int id = 0;
    // Only unmodified keys map to commands; modified ones go to the base class.
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_F: id = ScrollFirst; break;
        case Qt::Key_T: id = ScrollTrigger; break;
        case Qt::Key_L: id = ScrollLast; break;
        case Qt::Key_I: id = ZoomIn; break;
        case Qt::Key_O: id = ZoomOut; break;
        case Qt::Key_A: id = ZoomAll; break;
        default: break;
        }
    }
    // OnCommand returns false without a document, so the key then falls through to the base class.
    if (id != 0 && OnCommand(id)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CNXView::wheelEvent(QWheelEvent* event)
{
    // Only the vertical delta counts, and only its sign; each event is one zoom step whatever its
    // size.
    const int delta = event->angleDelta().y();
    if (delta > 0) {
        zoomIn();
    } else if (delta < 0) {
        zoomOut();
    }
    // The event is always accepted, so the wheel never scrolls the area itself.
    event->accept();
}

void CNXView::timerEvent(QTimerEvent* event)
{
    // Only the measurement timer is handled here; any other timer goes to the base class.
    if (event->timerId() == timerId_) {
        emit measurementTick();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

namespace {

ScrollRequest requestOf(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollRequest::LineBack;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollRequest::LineForward;
    case QAbstractSlider::SliderPageStepSub: return ScrollRequest::PageBack;
    case QAbstractSlider::SliderPageStepAdd: return ScrollRequest::PageForward;
    case QAbstractSlider::SliderMove: return ScrollRequest::ThumbTrack;
    case QAbstractSlider::SliderToMinimum: return ScrollRequest::First;
    case QAbstractSlider::SliderToMaximum: return ScrollRequest::Last;
    // Any other action becomes Other, left for horizontalScrollTarget and verticalScrollTarget to
    // handle.
    default: return ScrollRequest::Other;
    }
}

} // namespace

// When an action is reported the bar has not taken its new value yet: value()
// is still the old position and sliderPosition() the tracking position.
void CNXView::onHorizontalAction(int action)
{
    QScrollBar* bar = horizontalScrollBar();
    if (document_ == nullptr) {
        return;
    }
    // A negative value is clamped to 0 before the unsigned conversion.
    const std::uint32_t old = static_cast<std::uint32_t>(std::max(bar->value(), 0));
    const std::uint32_t next =
        horizontalScrollTarget(requestOf(action), old, sampleCount(), bar->sliderPosition());
    // Setting the slider position inside actionTriggered replaces the position the bar was about
    // to take, so it shows the target at once.
    bar->setSliderPosition(static_cast<int>(next));
    queueSetCentre(next);
}

void CNXView::onVerticalAction(int action)
{
    QScrollBar* bar = verticalScrollBar();
    if (document_ == nullptr) {
        return;
    }
    int rows = 0;
    {
        // Rows are counted under the lock, which is released before showFirstRow.
        DisplayDataAccess access = document_->lockDisplayData();
        rows = scrollRowCount(access.displayedBuses().records());
    }
    showFirstRow(verticalScrollTarget(requestOf(action), bar->value(), rows, bar->sliderPosition()));
}

void CNXView::scrollRows(int delta)
{
    if (document_ == nullptr || delta == 0) {
        return;
    }
    int rows = 0;
    {
        DisplayDataAccess access = document_->lockDisplayData();
        rows = scrollRowCount(access.displayedBuses().records());
    }
    // The sum is widened to 64 bits and clamped to int32; verticalScrollTarget then clamps it to
    // the rows that exist.
    const std::int64_t wanted = static_cast<std::int64_t>(document_->firstVisibleRow) + delta;
    const int next = verticalScrollTarget(ScrollRequest::ThumbPosition, document_->firstVisibleRow, rows,
                                          static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                              wanted, INT32_MIN, INT32_MAX)));
    // An unchanged row causes no repaint and no message.
    if (next != document_->firstVisibleRow) {
        showFirstRow(next);
    }
}

// Callers have checked document_ for null. The shell is told to repaint the names so its rows
// follow the new first row.
void CNXView::showFirstRow(int row)
{
    verticalScrollBar()->setSliderPosition(row);
    document_->firstVisibleRow = row;
    viewport()->update();
    postToShell(nx::kMsgRepaintNames, 0, 0);
}
