// The filter language's parser: what it accepts, and for what it does not,
// the column and what was expected there.
#include <nx/filter/Query.h>

#include <gtest/gtest.h>

namespace {

using namespace nx::filter;

// Each text must parse; on failure the parser's description is printed with it.
TEST(FilterParse, AcceptsTheLanguage)
{
    for (const char* text : {
             "decoder == UART",
             "line == \"UART A2\" && kind == data",
             "value in 0x10..0x1F",
             "value == \"A\"",
             "flags contains \"error\" || has NACK",
             "flags has parity-error",
             "line ~ /^SPI M[IO]SI$/",
             "kind ~ /ADDR/i",
             "!(time < 2ms) and not (duration >= 150ns)",
             "gap > 1.5us",
             "time in -1ms..1ms",
             "sample >= 100 && end <= 0b1111111111",
             "seq(0x47, 0x09, ?)",
             "seq(255)",
             "pulse(A13, high) < 200ns",
             "pulse(b2, low) >= 1us || pulse(A0, high) > 5ms",
             "time == 0",
             "value != 0x41 or decoder == CAN",
             "has crc-error",
             "time > 2\xC2\xB5s",
         }) {
        Error e;
        EXPECT_TRUE(Query::parse(text, e).has_value()) << text << ": " << e.describe();
    }
}

// A zero time is taken wherever a time is: with any unit, or bare as the
// time fields take it; a pulse keeps it as zero seconds.
TEST(FilterParse, ZeroIsATimeWhereverATimeIsTaken)
{
    // Zero with each unit, bare zero on a pulse and on the time fields, zero inside a range, and a
    // pulse under &&.
    for (const char* text : {"pulse(A10, high) > 0ns", "pulse(A10, high) >= 0ns", "pulse(A10, low) > 0",
                             "pulse(B2, low) < 0s", "pulse(A0, high) <= 0ps", "pulse(A1, high) > 0.0us",
                             "pulse(A1, high) > 0\xC2\xB5s", "time > 0ns", "duration >= 0us", "gap > 0ms",
                             "time in 0ns..1us", "kind == data && pulse(A2, low) > 0ns"}) {
        Error e;
        const auto q = Query::parse(text, e);
        ASSERT_TRUE(q.has_value()) << text << ": " << e.describe();
        // For the && case, the pulse comparison is the right operand; otherwise the root is the
        // comparison itself.
        const Node& n = q->root().type == Node::Type::And ? *q->root().right : q->root();
        // Every zero is stored as 0.0 seconds, whatever its unit.
        EXPECT_EQ(n.a.value, 0.0) << text;
        EXPECT_TRUE(q->usesTime()) << text;
    }
}

TEST(FilterParse, TellsWhatItUses)
{
    Error e;
    // A row condition together with a pulse reports rows, pulses and time all in use.
    const auto rows = Query::parse("kind == data && pulse(A1, high) < 1us", e);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->usesRows());
    EXPECT_TRUE(rows->usesPulses());
    EXPECT_TRUE(rows->usesTime());
    // Pulse conditions alone, even joined by || and negated, use no rows.
    const auto pulses = Query::parse("pulse(A1, high) < 1us || !pulse(A2, low) > 1ms", e);
    ASSERT_TRUE(pulses);
    EXPECT_FALSE(pulses->usesRows());
    // A flag test uses neither time nor pulses.
    const auto plain = Query::parse("has NACK", e);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->usesTime());
    EXPECT_FALSE(plain->usesPulses());
}

// Columns count from 1 and point at the character where parsing failed. For example, "" reports
// column 1, and "kind ==", seven characters long, reports column 8, one past the end.
TEST(FilterParse, ErrorsPointAtTheColumnAndSayWhatWasExpected)
{
    struct Case {
        const char* text;
        int column;
        const char* says;
    };
    const Case cases[] = {
        {"", 1, "expected a field"},
        {"kind = data", 6, "expected '=='"},
        {"knid == data", 1, "expected a field (decoder, line, kind"},
        {"kind data", 6, "expected an operator after kind"},
        {"kind ==", 8, "expected a text, a word or a number after the operator, found the end"},
        {"value in 0x10", 14, "expected '..' in the range"},
        {"value in 0x10..", 16, "after the operator, found the end"},
        {"decoder in 1..2", 9, "in needs a field of numbers"},
        {"sample contains \"1\"", 8, "contains needs a text field"},
        {"time > 2", 8, "time is a time: expected a number with a unit"},
        {"duration < 2 ms", 12, "duration is a time: expected a number with a unit"},
        {"kind == data data", 14, "expected '&&', '||' or the end"},
        {"time > 2mm", 8, "expected a time unit (s, ms, us, ns, ps)"},
        {"sample > 2ms", 10, "sample is a sample number"},
        {"kind == 2ms", 9, "kind holds no times"},
        {"value == 0xZZ", 10, "expected hex digits"},
        {"value == 0b102", 10, "expected binary digits"},
        {"line == \"UART", 9, "expected a closing '\"'"},
        {"line ~ /abc", 8, "expected a closing '/'"},
        {"line ~ /a(/", 8, "expected a valid regular expression"},
        {"line ~ /a/x", 8, "expected i or nothing"},
        {"line ~ \"a\"", 8, "expected a regular expression after ~"},
        {"has NAK", 5, "unknown flag 'NAK'"},
        {"has", 4, "expected a flag's name after has"},
        {"(kind == data", 14, "expected ')'"},
        {"kind == data)", 13, "expected '&&', '||' or the end"},
        {"kind == data &", 14, "expected '&&'"},
        {"kind == data | x", 14, "expected '||'"},
        {"kind == data && ", 17, "expected a field"},
        {"seq()", 5, "expected a byte"},
        {"seq(0x47, 256)", 11, "expected a byte (0 to 255"},
        {"seq(0x47 0x48)", 10, "expected ',' or ')' in seq"},
        {"seq 0x47", 5, "expected '(' after seq"},
        {"pulse(A16, high) < 1us", 7, "expected a channel (A0..A15, B0..B15)"},
        {"pulse(A1 high) < 1us", 10, "expected ',' after the channel"},
        {"pulse(A1, up) < 1us", 11, "expected high or low"},
        {"pulse(A1, high) == 1us", 17, "expected < <= > or >= and a time"},
        {"pulse(A1, high) < 100", 19, "expected a time of 0 or more with a unit"},
        {"pulse(A1, high) > -1ns", 19, "expected a time of 0 or more with a unit"},
        {"pulse(A1, high) > -0.5us", 19, "expected a time of 0 or more with a unit"},
        {"pulse(A1, high) > high", 19, "expected a time of 0 or more with a unit"},
        {"pulse(A1, high)", 16, "expected < <= > or >="},
        {"kind == data @", 14, "unexpected character '@'"},
        {"\xC2\xB5 == 1", 1, "unexpected character"},
        {"time > 1\xC2\xB5s && knid == x", 15, "expected a field"},
    };
    for (const Case& c : cases) {
        Error e;
        const auto q = Query::parse(c.text, e);
        EXPECT_FALSE(q.has_value()) << c.text;
        EXPECT_EQ(e.column, c.column) << c.text << ": " << e.describe();
        // The message need only contain the expected words.
        EXPECT_NE(e.message.find(c.says), std::string::npos) << c.text << ": " << e.describe();
        // rfind at position 0 is a starts-with check: describe() must begin with "column N: ".
        EXPECT_EQ(e.describe().rfind("column " + std::to_string(c.column) + ": ", 0), 0u) << e.describe();
    }
}

// A field name alone, a quoted expression, or blanks count as plain words. An operator, a flag
// test, a negation, parentheses, seq or pulse make an expression, and surrounding spaces do not
// change that.
TEST(FilterParse, SearchBoxTellsExpressionsFromPlainWords)
{
    struct Case {
        const char* text;
        bool expression;
    };
    const Case cases[] = {
        {"nack", false},          {"0x41", false},           {"data", false},
        {"UART A2", false},       {"\"kind == data\"", false}, {"  ", false},
        {"kind", false},          {"time", false},           {"kind == data", true},
        {"has NACK", true},       {"!has ACK", true},        {"(value > 3)", true},
        {"seq(1,2)", true},       {"pulse(A1, high) < 1us", true}, {" value in 1..2 ", true},
        {"line ~ /x/", true},     {"kinda", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeExpression(c.text), c.expression) << c.text;
}

} // namespace
