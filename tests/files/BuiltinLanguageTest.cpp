// The built-in English language file against its description, and the
// German file shipped beside the program against it.
#include <nx/language/BuiltinLanguage.h>
#include <nx/language/LanguageReader.h>

#include <QFile>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace nx::language;

namespace {

// Decodes file bytes into text the same way language files are decoded for reading.
QString decoded(const QByteArray& b) { return decodeLanguageText(b); }

// Menu keys of the built-in file, in file order.
const std::vector<std::pair<const char*, const char*>> kMenuKeys = {
    {"800", "&File"}, {"80000", "Save WorkSpace"}, {"80001", "Load WorkSpace"}, {"80002", "--"},
    {"80003", "Export As CSV File"}, {"80004", "Export As TXT File"}, {"80005", "Export As BMP File"},
    {"80006", "--"}, {"80007", "&Print..."}, {"80008", "Print Pre&view"}, {"80009", "P&rint Setup..."},
    {"80010", "--"}, {"80011", "E&xit"}, {"80012", "&Open Capture..."}, {"80013", "&Save Capture..."},
    {"80014", "Recent Captures"}, {"8001400", "(Empty)"}, {"80015", "--"},
    {"80016", "Export As Session File..."},
    {"80017", "Compare With..."}, {"801", "&View"}, {"80100", "Toolbar"}, {"80101", "&Status Bar"},
    {"80102", "Control Window"}, {"80103", "--"}, {"80104", "Show Grid"}, {"80105", "Show Mark"},
    {"80106", "Show Trigger"}, {"80107", "Show Measure"}, {"80108", "--"}, {"80109", "Background Color"},
    {"80110", "Application Look"}, {"8011000", "Default"}, {"8011001", "--"}, {"8011002", "Sky Style"},
    {"8011003", "Blue Style"}, {"8011004", "Aqua Style"}, {"8011005", "Black Style"},
    {"8011006", "Silver Style"}, {"80111", "--"}, {"80112", "Decoded Packets"}, {"80113", "Statistics"}, {"80300", "Scroll to First Sample"}, {"80301", "Scroll to Trigger"},
    {"80302", "Scroll to Last Sample"}, {"80303", "Scroll to Mark"}, {"8030300", "M1"}, {"8030300", "M2"},
    {"80304", "--"}, {"80305", "New Mark"}, {"80306", "New Measurement"}, {"80307", "--"},
    {"80308", "Zoom In"}, {"80309", "Zoom Out"}, {"80310", "Zoom All"}, {"80311", "--"},
    {"80312", "Plug-in Manager..."}, {"80313", "--"}, {"80314", "&Find..."}, {"80315", "Capture History"}, {"80316", "Stop When..."}, {"804", "&Help"}, {"80400", "Content..."}, {"80401", "&About NX..."},
    {"80402", "--"}, {"80403", "Language"}, {"8070500", "Default(English)"}, {"8070501", "--"},
    {"802", "Setup"}, {"80200", "Signal Name Setup..."}, {"80201", "Bus Setup..."},
    {"80202", "Trigger Setup..."}, {"80203", "Factory Setup"}, {"80204", "--"}, {"80205", "Auto Save..."}, {"803", "Analyzer"},
};

// Dialog caption keys, which follow the menu keys in the file.
const std::vector<std::pair<const char*, const char*>> kDialogKeys = {
    {"3", "Add"}, {"4", "Delete"}, {"5", "Edit"}, {"150", "Control Window"}, {"300", "measurement"},
    {"311", "Trigger Setup"}, {"329", "Signal name"}, {"330", "Bus Setup"}, {"334", "Mark"},
    {"335", "Measure"}, {"340", "Plug-in Manager"},
};

// Control keys in file order, not numeric order. Line by line only their keys are checked, since
// not all their texts are described; a known subset of captions is checked separately.
const std::vector<int> kControlKeys = {
    1000, 1001, 1003, 1005, 1006, 1007, 1010, 1013, 1012, 1093, 1094, 1101, 1108, 1110, 1112, 1113, 1115, 1117,
    1124, 1126, 1127, 1129, 1163, 1164, 1166, 1168, 1171, 1172, 1174, 1176, 1178, 1179, 1181, 1183,
    1185, 1187, 1189, 1191, 1192, 1205, 1209, 1135, 1136, 1137, 1141, 1142, 1143, 1144, 1145, 1146,
    1152, 1154, 1155, 1156, 1157, 1161, 1193, 1194, 1198, 1199, 1200, 1201, 1202, 1027, 1029, 1030,
    1037, 1045, 1047, 1048, 1051, 1052, 1053, 1055, 1060, 1062, 1069, 1075, 1078, 1080, 1081, 1084,
    1085, 1086, 1088, 1212, 1214, 1095, 1096, 1023, 1221, 1218, 1032, 1020,
};

// Texts of consecutive ids from 10000, in file order: index 23, Searching device..., is key 10023.
// Advance and Immediately appear twice, under different ids.
const char* const kStrings[] = {
    "Start", "Stop", "AUTO", "NORMAL", "SINGLE", "Rise", "Fall", "Rise or Fall", "None", "Next",
    "Current", "Previous", "Samples", "Signal ID", "Signal Name", "Pre-Trigger Pos:", "Placed",
    "Scroll to", "Save WorkSpace OK !", "Save WorkSpace Error !", "This is not a workspace file !",
    "Connected", "Capture...", "Searching device...", "Equal to Max", "Equal to Min or Max",
    "Not in range Min to Max", "In range Min to Max", "Plug-in", "Delete Mark", "Mark Property", "New",
    "Delete", "Property", "Display Format", "Display Style", "Display Order", "Display Color",
    "Show Property", "Binary", "Decimal", "Hex", "Analog", "Digital", "MSB on Top, LSB on Bottom",
    "LSB on Top, MSB on Bottom", "Trigger Type", "Single signal", "Bus", "Advance", "Immediately",
    "Rising edge", "Falling edge", "Rising or falling edge", "Data", "Data value delay", "Data and edge",
    "Advance", "Immediately",
};

// String ids of our own, after the described ones.
const std::vector<std::pair<const char*, const char*>> kOwnStrings = {
    {"10200", "This workspace file is damaged: a count is larger than the file can hold !"},
    {"10201", "File"},
    {"10300", "Logic Analyzer"},
    {"10202", "The decoders kept in this workspace file are damaged and were left out; the rest of the set-up was "
              "loaded."},
    // Captions of controls added to the described dialogs: the Plug-in
    // Manager's Add... and Remove, the generated decoder dialog's own rows.
    {"1240", "Add..."},
    {"1241", "Remove"},
    {"1242", "Ignore pulses under"},
    {"1243", "Colour"},
    {"1244", "ON"},
    {"1245", "Name"},
    // The Plug-in Manager's Python decoder buttons.
    {"1246", "Add Python decoder..."},
    {"1247", "Reload"},
    // The Statistics pane and the marks' readout.
    {"10310", "Channel"},
    {"10311", "Edges"},
    {"10312", "High pulses"},
    {"10313", "Low pulses"},
    {"10314", "Periods"},
    {"10315", "Count"},
    {"10316", "Min"},
    {"10317", "Max"},
    {"10318", "Mean"},
    {"10319", "Std dev"},
    {"10320", "Frequency"},
    {"10321", "Duty cycle"},
    {"10322", "Samples"},
    {"10323", "Whole capture"},
    {"10324", "from trigger"},
    // The question a set-up naming a Python decoder not added here asks.
    {"10325", "This set-up runs the Python decoder"},
    {"10326", "which was not added on this machine, or has changed since it was. A script is a program that runs "
              "with your rights: run it only if you trust it."},
    {"10327", "Run it?"},
    {"10328", "Python decoder"},
    // The History pane.
    {"10340", "Time"},
    {"10341", "Depth"},
    {"10342", "Rate"},
    {"10343", "Trigger"},
    {"10344", "Stop when"},
    {"10345", "matched"},
    {"10346", "no"},
    {"10347", "Follow newest"},
    // Setup > Auto Save..., with the history's memory budget.
    {"10348", "Auto Save"},
    {"10349", "Save captures automatically"},
    {"10350", "Browse..."},
    {"10351", "Every capture"},
    {"10352", "Only captures the Stop when expression matched"},
    {"10353", "No limit"},
    {"10354", "Number of files"},
    {"10355", "Total size (MiB)"},
    {"10356", "Folder"},
    {"10357", "Save"},
    {"10358", "Delete the oldest beyond"},
    {"10359", "Auto Save folder"},
    {"10360", "Keep captures in memory up to (MiB)"},
    {"10361", "at most %1 MiB, half of this machine's memory"},
    // File > Compare With...
    {"10362", "Compare With"},
    {"10363", "A capture file"},
    {"10364", "Browse..."},
    {"10365", "On the trigger"},
    {"10366", "On the first sample"},
    {"10367", "With an offset in samples"},
    {"10368", "Sample s of the shown capture meets sample s + offset of the other."},
    {"10369", "samples"},
    {"10370", "An edge that moved by at most this many samples is no difference."},
    {"10371", "Compare with:"},
    {"10372", "Capture file:"},
    {"10373", "Line up:"},
    {"10374", "Offset:"},
    {"10375", "Tolerance:"},
    {"10376", "Channel / frame"},
    {"10377", "Differing samples"},
    {"10378", "First difference"},
    {"10379", "Compare"},
    {"10380", "Close"},
    {"10381", "Only here: %1"},
    {"10382", "Only there: %1"},
    {"10383", "No sample of the shown capture meets one of the other at that alignment."},
    {"10384", "The captures agree on samples %1 to %2."},
    {"10385", "Compared samples %1 to %2: %3 channel(s) differ, %4 decoded frame(s) in only one."},
    {"10386", "Capture Files"},
    {"10387", "All Files"},
    {"10388", "Kept capture of %1 (%2 samples)"},
    {"10389", "A capture file is being read or written; compare once that is done."},
    {"10390", "There is no capture to compare."},
    {"10391", "The offset must be a whole number of samples."},
    {"10392", "That capture is no longer kept in memory."},
    {"10393", "Choose the capture file to compare with."},
    {"10394", "Comparing..."},
    {"10395", "Comparing with %1..."},
    {"10396", "The compare was cancelled."},
    {"10397", "%1: the capture holds no samples"},
    {"10398", "The decoders kept with this capture are damaged and were left out; the rest of the set-up was loaded."},
};

// Captions of control keys that the dialogs' descriptions give.
const std::vector<std::pair<int, const char*>> kKnownCaptions = {
    {1000, "Horizontal"}, {1001, "Sample Rate"}, {1003, "Sample Depth"}, {1005, "Threshold"},
    {1006, "Level A"}, {1007, "Level B"},
    {1010, "Trigger"}, {1013, "Trigger Condition"}, {1012, "Force Trigger"}, {1101, "Single"},
    {1093, "Center the window"}, {1094, "Samples"}, {1108, "Name"}, {1110, "Color"}, {1112, "Position"},
    {1113, "From"}, {1115, "To"}, {1117, "Measure"}, {1161, "Reverse"},
    {1191, "Data is avalible when CS is low"}, {1027, "Trigger A Condition"}, {1060, "Trigger B Condition"},
    {1029, "While value of"}, {1062, "While value of"}, {1052, "Relative Trigger Value:"},
    {1212, "Only Trigger A is Satisfied"}, {1096, "Both Trigger A and Trigger B are Satisfied"},
    {1023, "Target Bus"}, {1221, "continue"}, {1218, "Target Signal"}, {1032, "occur"},
    {1020, "Target Signal"},
};

} // namespace

// FF FE is the UTF-16 little-endian byte order mark, and two bytes per code unit keep the size
// even.
TEST(BuiltinLanguage, BytesAreUtf16WithMarkAndCrLfLines)
{
    const QByteArray b = builtinLanguageBytes();
    // At least the two mark bytes must be present before they are read.
    ASSERT_GE(b.size(), 2);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(b[1]), 0xFE);
    EXPECT_EQ(b.size() % 2, 0);
    // The described file is 7854 bytes; ours carries captions of our own for
    // the controls whose captions are not described, the threshold levels,
    // the File menu's capture items, Export As Session File and Compare With,
    // Analyzer's Find, View's Decoded Packets and Statistics,
    // the controls added to the decoder dialogs, the Python decoders' texts,
    // the History pane's, the Auto Save dialog's and the Compare With
    // dialog's texts and texts of our own, and comes to 13798.
    EXPECT_EQ(b.size(), 13798);

    const QString text = decoded(b);
    // Every line end is CR LF; there is no lone CR or LF, and no line end at the end.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 331);
    EXPECT_EQ(text.count(QLatin1Char('\r')), 331);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 331);
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // With no trailing line end, 331 separators split into 332 real lines: the [App] header and
    // 331 key lines.
    ASSERT_EQ(lines.size(), 332);
    EXPECT_EQ(lines[0], QStringLiteral("[App]"));
    // The file opens with an [App] section whose first entry names the language.
    EXPECT_EQ(lines[1], QStringLiteral("8888=English"));
}

// Builds the whole expected key sequence and compares it line by line, so an added, dropped or
// reordered key fails here.
TEST(BuiltinLanguage, KeysInFileOrderAsDescribed)
{
    // Splitting on CR LF alone is enough because the previous check shows there is no lone CR or
    // LF.
    const QStringList lines = decoded(builtinLanguageBytes()).split(QStringLiteral("\r\n"));
    // The name entry comes first, then menus, dialogs, controls, the numbered strings and our own
    // strings.
    std::vector<std::pair<QString, QString>> expected{{QStringLiteral("8888"), QStringLiteral("English")}};
    for (const auto& [k, t] : kMenuKeys)
        expected.emplace_back(QString::fromLatin1(k), QString::fromLatin1(t));
    for (const auto& [k, t] : kDialogKeys)
        expected.emplace_back(QString::fromLatin1(k), QString::fromLatin1(t));
    // Remembers where the control keys start, so the loop below can relax its text check for
    // exactly that range.
    const std::size_t controlsAt = expected.size();
    for (int id : kControlKeys)
        expected.emplace_back(QString::number(id), QString());
    // The numbered strings take ids 10000 to 10058, one per entry of kStrings.
    int id = 10000;
    for (const char* t : kStrings)
        expected.emplace_back(QString::number(id++), QString::fromLatin1(t));
    // Our own strings follow as listed, including out-of-order ids such as 10300 before 10202, and
    // the two Browse... texts under different ids.
    for (const auto& [k, t] : kOwnStrings)
        expected.emplace_back(QString::fromLatin1(k), QString::fromLatin1(t));
    // 1 name + 76 menu + 11 dialog + 94 control + 59 string + 90 own = 331 key lines, one per line
    // after [App].
    ASSERT_EQ(expected.size(), 331u);
    ASSERT_EQ(lines.size(), 332);

    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The index is offset by one to skip the [App] header; the reported line number i + 2 is
        // therefore one-based.
        const QString& line = lines[static_cast<qsizetype>(i) + 1];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The '=' must exist and must not come first, so every key is non-empty; the text after
        // the first '=' is the value.
        ASSERT_GT(eq, 0) << line.toStdString();
        EXPECT_EQ(line.left(eq), expected[i].first) << "line " << i + 2;
        const bool control = i >= controlsAt && i < controlsAt + kControlKeys.size();
        // Control captions only need to be present; the ones with described texts are checked
        // through the parsed table below.
        if (control)
            EXPECT_FALSE(line.mid(eq + 1).isEmpty()) << line.toStdString();
        else
            EXPECT_EQ(line.mid(eq + 1), expected[i].second) << "line " << i + 2;
    }

    // The parsed table is looked up by numeric key, which checks that the reader maps these lines
    // to the same captions.
    const LanguageTable table = parseLanguage(builtinLanguageBytes());
    for (const auto& [key, caption] : kKnownCaptions)
        EXPECT_EQ(table.text(key), QString::fromLatin1(caption)) << key;
    // The first of the two 8030300 lines wins.
    EXPECT_EQ(table.text(8030300), QStringLiteral("M1"));
}

// Checks the German file shipped beside the program against the built-in English one: same byte
// order mark, same keys, its own name, and words actually translated.
TEST(ShippedLanguage, GermanKeysTheSameSetAsEnglish)
{
    // The language directory comes from a build-time macro, joined to the file name by string
    // literal concatenation.
    const QByteArray german = readLanguageFile(QStringLiteral(NX_LANGUAGE_DIR "/Deutsch.lug"));
    // An empty result would make the two byte checks below index past its end.
    ASSERT_FALSE(german.isEmpty());
    EXPECT_EQ(static_cast<unsigned char>(german[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(german[1]), 0xFE);
    const LanguageTable de = parseLanguage(german);
    // The English side comes from the built-in bytes, not a file, so the German keys are held to
    // what the program itself carries.
    const LanguageTable en = parseLanguage(builtinLanguageBytes());
    // Both files must hold the same keys in the same order, which also lets texts()[i] below refer
    // to the same key in each table.
    EXPECT_EQ(de.keys(), en.keys());
    EXPECT_EQ(languageNameOf(de), QStringLiteral("Deutsch"));
    // Texts that are words are translated (numbers, letters and separators may stay).
    int same = 0;
    // Counts texts left identical to English. Texts of six characters or fewer, such as --, M1 or
    // Hex, are skipped because they may rightly stay the same.
    for (qsizetype i = 0; i < en.keys().size(); ++i)
        same += de.texts()[i] == en.texts()[i] && en.texts()[i].size() > 6;
    // Up to nine longer identical texts are tolerated.
    EXPECT_LT(same, 10);
    // 10023 is index 23 of kStrings, the device search message.
    EXPECT_EQ(de.text(10023), QStringLiteral("Suche Gerät..."));
}
