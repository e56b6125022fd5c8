// Text lines stacked on another decoder's data bytes.
#include <nx/protocols/registry.h>

#include <gtest/gtest.h>

namespace {

using namespace nx::protocols;

TEST(TextLines, BytesUpToALineEndBecomeOneRow)
{
    const std::vector<std::string> kinds = {"sof", "data"};
    const std::vector<std::string> flags;
    Frames lower;
    std::uint32_t t = 0;
    // Appends a data row (kind 1, "data" in kinds) holding one 8-bit byte that lasts ten ticks, so
    // byte k spans 10k to 10k+9.
    auto byte = [&](std::uint8_t b) {
        Frame f;
        f.kind = 1;
        f.value = b;
        f.bits = 8;
        f.start = t;
        f.end = t + 9;
        t += 10;
        lower.rows.push_back(f);
    };
    Frame other; // not a data byte: ignored
    other.kind = 0;
    for (char c : std::string("ok\r\n"))
        byte(static_cast<std::uint8_t>(c));
    lower.rows.push_back(other);
    for (char c : std::string("v=\x01\n\nend"))
        byte(static_cast<std::uint8_t>(c));

    const Protocol* p = findProtocol("text");
    ASSERT_NE(p, nullptr);
    std::string error;
    auto decoder = p->make({}, 0, error);
    Input in;
    in.lower = &lower;
    in.lowerKinds = &kinds;
    in.lowerFlags = &flags;
    Frames out;
    decoder->decode(in, out);
    // The empty line between the two newlines yields no row, which leaves three.
    ASSERT_EQ(out.rows.size(), 3u);
    EXPECT_EQ(valueText(out, out.rows[0]), "ok");
    EXPECT_EQ(out.rows[0].start, 0u);
    // The fourth byte, LF, starts at 30 and ends at 39, and the row covers the line end too.
    EXPECT_EQ(out.rows[0].end, 39u); // CR LF ends one line
    // The control byte 0x01 comes out escaped as \x01.
    EXPECT_EQ(valueText(out, out.rows[1]), "v=\\x01");
    EXPECT_EQ(valueText(out, out.rows[2]), "end");
    // The last line has no line end, so its row is flagged incomplete; a finished line carries no
    // flags.
    EXPECT_EQ(flagsText(*p, out.rows[2].flags), "incomplete");
    EXPECT_EQ(flagsText(*p, out.rows[0].flags), "");
}

} // namespace
