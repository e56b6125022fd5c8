/*
 * Checks the shell's pure logic with fixed inputs and no windows: typed-voltage parsing, knob
 * angles turned into rate-index and threshold steps, status-bar texts, the built-in menu tree and
 * its numeric keys, and command-line start options. KnobTracker keeps state: each turn is measured
 * from the angle given to the previous call, and a fresh tracker starts at zero. The menu tests
 * walk one tree from builtinMenuTree, and keyedMenuItems returns pointers into that tree.
 */
#include "control_logic.h"
#include "status_texts.h"
#include "menu_tree.h"
#include "nx_app.h"

#include <gtest/gtest.h>

#include <map>

using namespace nx::shell;

// Leading spaces and tabs are skipped, but a newline is not ("\n2" gives 0). Hex and "inf" read as
// 0. An exponent counts only when digits follow it: "1e1x" gives 10, while "1e" stops before the e
// and gives 1.
TEST(TypedVoltage, ReadsTheLeadingDecimalNumber)
{
    const struct {
        const char* text;
        double volts;
    } cases[] = {
        {"2.5", 2.5},   {"  \t1.25V", 1.25}, {"abc", 0.0},  {"", 0.0},      {"-3", -3.0},
        {"7", 7.0},     {".5", 0.5},         {"1e1x", 10.0}, {"1e", 1.0},   {"+.", 0.0},
        {"0x1A", 0.0},  {"inf", 0.0},        {"\n2", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseTypedVoltage(c.text), c.volts) << c.text;
}

TEST(Knob, RateKnobTurnsTowardFasterRatesAsTheAngleGrows)
{
    KnobTracker k;
    // A fresh tracker measures from angle 0, and the result is the change divided by 3.14, in half
    // turns.
    EXPECT_DOUBLE_EQ(k.turn(1.0), 1.0 / 3.14);
    // +1.57 from 2MS/s (17) moves 7 positions: 12.5MS/s (10).
    KnobTracker r;
    // The first turn only sets the angle, so the next one measures 2.57 - 1.0 = 1.57, or 0.5 half
    // turn. At 15 steps per half turn, 0.5 * 15 = 7.5 truncates to 7 steps toward lower indexes.
    r.turn(1.0);
    EXPECT_EQ(rateIndexAfterTurn(17, r.turn(2.57)), 10);
    // -1.57 from 1KS/s (32) moves past the end: the last entry (38).
    KnobTracker s;
    // From 3.0 to 1.43 is -0.5 half turn, which moves 7 steps up. 32 + 7 = 39 is clamped to the
    // last index, 38.
    s.turn(3.0);
    EXPECT_EQ(rateIndexAfterTurn(32, s.turn(1.43)), 38);
}

TEST(Knob, AJumpOfHalfATurnOrMoreIsTakenTheOtherWayRound)
{
    KnobTracker k;
    k.turn(0.2);
    // 0.2 → 6.0 looks like +5.8 but is the knob passing zero: -0.48 rad.
    const double t = k.turn(6.0);
    EXPECT_NEAR(t, (6.0 - (0.2 + 6.28)) / 3.14, 1e-12);
    EXPECT_GT(rateIndexAfterTurn(17, t), 17);
    KnobTracker back;
    back.turn(6.0);
    // The other way round, 0.2 - 6.0 = -5.8 gets 6.28 added, giving +0.48 rad.
    EXPECT_NEAR(back.turn(0.2), (0.2 - (6.0 - 6.28)) / 3.14, 1e-12);
}

TEST(Knob, SmallMovementsChangeNothingAndLimitsHold)
{
    // 0.06 * 15 = 0.9 truncates to zero steps.
    EXPECT_EQ(rateIndexAfterTurn(17, 0.06), 17); // below 1/15 of a half turn
    // Index 0 is the lower limit, so a positive turn cannot go below it.
    EXPECT_EQ(rateIndexAfterTurn(0, 1.0), 0);
    EXPECT_DOUBLE_EQ(thresholdAfterTurn(1.5, 1.0), 1.55);
    // Thresholds are clamped to the range -6.0 to 6.0 in both directions.
    EXPECT_DOUBLE_EQ(thresholdAfterTurn(5.99, 1.0), 6.0);
    EXPECT_DOUBLE_EQ(thresholdAfterTurn(-5.99, -1.0), -6.0);
}

TEST(StatusTexts, DateTimeAndProgress)
{
    // Day, month and four-digit year with dashes, two spaces, then 24-hour hours and minutes.
    EXPECT_EQ(formatStatusDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), QStringLiteral("05-03-2024  09:07"));
    // With a zero total the result is 0 instead of a division by zero.
    EXPECT_EQ(fetchProgress(0, 0), 0);
    // Fetch progress fills only 0 to 50 and rounds down: 1024 of 2048 gives 25, and 2047 of 2048
    // gives 49, not 50.
    EXPECT_EQ(fetchProgress(1024, 2048), 25);
    EXPECT_EQ(fetchProgress(2047, 2048), 49);
    EXPECT_EQ(fetchProgress(2048, 2048), 50);
    // Totals this large must still give 50, so the product in the scaling must not overflow.
    EXPECT_EQ(fetchProgress(67108352u, 67108352u), 50);
}

TEST(MenuTree, PositionalKeysMatchTheBuiltInLanguageTable)
{
    const auto tree = builtinMenuTree();
    ASSERT_EQ(tree.size(), 5u);
    // Keys start at 8 followed by two decimal digits per level: {3, 12} gives 8, 03, 12, which is
    // 80312.
    EXPECT_EQ(menuKey({0}), 800);
    EXPECT_EQ(menuKey({3, 12}), 80312);
    EXPECT_EQ(menuKey({1, 10, 6}), 8011006);
    EXPECT_EQ(menuKey({1, 2, 3, 4}), 801020304);
    // Paths are positions as shown.
    const struct {
        std::vector<int> path;
        const char* text;
    } items[] = {
        {{0, 3}, "Export As CSV File"}, {{0, 18}, "E&xit"},          {{1, 7}, "Show Measure"},
        {{0, 15}, "Export As Session File..."}, {{0, 16}, "Compare With..."},
        {{1, 10, 6}, "Silver Style"},   {{2, 3}, "Factory Setup"},    {{3, 3, 1}, "M2"},
        {{3, 12}, "Plug-in Manager..."}, {{0, 11}, "&Open Capture..."}, {{0, 13, 0}, "(Empty)"}, {{3, 14}, "&Find..."}, {{4, 3, 0}, "Default(English)"}, {{4, 1}, "&About NX..."},
    };
    for (const auto& it : items) {
        // Each path starts at a top-level menu; at() makes a bad position throw instead of reading
        // past the items.
        const MenuNode* n = &tree[static_cast<std::size_t>(it.path[0])];
        for (std::size_t i = 1; i < it.path.size(); ++i)
            n = &n->items.at(static_cast<std::size_t>(it.path[i]));
        // Only the part before the first tab is compared; any shortcut text after it is ignored.
        EXPECT_EQ(n->text.split(QLatin1Char('\t')).first(), QString::fromUtf8(it.text));
    }
}

TEST(MenuTree, KnownItemsKeepTheirKeysWhereverAddedItemsAreShown)
{
    // The menu keys language files are written for, with the item each names.
    const std::vector<std::pair<long long, const char*>> known = {
        {800, "&File"}, {80000, "Save WorkSpace"}, {80001, "Load WorkSpace"}, {80002, "--"},
        {80003, "Export As CSV File"}, {80004, "Export As TXT File"}, {80005, "Export As BMP File"},
        {80006, "--"}, {80007, "&Print..."}, {80008, "Print Pre&view"}, {80009, "P&rint Setup..."},
        {80010, "--"}, {80011, "E&xit"}, {801, "&View"}, {80100, "Toolbar"}, {80101, "&Status Bar"},
        {80102, "Control Window"}, {80103, "--"}, {80104, "Show Grid"}, {80105, "Show Mark"},
        {80106, "Show Trigger"}, {80107, "Show Measure"}, {80108, "--"}, {80109, "Background Color"},
        {80110, "Application Look"}, {8011000, "Default"}, {8011001, "--"}, {8011002, "Sky Style"},
        {8011003, "Blue Style"}, {8011004, "Aqua Style"}, {8011005, "Black Style"}, {8011006, "Silver Style"},
        {802, "Setup"}, {80200, "Signal Name Setup..."}, {80201, "Bus Setup..."}, {80202, "Trigger Setup..."},
        {80203, "Factory Setup"}, {803, "Analyzer"}, {80300, "Scroll to First Sample"},
        {80301, "Scroll to Trigger"}, {80302, "Scroll to Last Sample"}, {80303, "Scroll to Mark"},
        {8030300, "M1"}, {80304, "--"}, {80305, "New Mark"}, {80306, "New Measurement"}, {80307, "--"},
        {80308, "Zoom In"}, {80309, "Zoom Out"}, {80310, "Zoom All"}, {80311, "--"},
        {80312, "Plug-in Manager..."}, {804, "&Help"}, {80400, "Content..."}, {80401, "&About NX..."},
        {80402, "--"}, {80403, "Language"}, {8040300, "Default(English)"},
    };
    // Items beyond those, with the keys they get after the known items of their menu.
    const std::vector<std::pair<long long, const char*>> added = {
        {80012, "&Open Capture..."}, {80013, "&Save Capture..."}, {80014, "Recent Captures"},
        {8001400, "(Empty)"},        {80015, "--"},               {80016, "Export As Session File..."},
        {80017, "Compare With..."},  {80018, "--"},               {80111, "--"},
        {80112, "Decoded Packets"},  {80113, "Statistics"},       {80313, "--"},
        {80314, "&Find..."},
        {80204, "--"}, {80205, "Auto Save..."},
        {80315, "Capture History"}, {80316, "Stop When..."},
    };
    std::map<long long, QString> shown;
    const std::vector<MenuNode> tree = builtinMenuTree(); // the items point into it
    // The keys depend on where items are shown, so every shown item must map to a unique key.
    for (const KeyedMenuItem& k : keyedMenuItems(tree)) {
        // emplace returns false when the key is already present, which flags two items sharing one
        // key.
        EXPECT_TRUE(shown.emplace(k.key, k.node->text.section(QLatin1Char('\t'), 0, 0)).second)
            << "two items share key " << k.key;
    }
    for (const auto& list : {known, added})
        for (const auto& [key, text] : list) {
            // A missing key stops that check before operator[] would insert an empty text.
            ASSERT_TRUE(shown.count(key)) << key;
            EXPECT_EQ(shown[key], QString::fromUtf8(text)) << key;
        }
    // Every item is one of the two lists (M2 and the Language submenu's
    // separator are the known menu's too: 8030301, 8040301).
    EXPECT_EQ(shown.size(), known.size() + added.size() + 2);
}

TEST(MenuTree, AddedItemsAreKeyedAfterTheKnownOnesOfTheirMenu)
{
    // Only the added flag matters to keyPositions, so the other fields keep their defaults.
    auto node = [](bool added) {
        MenuNode n;
        n.added = added;
        return n;
    };
    const struct {
        std::vector<bool> added;
        std::vector<int> positions;
    } cases[] = {
        {{}, {}},
        {{false, false, false}, {0, 1, 2}},
        {{true, false}, {1, 0}},
        {{false, true, true, false}, {0, 2, 3, 1}},
        {{true, true}, {0, 1}},
    };
    // Items that are not added keep their order first, and added items follow in shown order. With
    // {known, added, added, known}, the known items take 0 and 1 and the added ones take 2 and 3.
    for (const auto& c : cases) {
        std::vector<MenuNode> items;
        for (bool a : c.added)
            items.push_back(node(a));
        EXPECT_EQ(keyPositions(items), c.positions);
    }
}

TEST(StartOptions, DemoCountAndErrors)
{
    // With no arguments there are no simulated instruments; a bare --demo means one.
    EXPECT_EQ(parseStartOptions({}).demoInstruments, 0);
    EXPECT_EQ(parseStartOptions({"--demo"}).demoInstruments, 1);
    EXPECT_EQ(parseStartOptions({"--demo=3"}).demoInstruments, 3);
    EXPECT_TRUE(parseStartOptions({"--help"}).help);
    // A count of 0 and a count that is not a number are both errors, as is any unknown option.
    EXPECT_FALSE(parseStartOptions({"--demo=0"}).error.empty());
    EXPECT_FALSE(parseStartOptions({"--demo=x"}).error.empty());
    EXPECT_FALSE(parseStartOptions({"--bogus"}).error.empty());
}

TEST(StartOptions, DemoScene)
{
    // Without --demo-scene the default scene is used.
    EXPECT_EQ(parseStartOptions({"--demo"}).demoScene, nx::sim::Scene::Default);
    StartOptions o = parseStartOptions({"--demo", "--demo-scene", "protocols"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.demoScene, nx::sim::Scene::Protocols);
    EXPECT_EQ(o.demoInstruments, 1);
    // The options may come in either order, and the scene name may be joined with "=" or given as
    // the next argument.
    o = parseStartOptions({"--demo-scene=protocols", "--demo=2"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.demoScene, nx::sim::Scene::Protocols);
    EXPECT_EQ(parseStartOptions({"--demo", "--demo-scene", "busy"}).error,
              "--demo-scene takes a scene name (default, protocols, intermittent, buses), not 'busy'");
    EXPECT_EQ(parseStartOptions({"--demo", "--demo-scene"}).error,
              "--demo-scene takes a scene name (default, protocols, intermittent, buses), not ''");
    // A scene without --demo is refused, because scenes apply only to simulated instruments.
    EXPECT_EQ(parseStartOptions({"--demo-scene", "protocols"}).error,
              "--demo-scene is for the simulated instruments: give --demo too");
    EXPECT_NE(std::string(startUsage()).find("--demo-scene NAME"), std::string::npos);
}

// A file named on the command line (the desktop entry passes one) is kept
// for opening, with the options in any order; what kind it is decides how it
// opens, later.
TEST(StartOptions, FileToOpen)
{
    struct Case {
        std::vector<std::string> args;
        std::string file;
        int demo;
    };
    const Case cases[] = {
        {{"/home/u/capture.nxc"}, "/home/u/capture.nxc", 0},
        {{"--demo", "export.csv"}, "export.csv", 1},
        {{"export.TXT", "--demo=2"}, "export.TXT", 2},
        {{"--demo", "bus lines.vcd"}, "bus lines.vcd", 1},
        {{"setup.wnx"}, "setup.wnx", 0},
        {{"--demo", "--demo-scene", "protocols", "notes.pdf"}, "notes.pdf", 1}, // refused when opened
    };
    // Whatever the file's extension, it is only kept here; the options around it still take
    // effect.
    for (const Case& c : cases) {
        const StartOptions o = parseStartOptions(c.args);
        EXPECT_EQ(o.error, "") << c.file;
        EXPECT_EQ(o.file, c.file);
        EXPECT_EQ(o.demoInstruments, c.demo) << c.file;
    }
    EXPECT_EQ(parseStartOptions({"--demo"}).file, "");
    EXPECT_EQ(parseStartOptions({"a.nxc", "b.wnx"}).error, "one file at a time: a.nxc and b.wnx");
    // An argument starting with '-' is treated as an option even when it looks like a file name.
    EXPECT_EQ(parseStartOptions({"a.nxc", "-x.nxc"}).error, "unknown option: -x.nxc");
    EXPECT_FALSE(parseStartOptions({"--demo=0", "a.nxc"}).error.empty());
    const std::string usage = startUsage();
    // rfind at position 0 returns 0 only when the usage text starts with this line.
    EXPECT_EQ(usage.rfind("Usage: NX [--demo[=N] [--demo-scene NAME]] [FILE]\n", 0), 0u) << usage;
    EXPECT_NE(usage.find("  FILE        a file to open"), std::string::npos) << usage;
}
