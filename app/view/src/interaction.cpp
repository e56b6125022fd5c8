/*
 * Supports the waveform view's interaction. It hit-tests and drags marks, builds the analyser and
 * mark context menus with translated texts, and applies the name pane's row options to the
 * selected record. rowCommandState reports whether each of those options is enabled and checked.
 */
#include "nx/view/interaction.h"

#include "nx/view/zoomscroll.h"

#include <cmath>
#include <cstdlib>

namespace nx::view {

int hitMarkAt(const std::vector<MarkRecord>& marks, const Horizontal& h, int x, std::uint32_t count)
{
    // The first mark in list order that lies within kMarkHitDistance pixels wins.
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const std::int32_t shown = shownMarkPosition(marks[i].position, count);
        // The difference is taken in long long, so extreme coordinates cannot overflow.
        const long long dx = static_cast<long long>(sampleToX(h, shown)) - x;
        if (std::llabs(dx) < kMarkHitDistance)
            return static_cast<int>(i);
    }
    return -1;
}

std::uint32_t dragMarkPosition(std::uint32_t valueAtPress, int pressX, int x, double zoom, std::uint32_t count)
{
    if (!(zoom > 0.0))
        return clampToCapture(valueAtPress, count);
    // The mark follows the pointer by whole samples. For example, with a press at x 300 on sample
    // 1000 and zoom 2, moving to 340 gives moved -20 and position 1020. The result stays within 0
    // to count - 1.
    const double moved = std::trunc(static_cast<double>(pressX - x) / zoom);
    const double p = static_cast<double>(valueAtPress) - moved;
    if (p <= 0.0)
        return 0;
    if (p >= static_cast<double>(count))
        return clampToCapture(static_cast<std::int64_t>(count) - 1, count);
    return clampToCapture(static_cast<std::int64_t>(p), count);
}

namespace {

MenuEntry item(int textId, const char16_t* text, int id) { return MenuEntry{textId, text, id, {}}; }
// A separator is an all-default entry: no text, id 0 and no sub-items.
MenuEntry separator() { return MenuEntry{}; }

// Puts the language's texts on the entries that have a language id.
void translate(std::vector<MenuEntry>& entries, const MenuTextLookup& texts)
{
    for (MenuEntry& e : entries) {
        // Entries with text id 0 keep their given text, as do those whose lookup returns nothing
        // or "--". Sub-items are translated recursively.
        if (e.textId != 0)
            if (const auto t = texts(e.textId); t && *t != u"--")
                e.text = *t;
        translate(e.items, texts);
    }
}

} // namespace

std::vector<MenuEntry> analyzerMenu(const std::vector<MarkRecord>& marks, const MenuTextLookup& texts)
{
    std::vector<MenuEntry> menu{
        item(80104, u"Show Grid", cmd::ShowGrid),
        item(80105, u"Show Mark", cmd::ShowMark),
        item(80106, u"Show Trigger", cmd::ShowTrigger),
        separator(),
        MenuEntry{10028, u"Plug-in", 0,
                  {item(0, u"I2C", cmd::PluginI2c), item(0, u"UART", cmd::PluginUart), item(0, u"SPI", cmd::PluginSpi)}},
        separator(),
        item(80305, u"New Mark", cmd::NewMark),
        item(80306, u"New Measurement", cmd::NewMeasurement),
    };
    // Translation runs before the mark entries are appended, so those are composed from their own
    // texts below.
    if (texts)
        translate(menu, texts);
    if (marks.empty())
        return menu;
    // "%s %s" of the language's text (empty when it has none) and the name.
    const auto markText = [&texts](int textId, const char16_t* english, const std::u16string& name) {
        // With a lookup, a missing text leaves an empty word, giving " name"; without a lookup,
        // the English word is used.
        const std::u16string word = texts ? texts(textId).value_or(std::u16string()) : std::u16string(english);
        return word + u" " + name;
    };
    // Item ids leave room for this many marks.
    const std::size_t n = std::min<std::size_t>(marks.size(), cmd::PlaceMarkLast - cmd::PlaceMarkFirst + 1);
    menu.push_back(separator());
    for (std::size_t i = 0; i < n; ++i)
        menu.push_back(item(10016, markText(10016, u"Placed", marks[i].name).c_str(),
                            cmd::PlaceMarkFirst + static_cast<int>(i)));
    menu.push_back(separator());
    // Scroll entries are further capped by the id gap up to PlaceMarkFirst, so their ids never
    // reach the Place range.
    for (std::size_t i = 0; i < n && i < cmd::PlaceMarkFirst - cmd::ScrollToMarkFirst; ++i)
        menu.push_back(item(10017, markText(10017, u"Scroll to", marks[i].name).c_str(),
                            cmd::ScrollToMarkFirst + static_cast<int>(i)));
    return menu;
}

std::vector<MenuEntry> markMenu(const MenuTextLookup& texts)
{
    std::vector<MenuEntry> menu{item(80305, u"New Mark", cmd::NewMark), item(10029, u"Delete Mark", cmd::DeleteMark),
                                item(10030, u"Mark Property", cmd::MarkProperty)};
    if (texts)
        translate(menu, texts);
    return menu;
}

// These are the options that applyRowOption or applyRowColor apply; ShowProperty is not among
// them.
bool isRowOptionCommand(int id)
{
    switch (id) {
    case cmd::FormatBinary:
    case cmd::FormatDecimal:
    case cmd::FormatHex:
    case cmd::StyleAnalog:
    case cmd::StyleDigital:
    case cmd::OrderMsbOnTop:
    case cmd::OrderLsbOnTop:
    case cmd::DisplayColor:
        return true;
    default:
        return false;
    }
}

namespace {

BusRecord* selectedOf(std::vector<BusRecord>& records, int selected)
{
    if (selected < 0 || static_cast<std::size_t>(selected) >= records.size())
        return nullptr;
    return &records[static_cast<std::size_t>(selected)];
}

} // namespace

RowChange applyRowOption(std::vector<BusRecord>& records, int selected, int id)
{
    // There is no change when the selection is out of range, the id is unknown, or the value is
    // already set.
    BusRecord* r = selectedOf(records, selected);
    if (!r)
        return {};
    // The first flag reports a change. The second asks for the name pane to be refreshed too,
    // which only style changes and MSB on top request.
    auto set = [](auto& field, auto value, bool names) {
        if (field == value)
            return RowChange{};
        field = value;
        return RowChange{true, names};
    };
    switch (id) {
    case cmd::FormatBinary: return set(r->displayFormat, std::int32_t{0}, false);
    case cmd::FormatDecimal: return set(r->displayFormat, std::int32_t{1}, false);
    case cmd::FormatHex: return set(r->displayFormat, std::int32_t{2}, false);
    case cmd::StyleAnalog: return set(r->displayStyle, std::int16_t{0}, true);
    case cmd::StyleDigital: return set(r->displayStyle, std::int16_t{1}, true);
    // MSB on top reorders the member rows in the pane; LSB on top only
    // repaints the view (the pane follows at its next repaint).
    case cmd::OrderMsbOnTop: return set(r->displayOrder, std::int16_t{1}, true);
    case cmd::OrderLsbOnTop: return set(r->displayOrder, std::int16_t{0}, false);
    default: return {};
    }
}

RowChange applyRowColor(std::vector<BusRecord>& records, int selected, std::uint32_t color)
{
    BusRecord* r = selectedOf(records, selected);
    if (!r || r->color == color)
        return {};
    // A colour change raises both flags, so the name pane repaints as well.
    r->color = color;
    return {true, true};
}

RowCommandState rowCommandState(const std::vector<BusRecord>& records, int selected, int id)
{
    // Format and style stay enabled without a selection, while the order options require one. Each
    // checked state mirrors the value applyRowOption writes, and DisplayColor is never checked.
    const bool has = selected >= 0 && static_cast<std::size_t>(selected) < records.size();
    const BusRecord* r = has ? &records[static_cast<std::size_t>(selected)] : nullptr;
    switch (id) {
    case cmd::FormatBinary: return {true, r && r->displayFormat == 0};
    case cmd::FormatDecimal: return {true, r && r->displayFormat == 1};
    case cmd::FormatHex: return {true, r && r->displayFormat == 2};
    case cmd::StyleAnalog: return {true, r && r->displayStyle == 0};
    case cmd::StyleDigital: return {true, r && r->displayStyle == 1};
    case cmd::OrderMsbOnTop: return {has, r && r->displayOrder == 1};
    case cmd::OrderLsbOnTop: return {has, r && r->displayOrder == 0};
    case cmd::DisplayColor: return {true, false};
    default: return {false, false};
    }
}

} // namespace nx::view
