/*
 * Hosts the measurement list in a single bottom tab and ties it to one registered CMeasure, which
 * stays in use only while its owner object lives. The view's timer and the pane's own command
 * handler both go through refresh, which recomputes the measure and then rewrites the list only
 * when a line's text differs. Menu commands arrive as posted PaneMessage events carrying the
 * selected index.
 */
#include "nx/measure/COutputWnd.h"

#include "nx/measure/CMeasure.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

class PaneMessage : public QEvent {
public:
    // The message number itself is the Qt event type, so event() tells the three commands apart by
    // type alone.
    PaneMessage(int message, std::intptr_t index) : QEvent(static_cast<QEvent::Type>(message)), index(index) {}
    const std::intptr_t index;
};

} // namespace

COutputWnd::COutputWnd(QWidget* parent) : QWidget(parent), tabs_(new QTabWidget(this)), list_(new COutputList(this))
{
    tabs_->addTab(list_, QStringLiteral("measurement"));
    tabs_->setTabPosition(QTabWidget::South);
    tabs_->setDocumentMode(true);
    // The pane starts 100 pixels high but may be made smaller than that.
    list_->setMinimumHeight(16);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
}

void COutputWnd::registerMeasure(CMeasure* measure, QObject* owner)
{
    measure_ = measure;
    owner_ = owner;
    if (CMeasure* m = this->measure())
        showLines(m->lines());
    else
        showLines({});
}

void COutputWnd::refresh(CMeasure& m)
{
    m.RefreshMeasurements();
    if (&m == measure())
        showLines(m.lines());
}

void COutputWnd::showLines(const std::vector<std::u16string>& lines)
{
    // Only a list of the same length is compared line by line; a different count goes straight to
    // the rebuild.
    const int n = static_cast<int>(lines.size());
    if (list_->count() == n) {
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = list_->item(i)->text() == QString::fromStdU16String(lines[static_cast<std::size_t>(i)]);
        if (same)
            return;
    }
    const int selected = list_->selectedIndex();
    const int top = list_->topIndex();
    list_->setUpdatesEnabled(false);
    list_->clear();
    for (const std::u16string& line : lines)
        list_->addItem(QString::fromStdU16String(line));
    if (n > 0) {
        // Old positions are clamped to the new length: a selection on row 5 with 3 new lines lands
        // on row 2.
        if (selected >= 0)
            list_->setCurrentRow(std::min(selected, n - 1));
        if (top >= 0)
            list_->scrollToItem(list_->item(std::min(top, n - 1)), QAbstractItemView::PositionAtTop);
    }
    list_->setUpdatesEnabled(true);
}

void COutputWnd::post(QWidget* pane, int message, std::intptr_t index)
{
    QCoreApplication::postEvent(pane, new PaneMessage(message, index));
}

bool COutputWnd::event(QEvent* e)
{
    const int type = static_cast<int>(e->type());
    if (type != NewMeasurement && type != DeleteMeasurement && type != MeasurementProperty)
        return QWidget::event(e);
    CMeasure* m = measure();
    // The three messages are consumed even with no live measure, so they never reach
    // QWidget::event.
    if (m == nullptr)
        return true;
    const std::intptr_t index = static_cast<PaneMessage*>(e)->index;
    // New ignores the index (the menu posts 0 for it); Delete and Property are dropped when the
    // index is outside the measure's current list.
    const bool inRange = index >= 0 && index < static_cast<std::intptr_t>(m->measurements().size());
    bool changed = false;
    if (type == NewMeasurement)
        changed = m->NewMeasurement();
    else if (type == DeleteMeasurement && inRange)
        changed = m->DeleteMeasurement(index);
    else if (type == MeasurementProperty && inRange)
        changed = m->EditMeasurement(index);
    if (changed && measure() == m)
        refresh(*m); // show the result now rather than at the next tick
    return true;
}
