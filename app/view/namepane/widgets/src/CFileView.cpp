/*
 * Paints the name column beside a waveform view and turns mouse input on it into row edits.
 * Pressing on a row edge starts a resize, dragging sets that row's height, a double click toggles
 * a row's expansion, and a right release or the keyboard's menu request opens the row menu. The
 * wheel scrolls the attached view's rows. Records are always reached through the document's
 * lockDisplayData, and each DisplayDataAccess is kept in an inner block so it goes out of scope
 * before repainting or showing the menu. Without a view from setPaneView, document() is null and
 * the handlers return early.
 */
#include "nx/namepane/CFileView.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/MessageSink.h>
#include <nx/namepane/name_rows.h>
#include <nx/namepane/pane_hits.h>
#include <nx/surface.h>
#include <nx/surface_ratio.h>
#include <nx/view/CNXView.h>

#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

using namespace nx::namepane;

// The toolbar is a child widget that resizeEvent stretches across the top.
CFileView::CFileView(QWidget* parent) : QWidget(parent), toolBar_(new CFileViewToolBar(this))
{
    // paintEvent fills every pixel, so Qt does not need to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Tracking delivers mouseMoveEvent with no button held, which the cursor feedback over row
    // edges needs.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Rows start at kRowsTopOffset, so the widget is never shorter than the strip above them.
    setMinimumHeight(kRowsTopOffset);
}

CFileView::~CFileView() = default;

void CFileView::setPaneView(CNXView* view)
{
    paneView_ = view;
    // A resize in progress refers to an index in the previous view's records, so it is dropped
    // here.
    resizing_ = false;
    resizeRecord_ = -1;
    update();
}

void CFileView::setDecoderLines(const DecoderLines* decoders)
{
    decoders_ = decoders;
    update();
}

CNXDoc* CFileView::document() const
{
    return paneView_ != nullptr ? paneView_->document() : nullptr;
}

void CFileView::invalidateBoth()
{
    update();
    if (paneView_ != nullptr) {
        paneView_->viewport()->update();
    }
}

bool CFileView::event(QEvent* e)
{
    // The custom repaint message is consumed here, and no other handling follows; every other
    // event goes on to QWidget.
    if (e->type() == static_cast<QEvent::Type>(nx::kMsgRepaintNames)) {
        update();
        return true;
    }
    if (e->type() == QEvent::ScreenChangeInternal) { // maybe another device pixel ratio
        invalidateBoth();
    }
    return QWidget::event(e);
}

void CFileView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    toolBar_->setGeometry(0, 0, width(), toolBar_->sizeHint().height());
    update();
}

void CFileView::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0) {
        return;
    }
    paneClient_ = rect();
    // Rows begin below kRowsTopOffset; their height is clamped at zero when the widget is shorter
    // than that.
    paneRows_ = QRect(0, kRowsTopOffset, w, std::max(h - kRowsTopOffset, 0));
    // At the screen's device pixel ratio; rows and hit-testing stay logical.
    nx::fitRatioImage(offscreen_, w, h, devicePixelRatioF());
    {
        nx::Surface s(offscreen_);
        s.fillRect(nx::Rect{0, 0, w, h}, nx::sys::btnFace);
        // Without a document only the button-face background is shown.
        if (CNXDoc* doc = document()) {
            NameRowsInput input;
            input.firstVisibleRow = doc->firstVisibleRow;
            input.liveLevels = doc->settings().liveLevels;
            input.decoders = decoders_;
            DisplayDataAccess access = doc->lockDisplayData();
            drawNameRows(s, nx::Rect{0, kRowsTopOffset, w, h}, access.displayedBuses().records(),
                         input);
        }
    }
    // The Surface's block has closed before offscreen_ is drawn onto the widget.
    QPainter painter(this);
    painter.drawImage(0, 0, offscreen_);
}

// Draws the name column onto a caller's surface and rectangle, using the same inputs as
// paintEvent; it draws nothing without a view or document.
void CFileView::printRows(nx::Surface& s, const nx::Rect& rows) const
{
    CNXView* view = paneView_;
    CNXDoc* doc = view != nullptr ? view->document() : nullptr;
    if (doc == nullptr)
        return;
    NameRowsInput input;
    input.firstVisibleRow = doc->firstVisibleRow;
    input.liveLevels = doc->settings().liveLevels;
    input.decoders = decoders_;
    DisplayDataAccess access = doc->lockDisplayData();
    drawNameColumn(s, rows, access.displayedBuses().records(), input);
}

void CFileView::mousePressEvent(QMouseEvent* e)
{
    CNXDoc* doc = document();
    if (e->button() != Qt::LeftButton || doc == nullptr) {
        return;
    }
    const QPoint p = e->position().toPoint();
    {
        DisplayDataAccess access = doc->lockDisplayData();
        std::vector<BusRecord>& records = access.displayedBuses().records();
        // A non-negative result is the index of the record whose edge lies under y. That record's
        // height is then dragged until the left button is released.
        const int edge = rowEdgeAt(records, p.y());
        if (edge >= 0) {
            resizing_ = true;
            resizeRecord_ = edge;
        }
        // Selection still happens at the press point, whether or not a resize started.
        selectAt(records, p.x(), p.y());
    }
    invalidateBoth();
}

void CFileView::mouseMoveEvent(QMouseEvent* e)
{
    CNXDoc* doc = document();
    if (doc == nullptr) {
        return;
    }
    const QPoint p = e->position().toPoint();
    // Resizing continues only while the left button is the only one held.
    if (e->buttons() == Qt::LeftButton && resizing_) {
        setCursor(Qt::SizeVerCursor);
        {
            DisplayDataAccess access = doc->lockDisplayData();
            // at() can return null when the index no longer matches a record; the drag is then
            // ignored.
            if (BusRecord* record = access.displayedBuses().at(resizeRecord_)) {
                dragRowHeight(*record, p.y());
            }
        }
        invalidateBoth();
        return;
    }
    // While hovering, the cursor shows whether a press would start a resize. With the left button
    // held and no resize, the cursor is left as it is.
    if ((e->buttons() & Qt::LeftButton) == 0) {
        int edge = -1;
        {
            DisplayDataAccess access = doc->lockDisplayData();
            edge = rowEdgeAt(access.displayedBuses().records(), p.y());
        }
        setCursor(edge >= 0 ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }
}

void CFileView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // A left release only ends the resize. A right release selects the record under the
        // pointer and opens the menu.
        resizing_ = false;
        resizeRecord_ = -1;
        return;
    }
    CNXDoc* doc = document();
    if (e->button() != Qt::RightButton || doc == nullptr) {
        return;
    }
    const QPoint p = e->position().toPoint();
    int hit = -1;
    {
        DisplayDataAccess access = doc->lockDisplayData();
        hit = recordAt(access.displayedBuses().records(), p.x(), p.y());
    }
    if (hit < 0) {
        return;
    }
    // The selection is stored before the menu is built, because the menu's commands act on the
    // selected record.
    doc->selectedRecord = hit;
    showRowMenu(e->globalPosition().toPoint());
}

void CFileView::mouseDoubleClickEvent(QMouseEvent* e)
{
    CNXDoc* doc = document();
    if (e->button() != Qt::LeftButton || doc == nullptr) {
        return;
    }
    const QPoint p = e->position().toPoint();
    int toggled = -1;
    {
        DisplayDataAccess access = doc->lockDisplayData();
        toggled = toggleExpandedAt(access.displayedBuses().records(), p.x(), p.y());
    }
    // Only a double click that actually toggled a row causes a repaint.
    if (toggled >= 0) {
        invalidateBoth();
    }
}

// A right click is handled on release; only the keyboard's menu request
// comes here.
void CFileView::contextMenuEvent(QContextMenuEvent* e)
{
    // The event is accepted even when no menu is shown, so it does not propagate to the parent.
    e->accept();
    if (e->reason() == QContextMenuEvent::Keyboard && document() != nullptr) {
        showRowMenu(e->globalPos());
    }
}

// The wheel scrolls the rows, the view's with them (the view's own wheel
// zooms): one notch moves the desktop's number of wheel lines, in rows.
void CFileView::wheelEvent(QWheelEvent* e)
{
    e->accept();
    if (paneView_ == nullptr || document() == nullptr) {
        return;
    }
    constexpr int kNotch = 120; // angle delta of one notch
    // Partial deltas accumulate. For example, three high-resolution events of 40 make one notch of
    // 120. Division truncates toward zero, so -130 gives -1 notch and keeps -10.
    wheelRest_ += e->angleDelta().y();
    const int notches = wheelRest_ / kNotch;
    wheelRest_ -= notches * kNotch;
    // Less than a notch scrolls nothing. Otherwise the rows move by notches times the wheel lines,
    // at least one row per notch, so two notches with 3 lines call scrollRows(-6).
    if (notches == 0) {
        return;
    }
    // Turning away from the user (positive) shows the rows above.
    paneView_->scrollRows(-notches * std::max(QApplication::wheelScrollLines(), 1));
    invalidateBoth();
}
