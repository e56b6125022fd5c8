#include "language_menu.h"

#include "menu_tree.h"

#include <nx/language/LanguageTable.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <vector>

namespace nx::shell {

namespace {

// Keys carry two decimal digits per level, down to five levels.
constexpr int kMaxLevels = 5;
constexpr int kMaxPosition = 99;

void relabel(QAction& item, const std::vector<int>& path, const nx::language::LanguageTable& table)
{
    const auto text = table.find(menuKey(path));
    if (!text || nx::language::isSeparatorText(*text))
        return;
    QString shown = *text;
    shown.replace(QLatin1Char('#'), QLatin1Char('\t'));
    item.setText(shown);
}

void relabelItems(const QList<QAction*>& items, std::vector<int>& path, const nx::language::LanguageTable& table)
{
    if (static_cast<int>(path.size()) >= kMaxLevels)
        return;
    for (int pos = 0; pos < items.size() && pos <= kMaxPosition; ++pos) {
        QAction* item = items[pos];
        if (item->isSeparator())
            continue;
        path.push_back(pos);
        relabel(*item, path, table);
        if (QMenu* sub = item->menu())
            relabelItems(sub->actions(), path, table);
        path.pop_back();
    }
}

} // namespace

void relabelMenuBar(QMenuBar& bar, const nx::language::LanguageTable& table)
{
    std::vector<int> path;
    relabelItems(bar.actions(), path, table);
}

QMenu* menuHolding(const QAction* action)
{
    if (!action)
        return nullptr;
    for (QObject* o : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            return menu;
    return nullptr;
}

} // namespace nx::shell
