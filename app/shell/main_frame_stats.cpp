// The Statistics pane: the timing statistics of the active document's
// channel between its first two marks (the whole capture with fewer marks),
// counted again at each measurement tick while the pane is shown. The pane
// takes the channel of a newly selected one-channel row; between selections
// it keeps the channel chosen in its own list.
#include "document_window.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/stats/CStatsPane.h>
#include <nx/view/CNXView.h>

#include <QDockWidget>

#include <bit>

using nx::shell::DocumentWindow;
using nx::stats::CStatsPane;

namespace {
// The dock's property holding the channel of the row selected at the last
// refresh (-1: none), so that only a new selection moves the pane.
const char* const kSelectedChannel = "selectedChannel";
} // namespace

void CMainFrame::buildStatsPane()
{
    stats_ = new QDockWidget(QStringLiteral("Statistics"), this);
    stats_->setObjectName(QStringLiteral("paneStatistics"));
    stats_->setWidget(new CStatsPane(stats_));
    stats_->setProperty(kSelectedChannel, -1);
    addDockWidget(Qt::BottomDockWidgetArea, stats_);
    splitDockWidget(output_, stats_, Qt::Horizontal);
    stats_->hide(); // View > Statistics shows it
    connect(stats_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        refreshChecks();
        if (visible)
            showActiveStats();
    });
}

void CMainFrame::followStats(DocumentWindow* doc)
{
    connect(doc->view(), &CNXView::measurementTick, doc, [this, doc] {
        if (stats_->isVisible() && activeDocument() == doc)
            showActiveStats();
    });
}

void CMainFrame::showActiveStats()
{
    if (stats_ == nullptr || !stats_->isVisible())
        return;
    auto* pane = static_cast<CStatsPane*>(stats_->widget());
    DocumentWindow* doc = activeDocument();
    CNXDoc* document = doc != nullptr ? doc->view()->document() : nullptr;
    if (document == nullptr) {
        pane->clear();
        return;
    }
    CaptureRecord shown;
    int selected = -1;
    {
        const auto data = document->lockDisplayData();
        shown = data.shownCapture(); // shares the array, copies nothing
        const auto& records = data.displayedBuses().records();
        const int row = document->selectedRecord;
        if (row >= 0 && static_cast<std::size_t>(row) < records.size()) {
            const BusRecord& r = records[static_cast<std::size_t>(row)];
            if (r.memberCount == 1 && r.channelMask != 0)
                selected = std::countr_zero(r.channelMask);
        }
    }
    const bool newSelection = selected != stats_->property(kSelectedChannel).toInt();
    stats_->setProperty(kSelectedChannel, selected);
    std::optional<CStatsPane::Range> range;
    const auto& marks = doc->view()->measure().marks();
    if (marks.size() >= 2)
        range = CStatsPane::Range{static_cast<std::uint32_t>(shownMarkPosition(marks[0].position, shown.sampleCount)),
                                  static_cast<std::uint32_t>(shownMarkPosition(marks[1].position, shown.sampleCount))};
    pane->follow(shown, newSelection ? selected : -1, range);
}
