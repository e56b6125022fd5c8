#pragma once
// The main menu as a tree of items. Item positions (separators included)
// are what language files key their texts on, so the tree is kept in one
// place and every front end builds its menu bar from it.
#include <QString>

#include <vector>

namespace nx::shell {

struct MenuNode {
    QString text;        // "--" for a separator; '\t' separates a shortcut
    int id = 0;          // command id, 0 for a submenu or separator
    std::vector<MenuNode> items;

    bool isSeparator() const { return text == QLatin1String("--"); }
};

// File, View, Setup, Analyzer, Help, with the built-in English texts.
std::vector<MenuNode> builtinMenuTree();

// Positional language key of an item: {p} → 800 + p, {p, q} → 80000 + 100p + q, …
long long menuKey(const std::vector<int>& path);

} // namespace nx::shell
