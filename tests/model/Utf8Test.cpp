// UTF-16 names written as UTF-8: each length of encoding at its edges,
// surrogate pairs joined, and surrogates without a partner kept, not dropped.
#include <nx/model/Utf8.h>

#include <gtest/gtest.h>

namespace {

using nx::model::appendUtf8;
using nx::model::utf8FromUtf16;

TEST(Utf8, EncodesEveryLengthAtItsEdges)
{
    const struct {
        char32_t c;
        std::string bytes;
    } cases[] = {
        {0x0, std::string(1, '\0')}, {0x41, "A"},           {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},          {0xE9, "\xC3\xA9"},     {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},     {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x1F600, "\xF0\x9F\x98\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xED\xA0\x80"},    // a surrogate on its own: its value's 3 bytes
    };
    for (const auto& c : cases) {
        std::string out = "x";
        appendUtf8(out, c.c);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned>(c.c);
    }
}

TEST(Utf8, JoinsPairsAndKeepsLoneSurrogates)
{
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"SDA \u00E9\u20AC", "SDA \xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600!", "\xF0\x9F\x98\x80!"},                // a pair
        {u"a\U00010000\U0010FFFF", "a\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {std::u16string{u'a', char16_t(0xD83D)}, "a\xED\xA0\xBD"},              // high at the end
        {std::u16string{char16_t(0xDE00), u'b'}, "\xED\xB8\x80" "b"},           // low first
        {std::u16string{char16_t(0xD83D), u'b'}, "\xED\xA0\xBD" "b"},           // high, then no low
        {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},  // lone high, then a pair
         "\xED\xA0\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8FromUtf16(c.text), c.utf8) << c.utf8;
}

} // namespace
