/*
 * Shows AutoSaveSettings and the history budget as widgets and reads them back. setSettings and
 * setBudget fill the fields, and settings() and budget() convert them back; byte limits and the
 * budget are shown in MiB. refresh enables the limit value only when a limit is chosen, and it
 * disables Ok while auto-saving is on without a folder. Texts come from the language table by
 * number and fall back to the English given with each one.
 */
#include "nx/history/AutoSaveDialog.h"

#include <nx/history/CaptureHistory.h>
#include <nx/language/LanguageTable.h>
#include <nx/language/TranslateDialog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace nx::history {

namespace {
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Texts of the dialog in the language files.
enum : int {
    // The later ids follow on from this one, one by one, so inserting a name here shifts every id
    // after it.
    kTitleText = 10348,
    kEnabledText,
    kBrowseText,
    kEveryText,
    kMatchingText,
    kNoLimitText,
    kFilesText,
    kSizeText,
    kFolderText,
    kSaveText,
    kBeyondText,
    kFolderTitleText,
    kBudgetText,
    kBudgetCapText,
};
} // namespace

AutoSaveDialog::AutoSaveDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(text(kTitleText, "Auto Save"));
    enabled_ = new QCheckBox(text(kEnabledText, "Save captures automatically"), this);
    enabled_->setObjectName(QStringLiteral("enabled"));
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QStringLiteral("folder"));
    auto* browse = new QPushButton(text(kBrowseText, "Browse..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    every_ = new QRadioButton(text(kEveryText, "Every capture"), this);
    every_->setObjectName(QStringLiteral("every"));
    matching_ = new QRadioButton(text(kMatchingText, "Only captures the Stop when expression matched"), this);
    matching_->setObjectName(QStringLiteral("matching"));
    every_->setChecked(true);
    limit_ = new QComboBox(this);
    limit_->setObjectName(QStringLiteral("limit"));
    limit_->addItems({text(kNoLimitText, "No limit"), text(kFilesText, "Number of files"), text(kSizeText, "Total size (MiB)")});
    limitValue_ = new QSpinBox(this);
    limitValue_->setObjectName(QStringLiteral("limitValue"));
    // QSpinBox holds an int, and setSettings clamps stored limits into this range.
    limitValue_->setRange(1, 1000000);
    limitValue_->setValue(100);
    budget_ = new QSpinBox(this);
    budget_->setObjectName(QStringLiteral("historyBudget"));
    budgetCap_ = new QLabel(this);
    budgetCap_->setObjectName(QStringLiteral("historyBudgetCap"));
    // budget_ and budgetCap_ must exist before this call. It shows the default budget against half
    // of this machine's memory until setBudget is called again.
    setBudget(CaptureHistory::kDefaultBudget, CaptureHistory::physicalMemory() / 2);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_);
    folderRow->addWidget(browse);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(limit_);
    limitRow->addWidget(limitValue_);
    auto* form = new QFormLayout;
    form->addRow(text(kFolderText, "Folder"), folderRow);
    form->addRow(text(kSaveText, "Save"), every_);
    form->addRow(QString(), matching_);
    form->addRow(text(kBeyondText, "Delete the oldest beyond"), limitRow);
    auto* budgetRow = new QHBoxLayout;
    budgetRow->addWidget(budget_);
    budgetRow->addWidget(budgetCap_, 1);
    form->addRow(text(kBudgetText, "Keep captures in memory up to (MiB)"), budgetRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(enabled_);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons_);

    connect(browse, &QPushButton::clicked, this, &AutoSaveDialog::browse);
    connect(enabled_, &QCheckBox::toggled, this, &AutoSaveDialog::refresh);
    connect(folder_, &QLineEdit::textChanged, this, &AutoSaveDialog::refresh);
    connect(limit_, &QComboBox::currentIndexChanged, this, &AutoSaveDialog::refresh);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This runs last, once buttons_ exists, because refresh enables its Ok button.
    refresh();
}

void AutoSaveDialog::setSettings(const AutoSaveSettings& s)
{
    enabled_->setChecked(s.enabled);
    folder_->setText(QString::fromStdString(s.folder.string()));
    (s.onlyMatching ? matching_ : every_)->setChecked(true);
    // The combo rows follow the order of SaveLimit (None, Files, Bytes), so the enum value is the
    // row.
    limit_->setCurrentIndex(static_cast<int>(s.limit));
    if (s.limit == SaveLimit::Files)
        limitValue_->setValue(static_cast<int>(std::min<std::uint64_t>(s.limitValue, 1000000)));
    else if (s.limit == SaveLimit::Bytes)
        limitValue_->setValue(static_cast<int>(std::min<std::uint64_t>(s.limitValue / kMiB, 1000000)));
    refresh();
}

AutoSaveSettings AutoSaveDialog::settings() const
{
    AutoSaveSettings s;
    s.enabled = enabled_->isChecked();
    // The folder is trimmed as refresh trims it, so surrounding spaces are not part of the path.
    s.folder = folder_->text().trimmed().toStdString();
    s.onlyMatching = matching_->isChecked();
    s.limit = static_cast<SaveLimit>(limit_->currentIndex());
    const auto value = static_cast<std::uint64_t>(limitValue_->value());
    // With no limit the spin value is ignored and 0 is stored.
    s.limitValue = s.limit == SaveLimit::Bytes ? value * kMiB : s.limit == SaveLimit::Files ? value : 0;
    return s;
}

void AutoSaveDialog::setStatus(const QString& message) { status_->setText(message); }

void AutoSaveDialog::setBudget(std::uint64_t bytes, std::uint64_t cap)
{
    // A cap of 8 GiB gives 8192 MiB, and a cap below 1 MiB still allows 1. The upper clamp keeps
    // the int conversion in range.
    const int most = static_cast<int>(std::clamp<std::uint64_t>(cap / kMiB, 1, 1u << 30));
    budget_->setRange(1, most);
    // A budget under 1 MiB shows as 1, and one above the cap shows as the cap.
    budget_->setValue(static_cast<int>(std::clamp<std::uint64_t>(bytes / kMiB, 1, static_cast<std::uint64_t>(most))));
    budgetCap_->setText(text(kBudgetCapText, "at most %1 MiB, half of this machine's memory").arg(most));
}

// The result is always a whole number of MiB, at least 1 MiB.
std::uint64_t AutoSaveDialog::budget() const { return static_cast<std::uint64_t>(budget_->value()) * kMiB; }

QString AutoSaveDialog::text(int id, const char* english) const
{
    const std::optional<QString> t = nx::language::languageTableFor(this).find(id);
    // An id missing from the table, or one with empty text, gives the English.
    return t && !t->isEmpty() ? *t : QString::fromUtf8(english);
}

void AutoSaveDialog::refresh()
{
    // Row 0 is No limit, which needs no value.
    limitValue_->setEnabled(limit_->currentIndex() != 0);
    // On without a folder cannot be saved.
    buttons_->button(QDialogButtonBox::Ok)
        ->setEnabled(!enabled_->isChecked() || !folder_->text().trimmed().isEmpty());
}

void AutoSaveDialog::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, text(kFolderTitleText, "Auto Save folder"), folder_->text());
    // Cancel returns an empty string, which leaves the field as it was.
    if (!chosen.isEmpty())
        folder_->setText(chosen);
}

} // namespace nx::history
