/*
 * Shows one row per found device, numbered by its position, with one row marked at a time. OK
 * accepts the marked row. A filter on the list's viewport makes a double-click accept and stops
 * clicks on empty space from clearing the mark. choose() runs the dialog modally and maps the
 * accepted row back to the value at that position in foundDevices.
 */
#include "devlist_dialog.h"

#include <nx/language/TranslateDialog.h>

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

CDlgDevList::CDlgDevList(const std::vector<std::uint16_t>& foundDevices, QWidget* parent)
    : QDialog(parent), list_(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("363"));
    setWindowTitle(QStringLiteral("USB Device List"));
    list_->setObjectName(QStringLiteral("1193"));
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Device Name")});
    list_->header()->setDefaultAlignment(Qt::AlignCenter);
    list_->setColumnWidth(0, 35);
    list_->setColumnWidth(1, 260);
    list_->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    // The ID column shows the row position, not the stored value. choose() maps the position back.
    for (std::size_t i = 0; i < foundDevices.size(); ++i) {
        auto* row = new QTreeWidgetItem(list_);
        row->setText(0, QString::asprintf("%d", static_cast<int>(i)));
        row->setText(1, QStringLiteral("Velmora7316L"));
        row->setTextAlignment(0, Qt::AlignCenter);
        row->setTextAlignment(1, Qt::AlignCenter);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgDevList::acceptMarked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Mouse events arrive at the viewport, not at the tree widget, so the filter sits there.
    list_->viewport()->installEventFilter(this);
    // The first instrument starts marked, so what the list shows as current
    // is what OK (or Enter) accepts.
    if (QTreeWidgetItem* first = list_->topLevelItem(0)) {
        list_->setCurrentItem(first);
        first->setSelected(true);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(330, 220);
    // Shown before the main frame exists: the built-in table applies.
    nx::language::TranslateDialog(*this);
}

bool CDlgDevList::eventFilter(QObject* watched, QEvent* e)
{
    // Only the viewport is filtered; other watched objects go to the base class.
    if (watched != list_->viewport())
        return QDialog::eventFilter(watched, e);
    const QEvent::Type t = e->type();
    // Non-mouse events, such as paint or wheel, pass through untouched.
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::MouseButtonRelease)
        return false;
    auto* m = static_cast<QMouseEvent*>(e);
    // Positions are in viewport coordinates, which is what itemAt expects.
    QTreeWidgetItem* row = list_->itemAt(m->position().toPoint());
    const bool onRow = row != nullptr;
    // A double-click on a row accepts that row; on empty space, the marked one.
    if (t == QEvent::MouseButtonDblClick && m->button() == Qt::LeftButton) {
        if (row)
            list_->setCurrentItem(row);
        acceptMarked();
        return true;
    }
    // A click on empty space keeps the mark instead of clearing it.
    return !onRow;
}

void CDlgDevList::acceptMarked()
{
    const QList<QTreeWidgetItem*> marked = list_->selectedItems();
    // Only the first selected item counts, and single selection allows no more.
    chosenRow_ = marked.isEmpty() ? -1 : list_->indexOfTopLevelItem(marked.first());
    // A mark of -1 names no instrument: keep the dialog open until a row is chosen.
    if (chosenRow_ < 0)
        return;
    accept();
}

std::optional<std::uint16_t> CDlgDevList::choose(const std::vector<std::uint16_t>& foundDevices,
                                                 QWidget* parent)
{
    CDlgDevList dlg(foundDevices, parent);
    // Cancel, Escape and closing the window all give nothing.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    const int row = dlg.chosenRow();
    // A row outside foundDevices also gives nothing rather than an out-of-range read.
    if (row < 0 || static_cast<std::size_t>(row) >= foundDevices.size())
        return std::nullopt;
    return foundDevices[static_cast<std::size_t>(row)];
}
