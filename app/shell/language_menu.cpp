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

// `nodes` is the menu's part of the menu tree, when it has one: its items
// give the key positions of the items shown (an added item is keyed after the
// known ones). Items beyond the tree (marks, language files, recent files)
// are keyed by where they are shown.
void relabelItems(const QList<QAction*>& items, const std::vector<MenuNode>* nodes, std::vector<int>& path,
                  const nx::language::LanguageTable& table)
{
    if (static_cast<int>(path.size()) >= kMaxLevels)
        return;
    const std::vector<int> positions = nodes ? keyPositions(*nodes) : std::vector<int>();
    for (int pos = 0; pos < items.size(); ++pos) {
        QAction* item = items[pos];
        const auto index = static_cast<std::size_t>(pos);
        const int keyPosition = index < positions.size() ? positions[index] : pos;
        if (item->isSeparator() || keyPosition > kMaxPosition)
            continue;
        path.push_back(keyPosition);
        relabel(*item, path, table);
        if (QMenu* sub = item->menu())
            relabelItems(sub->actions(), index < positions.size() ? &(*nodes)[index].items : nullptr, path, table);
        path.pop_back();
    }
}

} // namespace

void relabelMenuBar(QMenuBar& bar, const nx::language::LanguageTable& table)
{
    const std::vector<MenuNode> tree = builtinMenuTree();
    std::vector<int> path;
    relabelItems(bar.actions(), &tree, path, table);
}

QString documentTitle(const nx::language::LanguageTable& table)
{
    const auto text = table.find(kDocumentTitleText);
    return text && !text->isEmpty() ? *text : QStringLiteral("Logic Analyzer");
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
