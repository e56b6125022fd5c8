#pragma once
// The main menu as a tree of items. Item positions (separators included)
// are what language files key their texts on, so the tree is kept in one
// place and every front end builds its menu bar from it.
//
// The items a language file has always known keep their keys wherever they
// are shown: an item added since is marked `added` and keyed after all of
// its menu's known items, in the order the added ones are shown. So a file
// written for the known menu still finds every one of its items, and the
// added items have keys of their own.
#include <QString>

#include <vector>

namespace nx::shell {

struct MenuNode {
    QString text;        // "--" for a separator; '\t' separates a shortcut
    int id = 0;          // command id, 0 for a submenu or separator
    std::vector<MenuNode> items;
    bool added = false;  // keyed after the known items of its menu

    bool isSeparator() const { return text == QLatin1String("--"); }
};

// File, View, Setup, Analyzer, Help, with the built-in English texts.
std::vector<MenuNode> builtinMenuTree();

// Key position of each item of `items`, in the order they are shown: the
// known items count 0, 1, … among themselves, the added ones follow.
std::vector<int> keyPositions(const std::vector<MenuNode>& items);

// Positional language key of an item from its key positions:
// {p} → 800 + p, {p, q} → 80000 + 100p + q, …
long long menuKey(const std::vector<int>& path);

// Every item of `tree` with its language key, depth first in the order shown
// (separators included). The items point into `tree`.
struct KeyedMenuItem {
    long long key;
    const MenuNode* node;
};
std::vector<KeyedMenuItem> keyedMenuItems(const std::vector<MenuNode>& tree);

} // namespace nx::shell
