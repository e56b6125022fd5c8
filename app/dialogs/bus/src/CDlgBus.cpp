/*
 * Runs Bus Setup on a private copy of the bus list. The grid paints from references to list_,
 * selected_ and first_, and the dialog turns its press and double-click signals into hit tests
 * against the grid's current layout. Each add, delete, grid click, dialog click and OK first
 * commits any open rename, so the popup's text reaches its bus before anything else changes.
 * updateScrollBar keeps first_ inside the scroll range after size or row-count changes.
 * runBusSetup copies the displayed buses under the document lock and queues the edited list on OK.
 */
#include "nx/bus/CDlgBus.h"

#include "nx/bus/CBusGrid.h"
#include "nx/bus/CPopupDialog.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/language/TranslateDialog.h>
#include <nx/setup/bus_edit.h>
#include <nx/setup/bus_list_check.h>
#include <nx/setup/name_text.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>

using nx::setup::userRows;

namespace {

// A focused button takes Enter; with the focus anywhere else Enter goes to
// the default button, OK.
QPushButton* button(const QString& text, int id, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(true);
    return b;
}

// Grid row of a list index, -1 when it is not a user bus.
int gridRowOf(const CNXSignal& list, int index)
{
    const std::vector<int> rows = userRows(list);
    const auto it = std::find(rows.begin(), rows.end(), index);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

} // namespace

// grid_ takes references to list_, selected_ and first_, so those members must stay declared
// before grid_; the selection starts on the first user row found from index 0.
CDlgBus::CDlgBus(const CNXSignal& buses, QWidget* parent)
    : QDialog(parent), list_(buses), selected_(nx::setup::firstUserRowFrom(buses, 0)),
      grid_(new CBusGrid(list_, selected_, first_, this)), scroll_(new QScrollBar(Qt::Vertical, this)),
      add_(button(QStringLiteral("Add"), 3, this)), delete_(button(QStringLiteral("Delete"), 4, this)),
      ok_(button(QStringLiteral("OK"), 1, this)), cancel_(button(QStringLiteral("Cancle"), 2, this))
{
    setObjectName(QStringLiteral("330"));
    setWindowTitle(QStringLiteral("Bus Setup"));
    scroll_->setObjectName(QStringLiteral("1107"));
    // Room for 20-pixel channel columns and 8 rows: 740 by 170 pixels.
    grid_->setMinimumSize(nx::bus::kNameColumnWidth + 32 * 20, nx::bus::kHeaderHeight + 8 * nx::bus::kGridRowHeight);
    ok_->setDefault(true);
    // A click in the grid takes the focus off a button clicked before, and
    // the dialog opens with the focus there, so Enter means OK until a
    // button is focused.
    grid_->setFocusPolicy(Qt::ClickFocus);
    grid_->setFocus();

    auto* gridRow = new QHBoxLayout;
    gridRow->setSpacing(0);
    gridRow->addWidget(grid_, 1);
    gridRow->addWidget(scroll_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(gridRow, 1);
    layout->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, &CDlgBus::onAdd);
    connect(delete_, &QPushButton::clicked, this, &CDlgBus::onDelete);
    connect(ok_, &QPushButton::clicked, this, &CDlgBus::accept);
    connect(cancel_, &QPushButton::clicked, this, &CDlgBus::reject);
    connect(grid_, &CBusGrid::pressed, this, &CDlgBus::onGridPressed);
    connect(grid_, &CBusGrid::doubleClicked, this, &CDlgBus::onGridDoubleClicked);
    // The scroll bar's value is first_ itself; updateScrollBar blocks its signals, so this runs
    // only for user scrolling.
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        first_ = value;
        grid_->update();
    });
    // Before the first paint the layout comes from the current size; showEvent and resizeEvent
    // recompute once the real size is known.
    updateScrollBar();
    nx::language::TranslateDialog(*this);
}

CDlgBus::~CDlgBus() = default;

void CDlgBus::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    updateScrollBar();
}

void CDlgBus::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // The layout has resized the grid: the rows that fit may have changed.
    updateScrollBar();
}

void CDlgBus::refresh()
{
    updateScrollBar();
    grid_->update();
}

void CDlgBus::updateScrollBar()
{
    const nx::bus::BusGridLayout g = grid_->gridLayout();
    const int rows = static_cast<int>(userRows(list_).size());
    const int maximum = nx::bus::scrollMaximum(g, rows);
    // Pulls first_ back when the range shrinks, such as after a delete or when the grid grows.
    first_ = std::clamp(first_, 0, maximum);
    // Keeps setRange and setValue from re-entering the valueChanged handler.
    const QSignalBlocker block(scroll_);
    scroll_->setRange(0, maximum);
    scroll_->setPageStep(g.fullRows());
    scroll_->setSingleStep(1);
    scroll_->setValue(first_);
    // Hidden when every row fits, that is when the maximum is 0.
    scroll_->setVisible(maximum > 0);
}

void CDlgBus::showSelection()
{
    // No scrolling when nothing or a non-user bus is selected.
    const int row = gridRowOf(list_, selected_);
    if (row < 0)
        return;
    const int page = grid_->gridLayout().fullRows();
    // Example: page 8, first_ 0, selected row 10 gives first_ 3, so rows 3 to 10 are shown.
    if (row < first_)
        first_ = row;
    else if (row >= first_ + page)
        first_ = row - page + 1;
}

void CDlgBus::onAdd()
{
    commitRename();
    // updateScrollBar runs before showSelection so the range includes the new row; refresh then
    // clamps first_ and moves the bar to the row showSelection chose.
    selected_ = nx::setup::addUserBus(list_);
    updateScrollBar();
    showSelection();
    refresh();
}

void CDlgBus::onDelete()
{
    commitRename();
    // Only a selected user bus can be deleted; deleteUserBus returns the new selection.
    if (!nx::setup::isUserRow(list_, selected_))
        return;
    selected_ = nx::setup::deleteUserBus(list_, selected_);
    refresh();
}

void CDlgBus::onGridPressed(QPoint pos)
{
    commitRename();
    const std::vector<int> rows = userRows(list_);
    const nx::bus::GridHit hit =
        nx::bus::hitTest(grid_->gridLayout(), first_, static_cast<int>(rows.size()), {pos.x(), pos.y()});
    using Kind = nx::bus::GridHit::Kind;
    switch (hit.kind) {
    case Kind::CellA:
    case Kind::CellB:
        // A and B header cells toggle a group on the selected bus only; with no user bus selected
        // they do nothing.
        if (nx::setup::isUserRow(list_, selected_))
            nx::setup::toggleGroup(*list_.at(selected_),
                                   hit.kind == Kind::CellA ? nx::setup::Group::A : nx::setup::Group::B);
        break;
    case Kind::Name:
        // hitTest only reports rows below rows.size(), so this index stays in range.
        selected_ = rows[hit.row];
        break;
    case Kind::Channel:
        nx::setup::toggleChannel(*list_.at(rows[hit.row]), hit.channel);
        break;
    case Kind::None:
        // Clicks over nothing return without a repaint.
        return;
    }
    grid_->update();
}

void CDlgBus::onGridDoubleClicked(QPoint pos)
{
    commitRename();
    const std::vector<int> rows = userRows(list_);
    const nx::bus::GridHit hit =
        nx::bus::hitTest(grid_->gridLayout(), first_, static_cast<int>(rows.size()), {pos.x(), pos.y()});
    if (hit.kind != nx::bus::GridHit::Kind::Name)
        return;
    // The press before the double-click selected this row already.
    selected_ = rows[hit.row];
    grid_->update();
    // The popup opens 10 pixels below the click, in screen coordinates.
    openRename(pos);
}

void CDlgBus::openRename(QPoint gridPos)
{
    const BusRecord* bus = list_.at(selected_);
    // Only user buses can be renamed.
    if (bus == nullptr || bus->isUserBus == 0)
        return;
    // Made once and reused, so its signals are connected only once.
    if (popup_ == nullptr) {
        popup_ = new CPopupDialog(this);
        connect(popup_, &CPopupDialog::entered, this, &CDlgBus::commitRename);
        connect(popup_, &CPopupDialog::escaped, this, &CDlgBus::dropRename);
    }
    // Kept as an id; commitRename finds the bus again through IndexOfId.
    renameId_ = bus->id;
    popup_->open(QString::fromStdU16String(bus->name), grid_->mapToGlobal(gridPos + QPoint(0, 10)));
}

void CDlgBus::commitRename()
{
    // Does nothing without an open rename, so every handler can call it.
    if (renameId_ < 0 || popup_ == nullptr)
        return;
    const int index = list_.IndexOfId(renameId_);
    // If no bus comes back the text is discarded, but the popup still closes.
    if (BusRecord* bus = list_.at(index))
        bus->SetName(nx::setup::fitName(popup_->text().toStdU16String()));
    dropRename();
    grid_->update();
}

void CDlgBus::dropRename()
{
    renameId_ = -1;
    if (popup_ != nullptr)
        popup_->hide();
}

void CDlgBus::mousePressEvent(QMouseEvent* e)
{
    // A click on the dialog outside the grid and buttons commits too.
    commitRename();
    QDialog::mousePressEvent(e);
}

void CDlgBus::accept()
{
    commitRename();
    const nx::setup::BusListCheck check = nx::setup::checkBusList(list_);
    // On a problem the message is shown and the dialog stays open with the list as edited.
    if (!check) {
        QMessageBox box(QMessageBox::NoIcon, windowTitle(), QString::fromLatin1(nx::setup::problemMessage(check.problem)),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    QDialog::accept();
}

bool runBusSetup(CNXDoc& doc, QWidget* parent)
{
    CNXSignal copy;
    {
        // The lock is held only while copying, not while the modal dialog runs.
        const DisplayDataAccess data = doc.lockDisplayData();
        copy = data.displayedBuses();
    }
    CDlgBus dialog(copy, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Only an accepted dialog reaches the document; Cancel leaves it untouched.
    doc.queueBusList(dialog.buses());
    return true;
}
