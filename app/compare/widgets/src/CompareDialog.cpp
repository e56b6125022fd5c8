/*
 * Builds the compare dialog and turns its widgets into the values a compare needs: a source (the
 * file or a kept capture's serial), an alignment, a tolerance and a path. It shows either a result
 * table or a message. The table rows and rowSamples_ are filled and cleared together, so a clicked
 * row index finds its sample and is emitted as sampleChosen. Every visible text comes from
 * retranslate(), which each show runs again; the constructor only creates items with empty texts
 * for it to fill.
 */
#include <nx/compare/CompareDialog.h>

#include <nx/language/LanguageTable.h>
#include <nx/language/TranslateDialog.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>
#include <optional>

namespace nx::compare {

namespace {

// Texts of the dialog in the language files.
enum : int {
    // The ids count up by one from the first, so inserting or reordering an entry shifts the id of
    // every later text in the language files.
    kTitleText = 10362,
    kFileSourceText,
    kBrowseText,
    kOnTriggerText,
    kOnFirstSampleText,
    kWithOffsetText,
    kOffsetTipText,
    kSamplesText,
    kToleranceTipText,
    kCompareWithText,
    kCaptureFileText,
    kLineUpText,
    kOffsetText,
    kToleranceText,
    kChannelColumnText,
    kDifferingColumnText,
    kFirstColumnText,
    kCompareText,
    kCloseText,
    kOnlyHereText,
    kOnlyThereText,
    kNoOverlapText,
    kAgreeText,
    kDifferText,
    kCaptureFilesText,
    kAllFilesText,
};

} // namespace

CompareDialog::CompareDialog(QWidget* parent)
    : QDialog(parent), source_(new QComboBox(this)), path_(new QLineEdit(this)), browse_(new QPushButton(this)),
      align_(new QComboBox(this)), offset_(new QLineEdit(QStringLiteral("0"), this)), tolerance_(new QSpinBox(this)),
      compare_(new QPushButton(this)), close_(new QPushButton(this)), message_(new QLabel(this)),
      table_(new QTableWidget(0, 3, this))
{
    source_->setObjectName(QStringLiteral("compareSource"));
    // Index 0 is always the file source, with serial 0. setHistory keeps it and replaces only the
    // items after it.
    source_->addItem(QString(), QVariant::fromValue<qulonglong>(0));
    path_->setObjectName(QStringLiteral("comparePath"));
    browse_->setObjectName(QStringLiteral("compareBrowse"));
    align_->setObjectName(QStringLiteral("compareAlign"));
    offset_->setObjectName(QStringLiteral("compareOffset"));
    tolerance_->setObjectName(QStringLiteral("compareTolerance"));
    compare_->setObjectName(QStringLiteral("compareRun"));
    close_->setObjectName(QStringLiteral("compareClose"));
    message_->setObjectName(QStringLiteral("compareMessage"));
    table_->setObjectName(QStringLiteral("compareList"));

    // There are three items with empty text, filled by retranslate. alignment() maps index 1 to
    // Start, index 2 to Offset and any other index to Trigger.
    align_->addItems({QString(), QString(), QString()});
    // The offset box starts disabled because index 0 is current; alignmentChanged enables it only
    // for index 2.
    offset_->setEnabled(false);
    // The minimum of 0 keeps the value non-negative, so tolerance() can cast it to an unsigned
    // value.
    tolerance_->setRange(0, std::numeric_limits<int>::max());

    auto* file = new QHBoxLayout;
    file->addWidget(path_, 1);
    file->addWidget(browse_);
    for (QLabel*& label : formLabels_)
        label = new QLabel(this);
    auto* form = new QFormLayout;
    form->addRow(formLabels_[0], source_);
    form->addRow(formLabels_[1], file);
    form->addRow(formLabels_[2], align_);
    form->addRow(formLabels_[3], offset_);
    form->addRow(formLabels_[4], tolerance_);

    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    message_->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(compare_);
    buttons->addWidget(close_);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    top->addWidget(message_);
    top->addWidget(table_, 1);
    resize(520, 420);
    retranslate();

    compare_->setDefault(true);
    connect(compare_, &QPushButton::clicked, this, &CompareDialog::compareRequested);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, &CompareDialog::browse);
    connect(align_, &QComboBox::currentIndexChanged, this, &CompareDialog::alignmentChanged);
    connect(source_, &QComboBox::currentIndexChanged, this, &CompareDialog::sourceChanged);
    // Rows past rowSamples_ and negative rows are ignored, so a click emits only a sample that
    // showResult stored for that row.
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row >= 0 && static_cast<std::size_t>(row) < rowSamples_.size())
            emit sampleChosen(rowSamples_[static_cast<std::size_t>(row)]);
    });
}

void CompareDialog::retranslate()
{
    setWindowTitle(text(kTitleText, "Compare With"));
    source_->setItemText(0, text(kFileSourceText, "A capture file"));
    browse_->setText(text(kBrowseText, "Browse..."));
    align_->setItemText(0, text(kOnTriggerText, "On the trigger"));
    align_->setItemText(1, text(kOnFirstSampleText, "On the first sample"));
    align_->setItemText(2, text(kWithOffsetText, "With an offset in samples"));
    offset_->setToolTip(text(kOffsetTipText, "Sample s of the shown capture meets sample s + offset of the other."));
    tolerance_->setSuffix(QLatin1Char(' ') + text(kSamplesText, "samples"));
    tolerance_->setToolTip(text(kToleranceTipText, "An edge that moved by at most this many samples is no difference."));
    formLabels_[0]->setText(text(kCompareWithText, "Compare with:"));
    formLabels_[1]->setText(text(kCaptureFileText, "Capture file:"));
    formLabels_[2]->setText(text(kLineUpText, "Line up:"));
    formLabels_[3]->setText(text(kOffsetText, "Offset:"));
    formLabels_[4]->setText(text(kToleranceText, "Tolerance:"));
    table_->setHorizontalHeaderLabels({text(kChannelColumnText, "Channel / frame"),
                                       text(kDifferingColumnText, "Differing samples"),
                                       text(kFirstColumnText, "First difference")});
    fitColumns();
    compare_->setText(text(kCompareText, "Compare"));
    close_->setText(text(kCloseText, "Close"));
}

void CompareDialog::showEvent(QShowEvent* event)
{
    retranslate(); // the language may have changed since the dialog was last open
    QDialog::showEvent(event);
}

QString CompareDialog::text(int id, const char* english) const
{
    // A missing or empty entry in the language table falls back to the English text given by the
    // caller.
    const std::optional<QString> t = nx::language::languageTableFor(this).find(id);
    return t && !t->isEmpty() ? *t : QString::fromUtf8(english);
}

QString CompareDialog::path() const { return path_->text().trimmed(); }

void CompareDialog::setPath(const QString& path) { path_->setText(path); }

void CompareDialog::setHistory(const std::vector<std::pair<std::uint64_t, QString>>& entries)
{
    // The chosen serial is read before the items are removed, since removal changes the current
    // item.
    const std::uint64_t chosen = historySerial();
    {
        // currentIndexChanged is blocked while the list is rebuilt, so sourceChanged runs once,
        // after the blocker ends, on the final selection.
        const QSignalBlocker quiet(source_);
        while (source_->count() > 1)
            source_->removeItem(1);
        for (const auto& [serial, text] : entries)
            source_->addItem(text, QVariant::fromValue<qulonglong>(serial));
        // The condition again > 0 excludes the file item. For example, if serial 7 was chosen and
        // the new entries no longer include 7, findData returns -1 and the file is chosen.
        const int again = chosen != 0 ? source_->findData(QVariant::fromValue<qulonglong>(chosen)) : -1;
        source_->setCurrentIndex(again > 0 ? again : 0);
    }
    sourceChanged();
}

std::uint64_t CompareDialog::historySerial() const { return source_->currentData().toULongLong(); }

Alignment CompareDialog::alignment(bool* ok) const
{
    Alignment a;
    if (ok != nullptr)
        *ok = true;
    switch (align_->currentIndex()) {
    case 1:
        a.mode = Align::Start;
        break;
    case 2: {
        a.mode = Align::Offset;
        bool valid = false;
        // Surrounding spaces are trimmed, so " -5 " gives -5. Text that is not a whole number,
        // such as "1.5", sets offset 0 and ok false, but the mode stays Offset.
        a.offset = offset_->text().trimmed().toLongLong(&valid);
        if (!valid) {
            a.offset = 0;
            if (ok != nullptr)
                *ok = false;
        }
        break;
    }
    default:
        a.mode = Align::Trigger;
    }
    return a;
}

std::uint64_t CompareDialog::tolerance() const { return static_cast<std::uint64_t>(tolerance_->value()); }

QString CompareDialog::channelLabel(int channel)
{
    // Even channels are A and odd channels are B, numbered by channel >> 1. For example, 4 gives
    // A2 and 5 gives B2.
    return QStringLiteral("%1%2").arg((channel & 1) != 0 ? QLatin1Char('B') : QLatin1Char('A')).arg(channel >> 1);
}

void CompareDialog::showResult(const Result& result, const std::vector<FrameRow>& frames)
{
    // Emptying the rows and rowSamples_ together keeps row i paired with rowSamples_[i] for cell
    // clicks.
    table_->setRowCount(0);
    rowSamples_.clear();
    auto addRow = [this](const QString& a, const QString& b, const QString& c, std::uint64_t sample) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setItem(row, 0, new QTableWidgetItem(a));
        table_->setItem(row, 1, new QTableWidgetItem(b));
        table_->setItem(row, 2, new QTableWidgetItem(c));
        rowSamples_.push_back(sample);
    };
    // Channel rows come first and use their first difference as the sample to centre on. Frame
    // rows follow with their start sample and an empty differing-samples column.
    for (const ChannelDifference& d : result.channels)
        addRow(channelLabel(d.channel), QString::number(d.differing), QString::number(d.firstDifference),
               d.firstDifference);
    for (const FrameRow& f : frames)
        addRow(f.inShown ? text(kOnlyHereText, "Only here: %1").arg(f.text) : text(kOnlyThereText, "Only there: %1").arg(f.text),
               QString(), QString::number(f.sample), f.sample);
    fitColumns();
    QString said;
    // An empty compared range (first >= end) is reported before anything else. Otherwise end is at
    // least 1, so end - 1 is the last compared sample; for first 0 and end 1000 the text reads
    // "samples 0 to 999".
    if (result.first >= result.end)
        said = text(kNoOverlapText, "No sample of the shown capture meets one of the other at that alignment.");
    else if (result.agree() && frames.empty())
        said = text(kAgreeText, "The captures agree on samples %1 to %2.").arg(result.first).arg(result.end - 1);
    else
        said = text(kDifferText, "Compared samples %1 to %2: %3 channel(s) differ, %4 decoded frame(s) in only one.")
                   .arg(result.first)
                   .arg(result.end - 1)
                   .arg(result.channels.size())
                   .arg(frames.size());
    message_->setText(said);
}

// The first two columns as wide as their caption and what they hold; the
// last takes the rest.
void CompareDialog::fitColumns()
{
    table_->resizeColumnToContents(0);
    table_->resizeColumnToContents(1);
}

void CompareDialog::showMessage(const QString& text)
{
    // The rows are cleared as well, so rows from an earlier result can no longer be clicked while
    // only a message is shown.
    table_->setRowCount(0);
    rowSamples_.clear();
    message_->setText(text);
}

QString CompareDialog::message() const { return message_->text(); }

void CompareDialog::browse()
{
    // The dialog opens at the current path. The first filter lists capture extensions in both
    // letter cases, and the second matches everything.
    const QString chosen = QFileDialog::getOpenFileName(
        this, text(kTitleText, "Compare With"), path(),
        text(kCaptureFilesText, "Capture Files") +
            QStringLiteral("(*.nxc *.NXC *.vcd *.VCD *.csv *.CSV *.txt *.TXT *.sr *.SR);;") +
            text(kAllFilesText, "All Files") + QStringLiteral("(*.*)"));
    // Cancelling returns an empty string, which leaves the path as it was.
    if (!chosen.isEmpty())
        path_->setText(chosen);
}

void CompareDialog::alignmentChanged() { offset_->setEnabled(align_->currentIndex() == 2); }

void CompareDialog::sourceChanged()
{
    // The path box and the Browse button are enabled only while the file source (serial 0) is
    // chosen.
    const bool file = historySerial() == 0;
    path_->setEnabled(file);
    browse_->setEnabled(file);
}

} // namespace nx::compare
