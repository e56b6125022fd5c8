// The Capture History pane: it lists the active document's captures kept in
// memory, refreshed at each measurement tick while it is shown; choosing an
// entry shows that capture in the view (marks, measurements, decoders, Find
// and statistics then work on it) while capturing goes on; "Follow newest"
// shows each new capture again.
#include "document_window.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/history/CaptureHistory.h>
#include <nx/history/HistoryPane.h>
#include <nx/view/CNXView.h>

#include <QDockWidget>
#include <QSignalBlocker>

using nx::history::HistoryPane;
using nx::shell::DocumentWindow;

void CMainFrame::buildHistoryPane()
{
    history_ = new QDockWidget(QStringLiteral("Capture History"), this);
    history_->setObjectName(QStringLiteral("paneHistory"));
    auto* pane = new HistoryPane(history_);
    history_->setWidget(pane);
    addDockWidget(Qt::RightDockWidgetArea, history_);
    history_->hide(); // Analyzer > Capture History shows it
    connect(pane, &HistoryPane::entryChosen, this, [this](quint64 serial) {
        DocumentWindow* doc = activeDocument();
        if (doc == nullptr)
            return;
        doc->document().setFollowNewest(false);
        if (auto capture = doc->history().capture(serial))
            doc->document().offerCapture(std::move(*capture));
    });
    connect(pane, &HistoryPane::followNewestChanged, this, [this](bool follow) {
        DocumentWindow* doc = activeDocument();
        if (doc == nullptr)
            return;
        doc->document().setFollowNewest(follow);
        if (!follow)
            return;
        // Back to live: the newest capture at once, then each new one.
        if (auto capture = doc->history().capture(doc->history().newestSerial()))
            doc->document().offerCapture(std::move(*capture));
    });
    connect(history_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        refreshChecks();
        if (visible)
            showActiveHistory();
    });
}

void CMainFrame::followHistory(DocumentWindow* doc)
{
    connect(doc->view(), &CNXView::measurementTick, doc, [this, doc] {
        if (history_->isVisible() && activeDocument() == doc)
            showActiveHistory();
    });
}

void CMainFrame::showActiveHistory()
{
    auto* pane = static_cast<HistoryPane*>(history_->widget());
    DocumentWindow* doc = activeDocument();
    const QSignalBlocker quiet(pane); // showing the state is no request
    if (doc == nullptr) {
        pane->setEntries({});
        return;
    }
    pane->setFollowNewest(doc->document().followNewest());
    pane->setEntries(doc->history().entries());
}
