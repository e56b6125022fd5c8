/*
 * Right-button release or the keyboard opens a context menu, and the chosen command is posted to
 * the pane as an event, so it runs only after the menu has closed. The selection and top-row
 * queries serve the pane when it rewrites the list.
 */
#include "nx/measure/COutputWnd.h"

#include <nx/language/TranslateDialog.h>

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QMenu>

COutputList::COutputList(QWidget* pane, QWidget* parent) : QListWidget(parent), pane_(pane)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setObjectName(QStringLiteral("COutputList"));
}

int COutputList::selectedIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

int COutputList::topIndex() const
{
    if (count() == 0)
        return -1;
    // The item under the viewport's top-left corner; when no item lies there, row 0 is reported.
    const QModelIndex top = indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

void COutputList::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    // Only a release inside the viewport opens the menu, placed at the cursor.
    if (event->button() == Qt::RightButton && viewport()->rect().contains(event->position().toPoint()))
        openMenu(viewport()->mapToGlobal(event->position().toPoint()));
}

void COutputList::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted every time; a mouse request opens nothing here because the right-button release
    // already does, so one click never gives two menus.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard)
        openMenu(viewport()->mapToGlobal(QPoint(0, 0)));
}

void COutputList::openMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("MeasPopup"));
    // The texts of the language in use (strings 10031..10033).
    QAction* add = menu.addAction(nx::language::LanguageText(this, 10031));
    QAction* remove = menu.addAction(nx::language::LanguageText(this, 10032));
    QAction* edit = menu.addAction(nx::language::LanguageText(this, 10033));
    add->setData(New);
    remove->setData(Delete);
    edit->setData(Property);
    // Read before exec, so the posted index is the line that was selected when the menu opened.
    const int selected = selectedIndex();
    remove->setEnabled(selected >= 0);
    edit->setEnabled(selected >= 0);
    QAction* chosen = menu.exec(at);
    setFocus();
    if (chosen == nullptr || pane_ == nullptr)
        return;
    if (chosen == add)
        COutputWnd::post(pane_, COutputWnd::NewMeasurement, 0);
    else if (chosen == remove)
        COutputWnd::post(pane_, COutputWnd::DeleteMeasurement, selected);
    else if (chosen == edit)
        COutputWnd::post(pane_, COutputWnd::MeasurementProperty, selected);
}
