/*
 * Builds the signal-name dialog on top of a SignalNameEdit that holds the working names. The list
 * shows one row per channel with its label and name, and the label and field above it show the
 * selected row. When the selection changes, the field text goes to edit_.selectRow, the row being
 * left is refreshed, and then the new row is shown. accept commits the field the same way before
 * closing. Controls carry numeric object names so TranslateDialog can relabel them.
 */
#include "nx/names/CDlgSignalNameSetup.h"

#include <nx/language/TranslateDialog.h>
#include <nx/setup/name_text.h>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace {

QString qs(const std::u16string& s) { return QString::fromStdU16String(s); }

} // namespace

CDlgSignalNameSetup::CDlgSignalNameSetup(QWidget* parent)
    : QDialog(parent), label_(new QLabel(QStringLiteral("Signal"), this)), field_(new QLineEdit(this)),
      list_(new QTreeWidget(this)), ok_(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("329"));
    setWindowTitle(QStringLiteral("Signal name"));
    label_->setObjectName(QStringLiteral("1102"));
    field_->setObjectName(QStringLiteral("1103"));
    list_->setObjectName(QStringLiteral("1104"));
    ok_->setObjectName(QStringLiteral("1"));
    // The field's limit matches the longest name SignalNameEdit takes.
    field_->setMaxLength(static_cast<int>(nx::setup::kMaxNameUnits));
    label_->setMinimumWidth(40);
    ok_->setDefault(true);

    list_->setColumnCount(2);
    list_->setHeaderLabels({nx::language::LanguageText(this, 10013), nx::language::LanguageText(this, 10014)});
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->header()->setStretchLastSection(false);
    // Creates one item per channel row: column 0 holds the fixed row label and column 1 the
    // working name, and the item index is the row edit_ uses.
    for (int row = 0; row < kChannelCount; ++row)
        new QTreeWidgetItem(list_, {qs(nx::setup::SignalNameEdit::rowLabel(row)), qs(edit_.rowName(row))});

    auto* top = new QHBoxLayout;
    top->addWidget(label_);
    top->addWidget(field_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);
    resize(320, 460);

    nx::language::TranslateDialog(*this);
    list_->setCurrentItem(list_->topLevelItem(0));
    showRow(0); // after relabelling: the label names the channel shown
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CDlgSignalNameSetup::onSelectionChanged);
    connect(ok_, &QPushButton::clicked, this, &CDlgSignalNameSetup::accept);
}

void CDlgSignalNameSetup::showRow(int row)
{
    label_->setText(qs(nx::setup::SignalNameEdit::rowLabel(row)));
    field_->setText(qs(edit_.rowName(row)));
}

void CDlgSignalNameSetup::onSelectionChanged()
{
    // previous is read before selectRow, so that the list item of the row being left can be
    // updated with its stored name afterwards.
    const int previous = edit_.selectedRow();
    const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
    // When nothing is selected, row 0 is taken.
    const int row = chosen.isEmpty() ? 0 : list_->indexOfTopLevelItem(chosen.first());
    // The field text is handed over with the new row, so the edit made in the row being left is
    // stored before that row is redrawn.
    edit_.selectRow(row, field_->text().toStdU16String());
    if (QTreeWidgetItem* left = list_->topLevelItem(previous))
        left->setText(1, qs(edit_.rowName(previous)));
    // Shows the row edit_ settled on, not the requested one, so the label and field follow edit_.
    showRow(edit_.selectedRow());
}

void CDlgSignalNameSetup::accept()
{
    // The field's current text is committed for the selected row, and that row's list item is
    // refreshed before the dialog closes.
    edit_.commit(field_->text().toStdU16String());
    if (QTreeWidgetItem* item = list_->topLevelItem(edit_.selectedRow()))
        item->setText(1, qs(edit_.rowName(edit_.selectedRow())));
    QDialog::accept();
}

void CDlgSignalNameSetup::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const int width = list_->width();
    // Splits the list width into one third for labels and two thirds less 20 px for names. For
    // example, a width of 300 gives columns of 100 and 180.
    list_->setColumnWidth(0, width / 3);
    list_->setColumnWidth(1, width * 2 / 3 - 20);
}

bool runSignalNameSetup(QWidget* parent)
{
    CDlgSignalNameSetup dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}
