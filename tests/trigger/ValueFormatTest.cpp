/*
 * Checks parseValueText, which reads binary with a b suffix, hex with an h suffix or plain
 * decimal, from either UTF-16 or narrow text. It also checks formatTriggerValue, which writes
 * upper-case hex with an h suffix, round-tripped through parseTriggerValue.
 */
#include "nx/trigger/ValueFormat.h"

#include <gtest/gtest.h>

using namespace nx::trigger;

TEST(ValueFormat, ReadsTheThreeNotations)
{
    struct Case { const char16_t* text; std::uint32_t value; bool valid; };
    // Empty text is valid and 0, and suffix case does not matter. A digit foreign to the notation,
    // an inner space or a sign gives invalid with value 0. Oversized numbers stay valid but keep
    // the low 32 bits, so 1FFFFFFFFh gives 0xFFFFFFFF, and the overflow flag marks them.
    const Case cases[] = {
        {u"", 0, true},
        {u"1010b", 10, true},
        {u"1010B", 10, true},
        {u"1Fh", 31, true},
        {u"ffH", 255, true},
        {u"1G", 0, false},
        {u"12b", 0, false},
        {u"1 0", 0, false},
        {u"-5", 0, false},
        {u"100", 100, true},
        {u"64h", 100, true},
        {u"4294967295", 4294967295u, true},
        {u"123456789012", static_cast<std::uint32_t>(123ull * 1000000000ull + 456789012ull), true},
        {u"1FFFFFFFFh", 0xFFFFFFFFu, true},
    };
    for (const auto& c : cases) {
        auto r = parseValueText(std::u16string_view(c.text));
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.valid, c.valid);
    }
    EXPECT_TRUE(parseValueText(std::string_view("123456789012")).overflow);
    EXPECT_FALSE(parseValueText(std::string_view("4294967295")).overflow);
}

TEST(ValueFormat, ShowsUpperCaseHexWithSuffix)
{
    EXPECT_EQ(formatTriggerValue(255), "FFh");
    EXPECT_EQ(formatTriggerValue(0), "0h");
    EXPECT_EQ(formatTriggerValue(0xDEADBEEF), "DEADBEEFh");
    EXPECT_EQ(parseTriggerValue(u"DEADBEEFh"), 0xDEADBEEFu);
}
