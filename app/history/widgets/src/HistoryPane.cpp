/*
 * Shows captured history entries in a five-column table and lets the user pick one or follow the
 * newest. setEntries receives the whole list and writes it in reverse, so the last entry given is
 * row 0; it rebuilds rows only when serials or match results change, and keeps serials_ in row
 * order so clicks, key steps and markShown map rows to serials. shown_ holds the serial marked in
 * the table: while the follow box is checked it tracks row 0, and choosing an entry by click or
 * key unchecks it. retranslate relabels from the language table and rewrites the rows with the new
 * match words.
 */
#include "nx/history/HistoryPane.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/language/LanguageTable.h>
#include <nx/language/TranslateDialog.h>

#include <QCheckBox>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace nx::history {

namespace {
// Texts of the pane in the language files.
enum : int {
    // String ids of the pane's texts in the language table; each following name takes the next
    // number.
    kTimeText = 10340,
    kDepthText,
    kRateText,
    kTriggerText,
    kStopWhenText,
    kMatchedText,
    kNotMatchedText,
    kFollowText,
};
} // namespace

HistoryPane::HistoryPane(QWidget* parent) : QWidget(parent)
{
    // Five columns, one for each of the five texts rowTexts returns; the headers stay English
    // until retranslate runs.
    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName(QStringLiteral("historyTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Depth"), QStringLiteral("Rate"),
                                       QStringLiteral("Trigger"), QStringLiteral("Stop when")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // The filter catches Page Up/Down on the table before the table handles them (see
    // eventFilter).
    table_->installEventFilter(this);

    follow_ = new QCheckBox(QStringLiteral("Follow newest"), this);
    follow_->setObjectName(QStringLiteral("followNewest"));
    // Following is on from the start, so the first list marks its row 0.
    follow_->setChecked(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(follow_);
    layout->addWidget(table_);

    // Turning following on jumps to row 0; turning it off moves nothing. Either way the new state
    // is announced.
    connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !serials_.empty())
            setShown(serials_.front());
        emit followNewestChanged(on);
    });
    // The guard covers a click on a row that serials_ does not hold.
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row >= 0 && static_cast<std::size_t>(row) < serials_.size())
            choose(serials_[static_cast<std::size_t>(row)]);
    });
}

void HistoryPane::retranslate()
{
    table_->setHorizontalHeaderLabels({text(kTimeText, "Time"), text(kDepthText, "Depth"), text(kRateText, "Rate"),
                                       text(kTriggerText, "Trigger"), text(kStopWhenText, "Stop when")});
    follow_->setText(text(kFollowText, "Follow newest"));
    yes_ = text(kMatchedText, "matched");
    no_ = text(kNotMatchedText, "no");
    // listed_ is emptied so setEntries sees a changed list and writes every row with the new
    // yes/no words, even when the entries themselves are unchanged.
    const std::vector<EntryInfo> entries = std::move(listed_);
    listed_.clear(); // the rows are written again
    setEntries(entries);
}

QString HistoryPane::text(int id, const char* english) const
{
    // An empty text in the table counts as missing, so the English text is used; the lookup is by
    // exact decimal key.
    const std::optional<QString> t = nx::language::languageTableFor(this).find(id);
    return t && !t->isEmpty() ? *t : QString::fromUtf8(english);
}

QStringList HistoryPane::rowTexts(const EntryInfo& e, const QString& yes, const QString& no)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(e.time.time_since_epoch()).count());
    // A rate index outside rateList shows "?".
    const QString rate = e.rateIndex >= 0 && e.rateIndex < kRateCount
                             ? QString::fromUtf8(rateList[static_cast<std::size_t>(e.rateIndex)].label)
                             : QStringLiteral("?");
    // No match result gives an empty cell; true gives the matched word, false the not-matched
    // word.
    const QString matched = !e.matched ? QString() : *e.matched ? yes : no;
    return {time.toString(QStringLiteral("HH:mm:ss.zzz")), QString::number(e.sampleCount), rate,
            QString::number(e.triggerSample), matched};
}

void HistoryPane::setEntries(const std::vector<EntryInfo>& entries)
{
    // Refreshed at every tick: rebuilt only when the list changed.
    const bool same = entries.size() == listed_.size() &&
                      std::equal(entries.begin(), entries.end(), listed_.begin(), [](const auto& a, const auto& b) {
                          return a.serial == b.serial && a.matched == b.matched;
                      });
    // An empty list always goes through the rebuild, which sets zero rows and clears the
    // selection.
    if (same && !entries.empty()) {
        if (followNewest())
            shown_ = entries.back().serial;
        markShown();
        return;
    }
    listed_ = entries;
    serials_.clear();
    table_->setRowCount(static_cast<int>(entries.size()));
    int row = 0;
    // Walks backwards so the last entry given lands in row 0, e.g. entries with serials 5, 6, 7
    // give serials_ 7, 6, 5.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++row) {
        serials_.push_back(it->serial);
        const QStringList texts =
            rowTexts(*it, yes_, no_);
        for (int column = 0; column < texts.size(); ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            // Depth, rate and trigger are right-aligned; time and stop-when stay left.
            if (column > 0 && column < 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, item);
        }
    }
    if (followNewest() && !serials_.empty())
        shown_ = serials_.front();
    markShown();
}

void HistoryPane::setShown(std::uint64_t serial)
{
    shown_ = serial;
    markShown();
}

bool HistoryPane::followNewest() const { return follow_->isChecked(); }

void HistoryPane::setFollowNewest(bool follow) { follow_->setChecked(follow); }

void HistoryPane::markShown()
{
    // When shown_ is not among the rows, for instance after it left the list, the table shows no
    // selection.
    const auto it = std::find(serials_.begin(), serials_.end(), shown_);
    if (it == serials_.end()) {
        table_->clearSelection();
        return;
    }
    const int row = static_cast<int>(it - serials_.begin());
    table_->selectRow(row);
    table_->scrollToItem(table_->item(row, 0));
}

void HistoryPane::choose(std::uint64_t serial)
{
    if (followNewest()) {
        // toggled is blocked so its handler does not run; the change is announced once, here.
        const QSignalBlocker quiet(follow_);
        follow_->setChecked(false);
        emit followNewestChanged(false);
    }
    setShown(serial);
    emit entryChosen(serial);
}

// towardsNewer > 0 moves one row up towards row 0; otherwise one row down, stopping at the last
// row. With no shown row, row 0 is chosen.
void HistoryPane::step(int towardsNewer)
{
    if (serials_.empty())
        return;
    auto it = std::find(serials_.begin(), serials_.end(), shown_);
    if (it == serials_.end()) {
        choose(serials_.front());
        return;
    }
    if (towardsNewer > 0) {
        if (it == serials_.begin()) {
            // Checking the box emits toggled, whose handler shows row 0 and announces following.
            setFollowNewest(true); // past the newest: live again
            return;
        }
        choose(*(it - 1));
    } else if (it + 1 != serials_.end()) {
        choose(*(it + 1));
    }
}

bool HistoryPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Page Down steps to the newer entry, Page Up to the older; the key is consumed so the
        // table does not also scroll a page.
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            step(key == Qt::Key_PageDown ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace nx::history
