#pragma once
// What the mouse and the menus do in the waveform view, apart from the
// widget: finding and dragging marks, the context menus' items, and the
// display options of the selected record.
#include "nx/view/geometry.h"

#include <nx/measure/MarkRecord.h>
#include <nx/model/BusRecord.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nx::view {

// Command ids of the view's menus.
namespace cmd {
inline constexpr int NewMark = 32780;
inline constexpr int NewMeasurement = 32781;
inline constexpr int DeleteMark = 32820;
inline constexpr int MarkProperty = 32824;
inline constexpr int ShowGrid = 32821;
inline constexpr int ShowMark = 32823;
inline constexpr int ShowTrigger = 32822;
inline constexpr int PluginI2c = 32841;
inline constexpr int PluginUart = 32842;
inline constexpr int PluginSpi = 32843;
inline constexpr int FormatBinary = 32802;
inline constexpr int FormatDecimal = 32803;
inline constexpr int FormatHex = 32804;
inline constexpr int StyleAnalog = 32806;
inline constexpr int StyleDigital = 32807;
inline constexpr int OrderMsbOnTop = 32818;
inline constexpr int OrderLsbOnTop = 32819;
inline constexpr int DisplayColor = 32816;
inline constexpr int ScrollToMarkFirst = 10001; // + mark index, up to 10499
inline constexpr int PlaceMarkFirst = 10500;    // + mark index, up to 11001
inline constexpr int PlaceMarkLast = 11001;
} // namespace cmd

// A mark is hit when its line is less than this many pixels from x.
inline constexpr int kMarkHitDistance = 5;

// The first mark, in list order, whose line is within kMarkHitDistance of
// x; -1 when none. A mark beyond the capture is taken where it is drawn, on
// the last sample; its position stays as it is.
int hitMarkAt(const std::vector<MarkRecord>& marks, const Horizontal& h, int x, std::uint32_t count);

// Position of a dragged mark: where it was at the press, moved by the
// samples the mouse travelled, limited to the capture.
std::uint32_t dragMarkPosition(std::uint32_t valueAtPress, int pressX, int x, double zoom, std::uint32_t count);

// One entry of a context menu: a command, a separator (id 0, no items) or
// a submenu (id 0, items). Texts carry their language id for relabelling.
struct MenuEntry {
    int textId = 0;
    std::u16string text;
    int id = 0;
    std::vector<MenuEntry> items;
    bool isSeparator() const { return id == 0 && items.empty(); }
};

// The text of a language id in the language in use; nothing when the
// language has none. Without a lookup the menus carry their English texts.
using MenuTextLookup = std::function<std::optional<std::u16string>(int textId)>;

// The "Analyzer" context menu: the show switches, the plug-in submenu, New
// Mark and New Measurement; with marks, a "Placed" and a "Scroll to" group.
// An item whose language has no text for its id keeps its English text; the
// mark items read "%s %s" of text 10016 or 10017 and the mark's name.
std::vector<MenuEntry> analyzerMenu(const std::vector<MarkRecord>& marks, const MenuTextLookup& texts = {});
// The menu of a right click on a mark.
std::vector<MenuEntry> markMenu(const MenuTextLookup& texts = {});

// The display-option commands of the selected record (format, style,
// order, colour) and what changing one asks for.
struct RowChange {
    bool changed = false;     // the record's option was changed
    bool repaintNames = false; // post 1126: the name pane's rows changed
};
bool isRowOptionCommand(int id);
// Applies format, style or order command `id` to records[selected].
// Nothing when there is no such record or it already has that value.
RowChange applyRowOption(std::vector<BusRecord>& records, int selected, int id);
// Sets the record's colour (Display Color after its dialog).
RowChange applyRowColor(std::vector<BusRecord>& records, int selected, std::uint32_t color);
// Menu state of a row command for the selected record: enabled, and
// whether it carries a check mark.
struct RowCommandState {
    bool enabled = false;
    bool checked = false;
};
RowCommandState rowCommandState(const std::vector<BusRecord>& records, int selected, int id);

} // namespace nx::view
