#include "control_logic.h"
#include "status_texts.h"
#include "menu_tree.h"
#include "nx_app.h"

#include <gtest/gtest.h>

using namespace nx::shell;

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
    EXPECT_DOUBLE_EQ(k.turn(1.0), 1.0 / 3.14);
    // +1.57 from 2MS/s (17) moves 7 positions: 12.5MS/s (10).
    KnobTracker r;
    r.turn(1.0);
    EXPECT_EQ(rateIndexAfterTurn(17, r.turn(2.57)), 10);
    // -1.57 from 1KS/s (32) moves past the end: the last entry (38).
    KnobTracker s;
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
    EXPECT_NEAR(back.turn(0.2), (0.2 - (6.0 - 6.28)) / 3.14, 1e-12);
}

TEST(Knob, SmallMovementsChangeNothingAndLimitsHold)
{
    EXPECT_EQ(rateIndexAfterTurn(17, 0.06), 17); // below 1/15 of a half turn
    EXPECT_EQ(rateIndexAfterTurn(0, 1.0), 0);
    EXPECT_DOUBLE_EQ(thresholdAfterTurn(1.5, 1.0), 1.55);
    EXPECT_DOUBLE_EQ(thresholdAfterTurn(5.99, 1.0), 6.0);
    EXPECT_DOUBLE_EQ(thresholdAfterTurn(-5.99, -1.0), -6.0);
}

TEST(StatusTexts, DateTimeAndProgress)
{
    EXPECT_EQ(formatStatusDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), QStringLiteral("05-03-2024  09:07"));
    EXPECT_EQ(fetchProgress(0, 0), 0);
    EXPECT_EQ(fetchProgress(1024, 2048), 25);
    EXPECT_EQ(fetchProgress(2047, 2048), 49);
    EXPECT_EQ(fetchProgress(2048, 2048), 50);
    EXPECT_EQ(fetchProgress(67108352u, 67108352u), 50);
}

TEST(MenuTree, PositionalKeysMatchTheBuiltInLanguageTable)
{
    const auto tree = builtinMenuTree();
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(menuKey({0}), 800);
    EXPECT_EQ(menuKey({3, 12}), 80312);
    EXPECT_EQ(menuKey({1, 10, 6}), 8011006);
    EXPECT_EQ(menuKey({1, 2, 3, 4}), 801020304);
    const struct {
        std::vector<int> path;
        const char* text;
    } items[] = {
        {{0, 3}, "Export As CSV File"}, {{0, 15}, "E&xit"},          {{1, 7}, "Show Measure"},
        {{1, 10, 6}, "Silver Style"},   {{2, 3}, "Factory Setup"},    {{3, 3, 1}, "M2"},
        {{3, 12}, "Plug-in Manager..."}, {{0, 11}, "&Open Capture..."}, {{0, 13, 0}, "(Empty)"}, {{3, 14}, "&Find..."}, {{4, 3, 0}, "Default(English)"}, {{4, 1}, "&About NX..."},
    };
    for (const auto& it : items) {
        const MenuNode* n = &tree[static_cast<std::size_t>(it.path[0])];
        for (std::size_t i = 1; i < it.path.size(); ++i)
            n = &n->items.at(static_cast<std::size_t>(it.path[i]));
        EXPECT_EQ(n->text.split(QLatin1Char('\t')).first(), QString::fromUtf8(it.text));
    }
}

TEST(StartOptions, DemoCountAndErrors)
{
    EXPECT_EQ(parseStartOptions({}).demoInstruments, 0);
    EXPECT_EQ(parseStartOptions({"--demo"}).demoInstruments, 1);
    EXPECT_EQ(parseStartOptions({"--demo=3"}).demoInstruments, 3);
    EXPECT_TRUE(parseStartOptions({"--help"}).help);
    EXPECT_FALSE(parseStartOptions({"--demo=0"}).error.empty());
    EXPECT_FALSE(parseStartOptions({"--demo=x"}).error.empty());
    EXPECT_FALSE(parseStartOptions({"--bogus"}).error.empty());
}
