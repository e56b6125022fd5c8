/*
 * Builds the decoded-packet pane and keeps its table, status line and buttons in step with the
 * latest decode result. showResult stores the table and its capture details, then refresh stops
 * any running search and either shows every row at once or starts a worker thread that runs a
 * filter expression or a plain find. The worker posts its rows back to the pane's thread, where
 * present puts them in the model while keeping the scroll position, the selection and the current
 * frame. searchGeneration_ ties each posted result to the search that made it, and stopSearch_
 * lets a newer search, or the destructor, end a running one before its thread is joined.
 * updateStatus derives all status text and button states from decoding_, searching_, hasCapture_
 * and the model.
 */
#include "nx/decoders/CPacketPane.h"

#include "nx/decoders/PacketModel.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/filter/Matcher.h>
#include <nx/protocols/decode_watch.h>

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

namespace nx::decoders {

namespace {
// The format list: the decoders' own formats first, then one for all.
constexpr int kFormats[] = {kLineFormat, nx::decode::kHex, nx::decode::kDecimal, nx::decode::kAscii,
                            nx::decode::kBinary};
// Must keep the order and count of kFormats: chosenFormat uses the combo-box index directly as an
// index into kFormats.
constexpr const char* kFormatNames[] = {"Decoder's format", "Hex", "Decimal", "ASCII", "Binary"};
// One starting width per column in pixels; the user may drag them, and the last section stretches
// to fill the view.
constexpr int kColumnWidths[kPacketColumns] = {90, 80, 60, 110, 110, 90, 120};
} // namespace

CPacketPane::CPacketPane(QWidget* parent)
    : QWidget(parent),
      model_(new PacketModel(this)),
      search_(new QLineEdit(this)),
      format_(new QComboBox(this)),
      export_(new QPushButton(QStringLiteral("Export CSV..."), this)),
      status_(new QLabel(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      view_(new QTableView(this)),
      searchTimer_(new QTimer(this)),
      progressTimer_(new QTimer(this))
{
    search_->setObjectName(QStringLiteral("packetSearch"));
    search_->setPlaceholderText(QStringLiteral("Search, or filter: kind == data && value in 0x30..0x39"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(140);
    format_->setObjectName(QStringLiteral("packetFormat"));
    for (const char* name : kFormatNames)
        format_->addItem(QString::fromLatin1(name));
    export_->setObjectName(QStringLiteral("packetExport"));
    status_->setObjectName(QStringLiteral("packetStatus"));

    view_->setObjectName(QStringLiteral("packetTable"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    // Fixed row heights and column widths: the view never measures rows.
    QHeaderView* rows = view_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // One text line plus 4 pixels of padding per row.
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    rows->hide();
    QHeaderView* columns = view_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < kPacketColumns; ++c)
        columns->resizeSection(c, kColumnWidths[c]);
    columns->setStretchLastSection(true);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(search_, 2);
    bar->addWidget(format_);
    bar->addWidget(export_);
    bar->addWidget(status_, 3);
    bar->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(view_, 1);

    // The search runs when typing pauses: each run looks at every frame.
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(200);
    // Each keystroke restarts the single-shot timer, so typing "abc" with under 200 ms between
    // keys runs refresh once, 200 ms after the "c".
    connect(search_, &QLineEdit::textChanged, searchTimer_, qOverload<>(&QTimer::start));
    connect(searchTimer_, &QTimer::timeout, this, &CPacketPane::refresh);
    // Enter stops the pending timer so the same text is not searched twice.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        searchTimer_->stop();
        refresh();
    });
    // The format is part of the search (find and the filter match against the formatted values),
    // so changing it searches again.
    connect(format_, &QComboBox::currentIndexChanged, this, &CPacketPane::refresh);
    connect(export_, &QPushButton::clicked, this, &CPacketPane::exportCsv);
    // A long decode cannot be hurried; the user may stop it instead.
    cancel_->setObjectName(QStringLiteral("packetCancel"));
    cancel_->hide();
    // Cancel stays disabled until showDecoding enables it again.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        nx::protocols::stopLongDecodes();
        cancel_->setEnabled(false); // until the decoder stops and the next decode begins
    });
    progressTimer_->setInterval(200);
    connect(progressTimer_, &QTimer::timeout, this, &CPacketPane::updateStatus);
    // Ctrl+C copies the selected rows as tab-separated lines, ready to paste
    // into a spreadsheet (the table itself would copy one cell).
    view_->installEventFilter(this);
    // Ignored while resetting_ is set, so that rebuilding the model and restoring the current row
    // in present do not move the view to a frame.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!resetting_ && current.isValid())
                    emit frameChosen(model_->sampleAt(current.row()));
            });
    // Clicking the row that is already current changes no current row, so clicks are reported here
    // as well.
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit frameChosen(model_->sampleAt(index.row()));
    });
    // With no table and no capture yet this shows "No capture", hides Cancel and disables export.
    updateStatus();
}

CPacketPane::~CPacketPane()
{
    // The worker captures this, so it must be stopped and joined before any member is destroyed.
    stopSearching();
}

void CPacketPane::showResult(const PacketResult& result)
{
    table_ = result.table;
    samples_ = result.samples;
    sampleCount_ = result.sampleCount;
    rateIndex_ = result.rateIndex;
    triggerSample_ = result.triggerSample;
    problems_ = result.problems;
    decoding_ = false;
    // clear passes an empty result, which leaves the table null and makes the status "No capture".
    hasCapture_ = result.table != nullptr;
    refresh();
}

int CPacketPane::chosenFormat() const
{
    const int i = format_->currentIndex();
    // The index is -1 when nothing is chosen; that falls back to the decoder's format.
    return kFormats[i < 0 ? 0 : i];
}

void CPacketPane::stopSearching()
{
    // Set before joining so that find and filterRows, which poll the flag, return early; join
    // blocks this thread until they do.
    stopSearch_ = true;
    if (searcher_.joinable())
        searcher_.join();
    searching_ = false;
}

void CPacketPane::refresh()
{
    // Required before searcher_ is assigned below: assigning to a joinable std::thread calls
    // std::terminate.
    stopSearching();
    const QString text = search_->text();
    const int format = chosenFormat();
    // No table or no text needs no worker: empty rows with an empty search show every row.
    if (!table_ || text.isEmpty()) {
        present(table_, text, format, {});
        return;
    }
    const unsigned generation = ++searchGeneration_;
    searching_ = true;
    stopSearch_ = false;
    updateStatus();
    // The worker gets its own copies of the table pointer and capture details, so showResult may
    // replace the members meanwhile without the worker seeing it.
    searcher_ = std::thread([this, table = table_, samples = samples_, count = sampleCount_, rateIndex = rateIndex_,
                             trigger = triggerSample_, text, format, generation] {
        std::vector<std::uint32_t> rows;
        QString error;
        const std::string typed = text.toStdString();
        if (nx::filter::looksLikeExpression(typed)) {
            // The capture is held while its pulses are looked at.
            const std::shared_ptr<const std::uint32_t[]> words = samples.lock();
            // An external clock gives a sample period of 0.0 to the filter.
            const auto rate = static_cast<unsigned>(rateIndex);
            // If the capture is already gone, lock yields null and the span is empty, with count
            // 0.
            const nx::filter::Subject subject{
                table.get(), std::span<const std::uint32_t>(words.get(), words ? count : 0),
                isExternalClock(rate) ? 0.0 : samplePeriod(rate), trigger, format};
            nx::filter::Error e;
            if (auto found = nx::filter::filterRows(typed, subject, e, &stopSearch_))
                rows = std::move(*found);
            else
                error = QString::fromStdString(e.describe());
        } else {
            rows = table->find(typed, format, &stopSearch_);
        }
        // A stopped search posts nothing; the refresh or destructor that stopped it takes over.
        if (stopSearch_)
            return;
        // Back on the pane's thread; a newer search or table drops this one.
        QMetaObject::invokeMethod(
            this,
            [this, table, text, format, generation, rows = std::move(rows), error]() mutable {
                // Example: search 3 posts its rows, then more typing starts search 4 before they
                // arrive; 3 != 4, so the old rows are dropped and searching_ stays set until
                // search 4 presents.
                if (generation != searchGeneration_)
                    return;
                // A faulty expression chooses nothing: every row stays, and the status says why.
                if (error.isEmpty())
                    present(table, text, format, std::move(rows));
                else
                    present(table, QString(), format, {}, error);
            },
            Qt::QueuedConnection);
    });
}

void CPacketPane::present(std::shared_ptr<const PacketTable> table, const QString& search, int format,
                          std::vector<std::uint32_t> rows, const QString& filterError)
{
    filterError_ = filterError;
    // Keep the place in the list: the same top row number, and the selected
    // frames (same decoder, line and first sample) that the new rows still
    // hold, the current one too.
    const int top = view_->verticalScrollBar()->value();
    const QModelIndex current = view_->currentIndex();
    std::optional<PacketModel::FrameKey> currentKey;
    // keyAt is only asked about rows the model still has.
    if (current.isValid() && current.row() < model_->rowCount())
        currentKey = model_->keyAt(current.row());
    std::vector<PacketModel::FrameKey> selected;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        selected.push_back(model_->keyAt(index.row()));
    // Suppresses frameChosen until the model, current row and selection are restored.
    resetting_ = true;
    model_->show(std::move(table), search, format, std::move(rows));
    std::vector<int> kept;
    for (const PacketModel::FrameKey& key : selected) {
        if (const int row = model_->rowOf(key); row >= 0)
            kept.push_back(row);
    }
    // Sorted rows are merged into runs of neighbours: rows {2, 3, 4, 9} become two ranges, 2 to 4
    // and 9 to 9, each spanning every column; the <= also folds duplicates into a run.
    std::sort(kept.begin(), kept.end());
    QItemSelection selection;
    for (std::size_t i = 0; i < kept.size();) {
        std::size_t j = i;
        while (j + 1 < kept.size() && kept[j + 1] <= kept[j] + 1)
            ++j;
        selection.select(model_->index(kept[i], 0), model_->index(kept[j], kPacketColumns - 1));
        i = j + 1;
    }
    QItemSelectionModel* selectionModel = view_->selectionModel();
    // NoUpdate moves the current index without touching the selection set next.
    if (const int row = currentKey ? model_->rowOf(*currentKey) : -1; row >= 0)
        selectionModel->setCurrentIndex(model_->index(row, current.column()), QItemSelectionModel::NoUpdate);
    // When none of the selected frames survive, the selection stays as the model reset left it.
    if (!selection.isEmpty())
        selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    // Restores the same scroll position, not the same frame; a shorter list is clamped to the
    // scroll bar's range.
    view_->verticalScrollBar()->setValue(top);
    resetting_ = false;
    // Every search ends here, with its rows or with a filter error, so this is where searching_ is
    // cleared.
    searching_ = false;
    updateStatus();
}

bool CPacketPane::eventFilter(QObject* watched, QEvent* event)
{
    // Only the Copy key sequence on the table is taken; returning true stops the view's own
    // one-cell copy.
    if (watched == view_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CPacketPane::copySelection()
{
    QModelIndexList rows = view_->selectionModel()->selectedRows();
    // selectedRows follows the order of selecting, so rows are sorted to paste top to bottom.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& index : rows) {
        for (int c = 0; c < kPacketColumns; ++c) {
            if (c != 0)
                text += QLatin1Char('\t');
            // The display text, so the copied values use the chosen format.
            text += model_->index(index.row(), c).data().toString();
        }
        text += QLatin1Char('\n');
    }
    // With nothing selected the clipboard is left as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void CPacketPane::showDecoding()
{
    decoding_ = true;
    cancel_->setEnabled(true);
    // Every 200 ms updateStatus reads the progress again; it stops this timer once showResult
    // clears decoding_.
    progressTimer_->start();
    updateStatus();
}

void CPacketPane::clear()
{
    showResult({});
}

QString CPacketPane::statusText() const
{
    return status_->text();
}

void CPacketPane::updateStatus()
{
    QString text;
    const auto& table = model_->table();
    bool longDecode = false;
    // The first state that holds sets the text: decoding, then searching, then no capture, then no
    // decoder, then the counts.
    if (decoding_) {
        const nx::protocols::LongDecodeState state = nx::protocols::longDecodeState();
        longDecode = state.running > 0;
        // permille / 10 gives whole percent: 537 shows "53 %".
        text = longDecode ? QStringLiteral("Decoding %1... %2 %")
                                .arg(QString::fromStdString(state.name))
                                .arg(state.permille / 10)
                          : QStringLiteral("Decoding...");
    } else if (searching_) {
        text = QStringLiteral("Searching...");
    } else if (!hasCapture_ || !table) {
        text = QStringLiteral("No capture");
    } else if (table->lines().empty() && problems_.empty()) {
        text = QStringLiteral("No decoder is switched on (Analyzer > Plug-in Manager...)");
    } else if (model_->search().isEmpty()) {
        text = QStringLiteral("%1 frames").arg(model_->frameCount());
    } else {
        text = QStringLiteral("%1 of %2 frames").arg(model_->rowCount()).arg(model_->frameCount());
    }
    // A filter error belongs to the last finished search, so it is not shown while another decode
    // or search runs.
    if (!filterError_.isEmpty() && !decoding_ && !searching_)
        text += QStringLiteral("; filter: ") + filterError_;
    for (const std::string& p : problems_)
        text += QStringLiteral("; ") + QString::fromStdString(p);
    status_->setText(text);
    status_->setToolTip(text);
    cancel_->setVisible(longDecode);
    if (!decoding_)
        progressTimer_->stop();
    // Counts frames in the whole table, not shown rows, so a search matching nothing still allows
    // export.
    export_->setEnabled(hasCapture_ && model_->frameCount() > 0);
}

void CPacketPane::exportCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Decoded Packets"), QString(),
                                                      QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    // ".csv" is appended unless the name already ends with it in any case: "out" becomes
    // "out.csv", "OUT.CSV" stays.
    exportCsvTo(path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".csv"));
}

bool CPacketPane::exportCsvTo(const QString& path)
{
    const std::string file = path.toStdString();
    // Binary keeps the line endings writeCsv writes; trunc replaces an existing file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    bool ok = out && model_->writeCsv(out);
    if (ok) {
        out.close();
        // Closing flushes the buffered text, so a write that fails only then is caught here.
        ok = !out.fail();
    }
    if (!ok) {
        // errno is read before remove and the message box can change it.
        const int error = errno;
        std::remove(file.c_str()); // no half-written table left behind
        QMessageBox::warning(this, QStringLiteral("Export Decoded Packets"),
                             QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    return ok;
}

} // namespace nx::decoders
