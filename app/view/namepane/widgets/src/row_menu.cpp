// The row menu of the name pane; its commands act on the document's
// selected record and are carried out by the waveform view.
#include "nx/namepane/CFileView.h"

#include <nx/view/CNXView.h>

#include <QtWidgets/QMenu>

namespace {

// textId is looked up through lookup_ with english as the fallback; command goes into the action's
// data and is what a trigger runs.
struct MenuItem {
    int textId;
    const char* english;
    int command;
};

// items is fixed at three slots, and count says how many of them are used. Unused slots are
// value-initialised and never read.
struct SubMenu {
    int textId;
    const char* english;
    MenuItem items[3];
    int count;
};

// Each entry becomes a submenu of checkable choices, added in this order before the plain items.
constexpr SubMenu kSubMenus[] = {
    {10034, "Display Format",
     {{10039, "Binary", CFileView::FormatBinary},
      {10040, "Decimal", CFileView::FormatDecimal},
      {10041, "Hex", CFileView::FormatHex}},
     3},
    {10035, "Display Style",
     {{10042, "Analog", CFileView::StyleAnalog}, {10043, "Digital", CFileView::StyleDigital}, {}},
     2},
    {10036, "Display Order",
     {{10044, "MSB on Top, LSB on Bottom", CFileView::OrderMsbOnTop},
      {10045, "LSB on Top, MSB on Bottom", CFileView::OrderLsbOnTop},
      {}},
     2},
};

// These items are added at the top level after the submenus, and they are not checkable.
constexpr MenuItem kItems[] = {
    {10037, "Display Color", CFileView::DisplayColor},
    {10038, "Show Property", CFileView::ShowProperty},
};

} // namespace

QMenu* CFileView::buildRowMenu()
{
    auto text = [this](int id, const char* english) {
        const QString fallback = QString::fromLatin1(english);
        // Without a lookup function the English text is used as it stands.
        return lookup_ ? lookup_(id, fallback) : fallback;
    };
    auto add = [this, &text](QMenu* menu, const MenuItem& item) {
        QAction* a = menu->addAction(text(item.textId, item.english));
        a->setData(item.command);
        // An item is enabled only when route_.enabled is set and approves the command; with no
        // such route, every item is disabled.
        a->setEnabled(route_.enabled && route_.enabled(item.command));
        const int id = item.command;
        // Colour and property open something instead of choosing a state; every other command
        // shows a check mark taken from route_.checked.
        if (id != DisplayColor && id != ShowProperty) {
            a->setCheckable(true);
            a->setChecked(route_.checked && route_.checked(id));
        }
        connect(a, &QAction::triggered, this, [this, id] {
            // route_.run takes precedence; otherwise the attached view handles the command. With
            // neither present, the trigger does nothing.
            if (route_.run) {
                route_.run(id);
            } else if (paneView_ != nullptr) {
                paneView_->OnCommand(id);
            }
        });
    };
    auto* menu = new QMenu(this);
    for (const SubMenu& sub : kSubMenus) {
        QMenu* child = menu->addMenu(text(sub.textId, sub.english));
        for (int i = 0; i < sub.count; ++i) {
            add(child, sub.items[i]);
        }
    }
    for (const MenuItem& item : kItems) {
        add(menu, item);
    }
    return menu;
}

void CFileView::showRowMenu(const QPoint& globalPos)
{
    // The previous menu is deleted and rebuilt each time, so its enabled and checked states
    // reflect the current selection.
    delete rowMenu_;
    rowMenu_ = buildRowMenu();
    rowMenu_->popup(globalPos);
}
