/*
 * Builds the main menu as a tree with its built-in English texts and derives each item's
 * positional language key. builtinMenuTree gives the tree. keyedMenuItems walks it depth first:
 * keyPositions renumbers each menu so that added items follow the known ones, and menuKey turns
 * the path of positions into a number. The entries returned point into the tree passed in, so that
 * tree must outlive them.
 */
#include "menu_tree.h"

#include "command_ids.h"

namespace nx::shell {

namespace {
// A leaf carrying a command id; sep() and sub() carry id 0, which marks them as no command.
MenuNode item(const char* text, int id) { return MenuNode{QString::fromUtf8(text), id, {}}; }
MenuNode sep() { return MenuNode{QStringLiteral("--"), 0, {}}; }
MenuNode sub(const char* text, std::vector<MenuNode> items)
{
    return MenuNode{QString::fromUtf8(text), 0, std::move(items)};
}
// An item beyond the menu that language files were first written for.
MenuNode added(MenuNode node)
{
    // Only this node is flagged: wrapping a submenu leaves its children as known items, so "Recent
    // Captures" is added while its "(Empty)" item keeps position 0 inside it.
    node.added = true;
    return node;
}
} // namespace

// Order matters beyond display: separators count as positions, and inserting an item not wrapped
// in added() would shift the keys of every later known item in that menu.
std::vector<MenuNode> builtinMenuTree()
{
    using namespace nx::cmd;
    return {
        sub("&File", {item("Save WorkSpace", SaveWorkspace), item("Load WorkSpace", LoadWorkspace), sep(),
                      item("Export As CSV File\tCtrl+V", ExportCsv),
                      item("Export As TXT File\tCtrl+T", ExportTxt),
                      item("Export As BMP File\tCtrl+B", ExportBmp), sep(),
                      item("&Print...\tCtrl+P", Print), item("Print Pre&view", PrintPreview),
                      item("P&rint Setup...", PrintSetup), sep(),
                      added(item("&Open Capture...\tCtrl+O", OpenCapture)),
                      added(item("&Save Capture...\tCtrl+S", SaveCapture)),
                      added(sub("Recent Captures", {item("(Empty)", RecentCaptureFirst)})), added(sep()),
                      added(item("Export As Session File...", ExportSession)),
                      added(item("Compare With...", CompareWith)), added(sep()),
                      item("E&xit", AppExit)}),
        sub("&View", {item("Toolbar", ViewToolbar), item("&Status Bar", ViewStatusBar),
                      item("Control Window", ControlWindow), sep(), item("Show Grid", ShowGrid),
                      item("Show Mark", ShowMark), item("Show Trigger", ShowTrigger),
                      item("Show Measure", ShowMeasure), sep(), item("Background Color", BackgroundColor),
                      sub("Application Look",
                          {item("Default", LookDefault), sep(), item("Sky Style", LookSky),
                           item("Blue Style", LookBlue), item("Aqua Style", LookAqua),
                           item("Black Style", LookBlack), item("Silver Style", LookSilver)}),
                      added(sep()), added(item("Decoded Packets", ShowPackets)),
                      added(item("Statistics", ShowStatistics))}),
        sub("Setup", {item("Signal Name Setup...\tAlt+S", SignalNameSetup),
                      item("Bus Setup...\tAlt+B", BusSetup), item("Trigger Setup...\tAlt+T", TriggerSetup),
                      item("Factory Setup", DefaultSetup), added(sep()),
                      added(item("Auto Save...", AutoSave))}),
        sub("Analyzer", {item("Scroll to First Sample\tF", ScrollFirst),
                         item("Scroll to Trigger\tT", ScrollTrigger),
                         item("Scroll to Last Sample\tL", ScrollLast),
                         sub("Scroll to Mark", {item("M1", ScrollMark1), item("M2", ScrollMark2)}), sep(),
                         item("New Mark", NewMark), item("New Measurement", NewMeasurement), sep(),
                         item("Zoom In\tI", ZoomIn), item("Zoom Out\tO", ZoomOut), item("Zoom All\tA", ZoomAll),
                         sep(), item("Plug-in Manager...", PluginManager), added(sep()),
                         added(item("&Find...\tCtrl+F", Find)),
                         added(item("Capture History", ShowHistory)),
                         added(item("Stop When...", StopWhen))}),
        sub("&Help", {item("Content...\tF1", HelpContents), item("&About NX...", About), sep(),
                      sub("Language", {item("Default(English)", LanguageDefault), sep()})}),
    };
}

std::vector<int> keyPositions(const std::vector<MenuNode>& items)
{
    // The first pass counts the known items so that added ones can be numbered from there.
    int known = 0;
    for (const MenuNode& n : items)
        known += n.added ? 0 : 1;
    std::vector<int> positions;
    positions.reserve(items.size());
    int nextKnown = 0;
    int nextAdded = known;
    for (const MenuNode& n : items)
        positions.push_back(n.added ? nextAdded++ : nextKnown++);
    return positions;
}

long long menuKey(const std::vector<int>& path)
{
    // 8 followed by two decimal digits per level: 800 + p, 80000 + 100p + q, …
    long long key = 8;
    // Each level appends two decimal digits: File > Exit, path {0, 11}, goes 8 → 800 → 80011; an
    // empty path yields 8.
    for (std::size_t level = 0; level < path.size(); ++level)
        key = key * 100 + path[level];
    return key;
}

namespace {
void collectKeys(const std::vector<MenuNode>& items, std::vector<int>& path, std::vector<KeyedMenuItem>& out)
{
    const std::vector<int> positions = keyPositions(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // path always holds the positions from the top menu down to the current item, and the pop
        // restores it for the next sibling.
        path.push_back(positions[i]);
        // The parent's entry goes out before its children, giving the depth-first order; the
        // pointer refers to the caller's vector, not a copy.
        out.push_back({menuKey(path), &items[i]});
        collectKeys(items[i].items, path, out);
        path.pop_back();
    }
}
} // namespace

std::vector<KeyedMenuItem> keyedMenuItems(const std::vector<MenuNode>& tree)
{
    std::vector<KeyedMenuItem> out;
    std::vector<int> path;
    collectKeys(tree, path, out);
    return out;
}

} // namespace nx::shell
