// The extension block after the last field of the workspace layout: the
// framework's decoders travel in it, a reader of the layout alone reads the
// same fields and stops before it, and a set-up without them writes the
// layout alone, byte for byte.
#include "WorkspaceTestData.h"

#include "nx/files/WorkspaceIO.h"

#include <gtest/gtest.h>

using namespace nx::files;
using nx::files::test::randomWorkspace;

namespace {

WorkspaceFile withDecoders(unsigned seed)
{
    WorkspaceFile f = randomWorkspace(seed, seed % 3, seed % 2, seed % 4);
    f.decoders = {{"can:rx=A0,bitrate=500000,sample-point=75,name=Body", 0x00123456, 1},
                  {"text:on=Body", 0x0000FF00, 0},
                  {std::string(300, 'x') + ",name=Ünïcode", 0x00FFFFFF, 1}};
    return f;
}

// The bytes a reader of the layout alone takes: everything up to the last field.
std::size_t layoutSize(const WorkspaceFile& f)
{
    return workspaceFileSize(f.buses.size(), f.marks.size(), f.measurements.size());
}

} // namespace

TEST(WorkspaceExtension, DecodersTravelAfterTheLastFieldAndReadBack)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const WorkspaceFile written = withDecoders(seed);
        const std::string bytes = encodeWorkspace(written);
        ASSERT_GT(bytes.size(), layoutSize(written));

        WorkspaceFile read;
        const auto result = decodeWorkspace(bytes, read);
        ASSERT_EQ(result.status, WorkspaceRead::Read);
        EXPECT_TRUE(result.complete);
        EXPECT_FALSE(result.extensionDamaged);
        EXPECT_EQ(read, written) << seed;

        // A reader of the layout alone: the same fields, then nothing it knows.
        WorkspaceFile plain = written;
        plain.decoders.clear();
        EXPECT_EQ(bytes.substr(0, layoutSize(written)), encodeWorkspace(plain)) << seed;
        WorkspaceFile prefixRead;
        ASSERT_EQ(decodeWorkspace(bytes.substr(0, layoutSize(written)), prefixRead).status, WorkspaceRead::Read);
        EXPECT_EQ(prefixRead, plain);
    }
}

TEST(WorkspaceExtension, ASetUpWithoutDecodersWritesTheLayoutAlone)
{
    const WorkspaceFile f = randomWorkspace(9, 2, 1, 3);
    EXPECT_EQ(encodeWorkspace(f).size(), layoutSize(f));
    EXPECT_EQ(encodeWorkspace(WorkspaceFile{}).size(), kWorkspaceBaseBytes);
}

TEST(WorkspaceExtension, WhatFollowsTheLayoutIsReadSafely)
{
    const WorkspaceFile written = withDecoders(3);
    const std::string full = encodeWorkspace(written);
    const std::string layout = full.substr(0, layoutSize(written));
    const std::string block = full.substr(layout.size());
    WorkspaceFile plain = written;
    plain.decoders.clear();

    std::string unknownTag = block.substr(0, 8) + "ZZZZ" + std::string("\x03\0\0\0abc", 7) + block.substr(8);
    struct Case {
        const char* name;
        std::string tail;
        bool damaged;
        bool decoders; // the decoders come back
    };
    const Case cases[] = {
        {"someone else's bytes", "trailing bytes of another program", false, false},
        {"an unknown record is skipped", unknownTag, false, true},
        {"cut inside a record", block.substr(0, block.size() - 5), true, false},
        {"a record longer than the file", block.substr(0, 8) + std::string("DECO\xFF\xFF\xFF\x7F", 8), true, false},
        {"a count larger than the record", block.substr(0, 8) + std::string("DECO\x04\0\0\0\xFF\xFF\xFF\xFF", 12), true, false},
        {"another version", block.substr(0, 6) + std::string("\x09\0", 2) + block.substr(8), true, false},
    };
    for (const Case& c : cases) {
        WorkspaceFile read;
        const auto result = decodeWorkspace(layout + c.tail, read);
        ASSERT_EQ(result.status, WorkspaceRead::Read) << c.name;
        EXPECT_EQ(result.extensionDamaged, c.damaged) << c.name;
        EXPECT_EQ(read, c.decoders ? written : plain) << c.name;
    }
}
