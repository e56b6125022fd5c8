#include "nx/history/AutoSaveDialog.h"

#include <QCheckBox>
#include <algorithm>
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

namespace nx::history {

namespace {
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
}

AutoSaveDialog::AutoSaveDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Auto Save"));
    enabled_ = new QCheckBox(QStringLiteral("Save captures automatically"), this);
    enabled_->setObjectName(QStringLiteral("enabled"));
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QStringLiteral("folder"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    every_ = new QRadioButton(QStringLiteral("Every capture"), this);
    every_->setObjectName(QStringLiteral("every"));
    matching_ = new QRadioButton(QStringLiteral("Only captures the Stop when expression matched"), this);
    matching_->setObjectName(QStringLiteral("matching"));
    every_->setChecked(true);
    limit_ = new QComboBox(this);
    limit_->setObjectName(QStringLiteral("limit"));
    limit_->addItems({QStringLiteral("No limit"), QStringLiteral("Number of files"), QStringLiteral("Total size (MiB)")});
    limitValue_ = new QSpinBox(this);
    limitValue_->setObjectName(QStringLiteral("limitValue"));
    limitValue_->setRange(1, 1000000);
    limitValue_->setValue(100);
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
    form->addRow(QStringLiteral("Folder"), folderRow);
    form->addRow(QStringLiteral("Save"), every_);
    form->addRow(QString(), matching_);
    form->addRow(QStringLiteral("Delete the oldest beyond"), limitRow);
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
    refresh();
}

void AutoSaveDialog::setSettings(const AutoSaveSettings& s)
{
    enabled_->setChecked(s.enabled);
    folder_->setText(QString::fromStdString(s.folder.string()));
    (s.onlyMatching ? matching_ : every_)->setChecked(true);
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
    s.folder = folder_->text().trimmed().toStdString();
    s.onlyMatching = matching_->isChecked();
    s.limit = static_cast<SaveLimit>(limit_->currentIndex());
    const auto value = static_cast<std::uint64_t>(limitValue_->value());
    s.limitValue = s.limit == SaveLimit::Bytes ? value * kMiB : s.limit == SaveLimit::Files ? value : 0;
    return s;
}

void AutoSaveDialog::setStatus(const QString& text) { status_->setText(text); }

void AutoSaveDialog::refresh()
{
    limitValue_->setEnabled(limit_->currentIndex() != 0);
    // On without a folder cannot be saved.
    buttons_->button(QDialogButtonBox::Ok)
        ->setEnabled(!enabled_->isChecked() || !folder_->text().trimmed().isEmpty());
}

void AutoSaveDialog::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Auto Save folder"), folder_->text());
    if (!chosen.isEmpty())
        folder_->setText(chosen);
}

} // namespace nx::history
