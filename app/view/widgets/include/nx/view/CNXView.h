#pragma once
// The waveform view of a document window. It paints the frame of the
// document's shown capture, turns keys, wheel, scroll bars and drags into
// display commands queued on the document (it never changes the horizontal
// state itself), and repaints when the display-preparation thread asks.
//
// Hosting it:
//     auto* view = new CNXView(parent);
//     view->OnInitialUpdate(doc, deviceIndex, &shellSink, loadDefaultWorkspace);
// `shellSink` receives the messages 1125, 1126 and 1130 of the document's
// threads (posted from those threads: it must only queue); the view keeps
// the repaint requests for itself. Commands of the "Analyzer" menu go to
// OnCommand(id).
//
// The document's threads call into the view (repaint requests, the
// reduction), so they must stop before the view goes: detach() stops them
// and disconnects the document; the destructor calls it when the host did
// not. The document must therefore still exist when the view is destroyed,
// or the host calls detach() before it destroys the document.
#include "nx/view/frame.h"
#include "nx/view/reducing_preparer.h"

#include <nx/acquisition/MessageSink.h>
#include <nx/measure/CMeasure.h>

#include <QtGui/QImage>
#include <QtWidgets/QAbstractScrollArea>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QPainter;
namespace nx::view {
struct MenuEntry;
}

class CNXDoc;

class CNXView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Loads the automatic workspace into the view and its document; false
    // when there is none or it cannot be read.
    using WorkspaceLoader = std::function<bool(CNXView&)>;

    explicit CNXView(QWidget* parent = nullptr);
    ~CNXView() override;

    // The whole opening sequence: settings, workspace or default bus,
    // start-up commands, worker threads, the 500 ms timer.
    void OnInitialUpdate(CNXDoc& doc, std::uint16_t deviceIndex, nx::MessageSink* shellSink,
                         const WorkspaceLoader& loadWorkspace = {});
    // Only connects the view and the document (sink and reduction hook),
    // without settings, commands or threads; OnInitialUpdate starts with it.
    void attach(CNXDoc& doc, nx::MessageSink* shellSink);
    // Stops the document's threads and disconnects it. Safe to repeat.
    void detach();

    // Command ids of the view ("Analyzer" menu and accelerators).
    enum Command : int {
        ScrollFirst = 32776,
        ScrollTrigger = 32777,
        ScrollLast = 32779,
        ScrollMark1 = 32810,
        ScrollMark2 = 32811,
        ZoomIn = 32786,
        ZoomOut = 32787,
        ZoomAll = 32788,
        ScrollToMarkFirst = 10001, // + mark index, rebuilt submenu
    };

    CNXDoc* document() const { return document_; }
    CMeasure& measure() { return measure_; }
    nx::view::ViewOptions& options() { return options_; }
    const nx::view::ViewAreas& areas() const { return areas_; }
    const nx::view::ReducingPreparer& preparer() const { return preparer_; }
    nx::view::ReducingPreparer& preparer() { return preparer_; }

    // Draws the decoded bands under decoder lines (null: none). Must outlive
    // the view or be reset before it goes.
    void setDecodedRowPainter(nx::view::DecodedRowPainter* painter) { decoded_ = painter; }
    // Marks where the shown capture differs from one it was compared with
    // (null: none); drawn only while the capture compared is shown.
    void setDifferenceMarks(std::shared_ptr<const nx::view::DifferenceMarks> marks);
    const nx::view::DifferenceMarks* differenceMarks() const { return differences_.get(); }

    // Menu and accelerator commands of the view; false for other ids.
    bool OnCommand(int id);
    // Where the commands of the view's context menus go (the host routes
    // them like the main menu's); unset: OnCommand.
    // `available` says which of them can run now; the others show greyed.
    void setCommandRouter(std::function<void(int id)> router, std::function<bool(int id)> available)
    {
        router_ = std::move(router);
        available_ = std::move(available);
    }
    // Moves the first visible row by `delta` rows (negative: up) within the
    // vertical range, as the vertical scroll bar does; the name pane follows.
    void scrollRows(int delta);
    // The commands OnCommand carries out.
    static bool handlesCommand(int id);
    // Menu state of a command the view carries out (row display options):
    // enabled, and checked.
    bool commandEnabled(int id) const;
    bool commandChecked(int id) const;
    // The mark last hit by a click (the mark menu's commands act on it); -1
    // before any.
    int hitMark() const { return hitMark_; }
    // While a mark is dragged, the lines shown beside it: its time from the
    // trigger and, to the nearest other mark, Δt and 1/Δt; empty otherwise.
    std::vector<std::u16string> markReadout() const;
    // The context menu open now, if any (built at every opening).
    QMenu* contextMenu() const { return contextMenu_; }
    // Asks for a colour (Display Color, Background Color); nothing when the
    // user cancels. Replaceable, so tests can answer it.
    using ColorAsker = std::function<std::optional<std::uint32_t>(std::uint32_t current)>;
    void setColorAsker(ColorAsker asker) { askColor_ = std::move(asker); }
    // The frame into any surface (printing, bitmap export).
    nx::view::FrameResult renderFrame(nx::Surface& surface, const nx::view::Rect& r);

signals:
    // Timer 1, every 500 ms: the measurement values are to be refreshed.
    void measurementTick();
    // Emit after "New Mark", "Delete Mark" or "Mark Property" (a name may
    // have changed): the host rebuilds its "Scroll to Mark" list.
    void marksChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int, int) override {}

private:
    class Sink;

    void queueSetCentre(std::uint32_t position);
    void queueZoom(std::uint16_t opcode);
    void zoomIn();
    void zoomOut();
    void zoomAll();
    void scrollToMark(int index);
    void placeMark(int index);
    void rowOption(int id);
    void route(int id);
    void openMenu(const std::vector<nx::view::MenuEntry>& entries, const QPoint& global);
    nx::view::Horizontal horizontal() const;
    int markUnder(int x);
    void onHorizontalAction(int action);
    void onVerticalAction(int action);
    void showFirstRow(int row);
    void updateScrollBars(const nx::view::FrameResult& frame);
    std::uint32_t sampleCount() const;
    void postToShell(int message, std::intptr_t wParam, std::intptr_t lParam);
    void paintMarkReadout(QPainter& painter);

    CNXDoc* document_ = nullptr;
    std::unique_ptr<Sink> sink_;
    nx::view::ReducingPreparer preparer_;
    CMeasure measure_;
    nx::view::ViewOptions options_;
    nx::view::ViewAreas areas_;
    nx::view::DecodedRowPainter* decoded_ = nullptr;
    std::shared_ptr<const nx::view::DifferenceMarks> differences_;
    bool threadsStarted_ = false;
    int timerId_ = 0;
    QImage offscreen_; // kept between paints: a new one per paint costs page faults

    QPoint pressPoint_;
    QPoint menuPoint_;
    bool panning_ = false;
    bool draggingMark_ = false;
    std::uint32_t valueAtPress_ = 0;
    int hitMark_ = -1;
    std::function<void(int)> router_;
    std::function<bool(int)> available_;
    ColorAsker askColor_;
    QMenu* contextMenu_ = nullptr;
};
