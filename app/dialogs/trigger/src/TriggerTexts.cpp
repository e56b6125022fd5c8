/*
 * Supplies the texts of the trigger dialogs by numeric id. englishText binary-searches a fixed
 * table sorted by id and gives an empty string for an unknown id. triggerText prefers the entry in
 * the language table for the widget's context, and falls back to English when that table has no
 * entry or only a separator. The static_assert checks the ordering the search relies on at compile
 * time.
 */
#include "nx/dialogs/trigger/TriggerTexts.h"

#include <nx/language/LanguageTable.h>
#include <nx/language/TranslateDialog.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace nx::dialogs::trigger {
namespace {

// One English text keyed by its control, page or string id.
struct Entry {
    int id;
    const char* text;
};

// Sorted by id.
constexpr Entry kEnglish[] = {
    // Buttons
    {1, "OK"},
    // Dialog and page titles
    {311, "Trigger Setup"},
    {312, "Edge"},
    {322, "BUS"},
    {323, "Advance"},
    {325, "Immediately"},
    // Control captions
    {1020, "Target Signal"},
    {1023, "Target Bus"},
    {1025, "="},
    {1027, "Trigger A Condition"},
    {1029, "While value of"},
    {1030, "For duration"},
    {1032, "occur"},
    {1034, "MIN"},
    {1037, "Data"},
    {1039, "MAX"},
    {1041, "MIN"},
    {1045, "Duration"},
    {1047, "occur"},
    {1048, "While edge of"},
    {1051, "Edge"},
    {1052, "Relative Trigger Value:"},
    {1053, "While"},
    {1055, "Value of"},
    {1056, "="},
    {1060, "Trigger B Condition"},
    {1062, "While value of"},
    {1064, "MAX"},
    {1066, "MIN"},
    {1069, "Data"},
    {1071, "MAX"},
    {1073, "MIN"},
    {1075, "For duration"},
    {1078, "Duration"},
    {1080, "occur"},
    {1081, "While edge of"},
    {1084, "Edge"},
    {1085, "Relative Trigger Value:"},
    {1086, "While"},
    {1088, "Value of"},
    {1089, "="},
    {1095, "Either Trigger A or Trigger B is Satisfied"},
    {1096, "Both Trigger A and Trigger B are Satisfied"},
    {1097, "Trigger Mode"},
    {1212, "Only Trigger A is Satisfied"},
    {1214, "Only Trigger B is Satisfied"},
    {1216, "MAX"},
    {1218, "Target Signal"},
    {1221, "continue"},
    // Strings
    {10005, "Rise"},
    {10006, "Fall"},
    {10007, "Rise or Fall"},
    {10008, "None"},
    {10009, "Next"},
    {10010, "Current"},
    {10011, "Previous"},
    {10012, "Samples"},
    {10015, "Pre-Trigger Pos:"},
    {10024, "Equal to Max"},
    {10025, "Equal to Min or Max"},
    {10026, "Not in range Min to Max"},
    {10027, "In range Min to Max"},
    {10046, "Trigger Type"},
    {10047, "Single signal"},
    {10048, "Bus"},
    {10049, "Advance"},
    {10050, "Immediately"},
    {10051, "Rising edge"},
    {10052, "Falling edge"},
    {10053, "Rising or falling edge"},
    {10054, "Data"},
    {10055, "Data value delay"},
    {10056, "Data and edge"},
    {10057, "Advance"},
    {10058, "Immediately"},
    {10059, "There is no bus to trigger on. Add a bus with Bus Setup first, or choose another trigger type."},
    {10060, "The chosen bus has no signal to trigger on."},
};

// An entry added out of order fails the build; without this check, lower_bound could miss ids
// without any error. Equal neighbouring ids still pass, and the lookup then finds the first of
// them.
static_assert(std::is_sorted(std::begin(kEnglish), std::end(kEnglish),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));

} // namespace

QString englishText(int id)
{
    // lower_bound stops at the first entry whose id is not below the key. For id 1024 it lands on
    // 1025, and since the ids differ the result is an empty string.
    const auto it = std::lower_bound(std::begin(kEnglish), std::end(kEnglish), id,
                                     [](const Entry& e, int key) { return e.id < key; });
    if (it == std::end(kEnglish) || it->id != id)
        return QString();
    return QString::fromUtf8(it->text);
}

QString triggerText(const QWidget* context, int id)
{
    const auto text = nx::language::languageTableFor(context).find(id);
    // A separator entry is treated like a missing one, so the English text is shown instead.
    if (text && !nx::language::isSeparatorText(*text))
        return *text;
    return englishText(id);
}

} // namespace nx::dialogs::trigger
