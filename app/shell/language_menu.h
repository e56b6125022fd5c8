#pragma once
// Relabelling of the main menu from the language table: every item that is
// not a separator is looked up by its positional key (menuKey of its key
// positions in the menu tree, so items added to a menu shift no known item's
// key) and, when the table has a text for it, takes that text with '#' turned
// into a tab (what follows the tab is shown as the item's shortcut).
// Commands and submenus stay as they are.
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace nx::language {
class LanguageTable;
}

namespace nx::shell {

void relabelMenuBar(QMenuBar& bar, const nx::language::LanguageTable& table);

// The menu that holds `action`, or nullptr.
QMenu* menuHolding(const QAction* action);

// String id of the document windows' title.
inline constexpr int kDocumentTitleText = 10300;
// That title in the language of `table`; "Logic Analyzer" when it has none.
QString documentTitle(const nx::language::LanguageTable& table);

} // namespace nx::shell
