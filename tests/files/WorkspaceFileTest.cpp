// The workspace file on its own: layout byte for byte, round trip, texts,
// header, short and damaged files.
#include "AllocationWatch.h"
#include "WorkspaceTestData.h"

#include "nx/files/WorkspaceIO.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace nx::files;
using nx::files::test::at;
using nx::files::test::randomWorkspace;
using nx::files::test::textAt;

// An empty workspace is 5296 bytes: 278 up to and including the bus count, 4160 of channel order
// and names, 34 of view fields, two 4-byte counts and the 816 bytes of the i2c, spi and uart
// blocks. Each bus adds 511 bytes, each mark 140 and each measurement 20, so 1, 2 and 2 records
// give 5296 + 511 + 280 + 40 = 6127.
TEST(WorkspaceFile, SizesFollowTheRecordCounts)
{
    EXPECT_EQ(encodeWorkspace(WorkspaceFile{}).size(), 5296u);
    WorkspaceFile f;
    f.buses.resize(1);
    f.marks.resize(2);
    f.measurements.resize(2);
    EXPECT_EQ(encodeWorkspace(f).size(), 6127u);
    // Here the sum is 5296 + 3·511 + 5·140 + 4·20 = 7609.
    EXPECT_EQ(encodeWorkspace(randomWorkspace(7, 3, 5, 4)).size(), workspaceFileSize(3, 5, 4));
}

// Fields are packed with no alignment padding, so a double at 140 or an int32 at r + 149 sits at
// an offset that is not a multiple of its size; each offset follows from the sizes before it.
TEST(WorkspaceFile, EveryFieldSitsAtItsOffset)
{
    WorkspaceFile f = randomWorkspace(11, 1, 1, 1);
    f.buses[0].name = u"BusName";
    const std::string b = encodeWorkspace(f);
    const WorkspaceBus& bus = f.buses[0];

    // Bytes 0 to 127 hold the 17-unit signature, and every byte after its 34 must be zero.
    EXPECT_EQ(textAt(b, 0), u"NX7316L Ver 1.0.3");
    for (std::size_t i = 34; i < 128; ++i)
        EXPECT_EQ(b[i], 0) << "header padding at " << i;
    EXPECT_EQ(at<std::uint32_t>(b, 128), f.backgroundColor);
    EXPECT_EQ(at<std::uint16_t>(b, 132), f.showGrid);
    EXPECT_EQ(at<std::uint8_t>(b, 134), f.showMarks);
    EXPECT_EQ(at<std::uint8_t>(b, 135), f.showTrigger);
    EXPECT_EQ(at<std::uint16_t>(b, 136), f.rateIndex);
    EXPECT_EQ(at<std::uint16_t>(b, 138), f.depthIndex);
    EXPECT_EQ(at<double>(b, 140), f.thresholdA);
    EXPECT_EQ(at<double>(b, 148), f.thresholdB);
    EXPECT_EQ(at<std::uint16_t>(b, 156), f.preTriggerPercent);
    EXPECT_EQ(at<std::uint16_t>(b, 158), f.triggerAEnable);
    EXPECT_EQ(at<std::uint16_t>(b, 160), f.triggerBEnable);
    EXPECT_EQ(at<std::uint16_t>(b, 162), f.triggerLogic);
    // Each trigger block is 12 int32, 48 bytes: A spans 164 to 211 and B 212 to 259, and only the
    // first and last entries are checked.
    EXPECT_EQ(at<std::int32_t>(b, 164), f.triggerBlockA[0]);
    EXPECT_EQ(at<std::int32_t>(b, 208), f.triggerBlockA[11]);
    EXPECT_EQ(at<std::int32_t>(b, 212), f.triggerBlockB[0]);
    EXPECT_EQ(at<std::int32_t>(b, 256), f.triggerBlockB[11]);
    EXPECT_EQ(at<std::uint32_t>(b, 260), f.singleCapture);
    EXPECT_EQ(at<std::uint16_t>(b, 264), f.triggerDialogSelections[0]);
    EXPECT_EQ(at<std::uint16_t>(b, 270), f.triggerDialogSelections[3]);
    EXPECT_EQ(at<std::uint16_t>(b, 272), f.triggerType);
    EXPECT_EQ(at<std::uint32_t>(b, 274), 1u);

    // The first bus record follows the count; its name is a 128-byte text field from r + 16, which
    // puts memberCount at r + 144.
    const std::size_t r = 278;
    EXPECT_EQ(at<std::uint32_t>(b, r + 0), bus.channelMask);
    EXPECT_EQ(at<std::uint16_t>(b, r + 4), bus.displayOrder);
    EXPECT_EQ(at<std::uint16_t>(b, r + 6), bus.displayStyle);
    EXPECT_EQ(at<std::uint32_t>(b, r + 8), bus.displayFormat);
    EXPECT_EQ(at<std::int32_t>(b, r + 12), bus.id);
    EXPECT_EQ(textAt(b, r + 16), u"BusName");
    EXPECT_EQ(at<std::uint32_t>(b, r + 144), bus.memberCount);
    EXPECT_EQ(at<std::uint8_t>(b, r + 148), bus.expanded);
    EXPECT_EQ(at<std::int32_t>(b, r + 149), bus.analogHeight);
    EXPECT_EQ(at<std::uint8_t>(b, r + 153), bus.onScreen);
    EXPECT_EQ(at<std::uint8_t>(b, r + 154), bus.selected);
    EXPECT_EQ(at<std::uint32_t>(b, r + 155), bus.color);
    EXPECT_EQ(at<std::int32_t>(b, r + 159), bus.isIicData);
    EXPECT_EQ(at<std::int32_t>(b, r + 163), bus.isUartRx);
    EXPECT_EQ(at<std::int32_t>(b, r + 183), bus.isSpiCs);
    EXPECT_EQ(at<std::int32_t>(b, r + 187), bus.isUserBus);
    // 32 member slots of 10 bytes start at r + 191 and end the 511-byte record; slots 0, 1 and 31
    // check the stride and the last slot.
    for (std::size_t k : {0u, 1u, 31u}) {
        const std::size_t m = r + 191 + 10 * k;
        EXPECT_EQ(at<std::uint16_t>(b, m + 0), bus.members[k].reserved) << k;
        EXPECT_EQ(at<std::uint16_t>(b, m + 2), bus.members[k].channel) << k;
        EXPECT_EQ(at<std::uint8_t>(b, m + 4), bus.members[k].onScreen) << k;
        EXPECT_EQ(at<std::int32_t>(b, m + 5), bus.members[k].rowTop) << k;
        EXPECT_EQ(at<std::uint8_t>(b, m + 9), bus.members[k].selected) << k;
    }

    // From x onward every offset moves by 511 for each further bus.
    const std::size_t x = 278 + 511;
    EXPECT_EQ(at<std::int16_t>(b, x), f.channelOrder[0]);
    EXPECT_EQ(at<std::int16_t>(b, x + 62), f.channelOrder[31]);
    // The 32 names are 128-byte fields after 64 bytes of channel order, so names[31] starts at x +
    // 64 + 3968 and the block ends at x + 4160.
    EXPECT_EQ(textAt(b, x + 64), f.names[0]);
    EXPECT_EQ(textAt(b, x + 64 + 31 * 128), f.names[31]);
    EXPECT_EQ(at<std::uint32_t>(b, x + 4160), f.centreSample);
    EXPECT_EQ(at<std::uint32_t>(b, x + 4164), f.firstVisibleRow);
    EXPECT_EQ(at<std::uint32_t>(b, x + 4168), f.deviceConnected);
    EXPECT_EQ(at<double>(b, x + 4172), f.zoomFactor);
    EXPECT_EQ(at<double>(b, x + 4180), f.zoom);
    EXPECT_EQ(at<std::uint32_t>(b, x + 4188), f.selectedRecord);
    EXPECT_EQ(at<std::uint16_t>(b, x + 4192), f.runState);
    EXPECT_EQ(at<std::uint32_t>(b, x + 4194), 1u);
    EXPECT_EQ(at<std::uint32_t>(b, x + 4198), f.marks[0].color);
    EXPECT_EQ(textAt(b, x + 4202), f.marks[0].name);
    EXPECT_EQ(at<std::int32_t>(b, x + 4330), f.marks[0].id);
    EXPECT_EQ(at<std::int32_t>(b, x + 4334), f.marks[0].position);

    // y skips the 4-byte mark count and one 140-byte mark; z below skips the measurement count and
    // one 20-byte measurement.
    const std::size_t y = x + 4198 + 140;
    const WorkspaceMeasurement& m = f.measurements[0];
    EXPECT_EQ(at<std::uint32_t>(b, y), 1u);
    EXPECT_EQ(at<std::int32_t>(b, y + 4), m.fromMarkId);
    EXPECT_EQ(at<std::int32_t>(b, y + 8), m.serial);
    EXPECT_EQ(at<std::int32_t>(b, y + 12), m.channel);
    EXPECT_EQ(at<std::int32_t>(b, y + 16), m.toMarkId);
    EXPECT_EQ(at<std::int32_t>(b, y + 20), m.type);

    const std::size_t z = y + 24;
    EXPECT_EQ(textAt(b, z), f.i2c.name);
    EXPECT_EQ(at<std::int32_t>(b, z + 128), f.i2c.sclChannel);
    EXPECT_EQ(at<std::int32_t>(b, z + 140), f.i2c.enabled);
    EXPECT_EQ(at<std::int32_t>(b, z + 148), f.i2c.sdaRecordId);
    EXPECT_EQ(at<std::uint32_t>(b, z + 168), f.i2c.rwColor);
    // The i2c block takes 172 bytes and spi 324, so uart starts at z + 496.
    const std::size_t s = z + 172;
    EXPECT_EQ(at<std::int32_t>(b, s), f.spi.enabled);
    EXPECT_EQ(at<std::uint16_t>(b, s + 4), f.spi.frameLengthIndex);
    EXPECT_EQ(at<std::uint16_t>(b, s + 6), f.spi.transModeIndex);
    EXPECT_EQ(at<std::int32_t>(b, s + 20), f.spi.csUsed);
    EXPECT_EQ(textAt(b, s + 24), f.spi.mosiName);
    EXPECT_EQ(textAt(b, s + 152), f.spi.misoName);
    EXPECT_EQ(at<std::uint32_t>(b, s + 280), f.spi.mosiColor);
    EXPECT_EQ(at<std::int32_t>(b, s + 304), f.spi.clockRecordId);
    EXPECT_EQ(at<std::int32_t>(b, s + 316), f.spi.csChannel);
    EXPECT_EQ(at<std::uint16_t>(b, s + 320), f.spi.spiMode);
    EXPECT_EQ(at<std::uint16_t>(b, s + 322), f.spi.csActiveHigh);
    const std::size_t u = z + 496;
    EXPECT_EQ(at<std::int32_t>(b, u), f.uart.enabled);
    EXPECT_EQ(at<std::uint16_t>(b, u + 4), f.uart.baudIndex);
    EXPECT_EQ(at<std::uint16_t>(b, u + 12), f.uart.stopIndex);
    EXPECT_EQ(at<std::int32_t>(b, u + 14), f.uart.dataFormat);
    EXPECT_EQ(at<std::uint32_t>(b, u + 18), f.uart.startColor);
    EXPECT_EQ(at<std::uint32_t>(b, u + 26), f.uart.stopColor);
    EXPECT_EQ(at<std::uint16_t>(b, u + 30), f.uart.reverse);
    EXPECT_EQ(at<std::int32_t>(b, u + 36), f.uart.txEnabled);
    EXPECT_EQ(textAt(b, u + 40), f.uart.rxName);
    EXPECT_EQ(textAt(b, u + 168), f.uart.txName);
    EXPECT_EQ(at<std::uint32_t>(b, u + 300), f.uart.txColor);
    EXPECT_EQ(at<std::int32_t>(b, u + 316), f.uart.txRecordId);
    // 5296 + 511 + 140 + 20 = 5967 = u + 320: the uart block ends the file.
    EXPECT_EQ(b.size(), u + 320);
}

TEST(WorkspaceFile, EveryFieldSurvivesAWriteAndARead)
{
    // Counts are the seed modulo 4, 3 and 5, so empty lists occur; seed 12 gives 0 buses, 0 marks
    // and 2 measurements.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const WorkspaceFile written = randomWorkspace(seed, seed % 4, seed % 3, seed % 5);
        WorkspaceFile read;
        const auto result = decodeWorkspace(encodeWorkspace(written), read);
        ASSERT_EQ(result.status, WorkspaceRead::Read) << seed;
        EXPECT_TRUE(result.complete) << seed;
        EXPECT_EQ(read, written) << seed;
    }
}

// A text field is 64 UTF-16 units; the writer keeps at most 63, so a NUL follows, and cuts the 70
// units of names[6] to 63.
TEST(WorkspaceFile, TextFieldsHoldSixtyThreeUnits)
{
    const std::u16string exact(63, u'x');
    WorkspaceFile f;
    f.names[5] = exact;
    f.names[6] = std::u16string(70, u'y');
    // The 63rd unit is the first half of a pair: the pair goes whole.
    f.names[7] = std::u16string(62, u'z') + u"\U0001F600";
    WorkspaceFile read;
    ASSERT_EQ(decodeWorkspace(encodeWorkspace(f), read).status, WorkspaceRead::Read);
    EXPECT_EQ(read.names[5], exact);
    EXPECT_EQ(read.names[6], std::u16string(63, u'y'));
    // 62 units plus a pair would need 64; only 63 fit, so the pair's first half is not written
    // alone and the text reads back as 62 units.
    EXPECT_EQ(read.names[7], std::u16string(62, u'z'));

    // A field without any NUL reads as all 64 units.
    std::string bytes = encodeWorkspace(WorkspaceFile{});
    // With no bus records, names[0] starts 64 bytes after 278; each unit is written low byte first
    // and none is left zero.
    const std::size_t name0 = 278 + 64;
    for (std::size_t i = 0; i < 64; ++i) {
        bytes[name0 + 2 * i] = 'q';
        bytes[name0 + 2 * i + 1] = 0;
    }
    ASSERT_EQ(decodeWorkspace(bytes, read).status, WorkspaceRead::Read);
    // Without a NUL the whole field is the text.
    EXPECT_EQ(read.names[0], std::u16string(64, u'q'));
}

TEST(WorkspaceFile, AnotherHeaderIsRefusedAndChangesNothing)
{
    const WorkspaceFile before = randomWorkspace(3, 2, 2, 2);
    const std::string good = encodeWorkspace(randomWorkspace(4, 1, 1, 1));
    // Unit 12 is the version's first digit; unit 17 is the NUL ending the signature, so putting
    // '4' there lengthens it instead of changing a character.
    for (std::size_t unit : {0u, 12u, 16u, 17u}) { // N, the last digit, and the NUL after it
        std::string bytes = good;
        bytes[2 * unit] = unit == 17 ? '4' : static_cast<char>(bytes[2 * unit] + 1);
        WorkspaceFile f = before;
        EXPECT_EQ(decodeWorkspace(bytes, f).status, WorkspaceRead::WrongHeader) << unit;
        // A refused header writes nothing into the target.
        EXPECT_EQ(f, before) << unit;
    }
    // Anything shorter than the header is not a workspace either.
    WorkspaceFile f = before;
    // 100 bytes cannot hold the 128-byte header, so this is a refusal, not a partial read.
    EXPECT_EQ(decodeWorkspace(good.substr(0, 100), f).status, WorkspaceRead::WrongHeader);
    EXPECT_EQ(f, before);
}

// A field wholly inside the cut is taken; a field the cut splits, and every field after it, keep
// their previous values, and complete turns false.
TEST(WorkspaceFile, AShortFileKeepsWhatItNoLongerHolds)
{
    const WorkspaceFile written = randomWorkspace(5, 1, 2, 2);
    const std::string bytes = encodeWorkspace(written);
    const WorkspaceFile before = randomWorkspace(6, 3, 3, 3);
    const std::size_t x = 278 + 511;

    struct Case {
        std::size_t cut;
        const char* where;
    };
    // The cuts fall 4 bytes short of the bus count, 3 bytes into names[5], 4 bytes into the 8-byte
    // zoomFactor at x + 4172, and inside the last field.
    for (const Case c : {Case{274, "before the bus count"}, Case{x + 64 + 5 * 128 + 3, "inside name 5"},
                         Case{x + 4176, "inside zoomFactor"}, Case{bytes.size() - 1, "inside the last field"}}) {
        WorkspaceFile f = before;
        const auto result = decodeWorkspace(std::string_view(bytes).substr(0, c.cut), f);
        ASSERT_EQ(result.status, WorkspaceRead::Read) << c.where;
        EXPECT_FALSE(result.complete) << c.where;
        EXPECT_EQ(f.backgroundColor, written.backgroundColor) << c.where;
        EXPECT_EQ(f.triggerType, written.triggerType) << c.where;
        EXPECT_EQ(f.uart.txRecordId, before.uart.txRecordId) << c.where; // never in the file
        if (c.cut == 274) {
            // Counts past the end count as 0: the lists are emptied.
            EXPECT_TRUE(f.buses.empty());
            EXPECT_TRUE(f.marks.empty());
            EXPECT_TRUE(f.measurements.empty());
            EXPECT_EQ(f.names, before.names);
            EXPECT_EQ(f.zoom, before.zoom);
        } else if (c.cut == x + 64 + 5 * 128 + 3) {
            // names[4] ends before the cut, names[5] is split, and the mark count lies past the
            // cut, so it counts as 0.
            EXPECT_EQ(f.buses, written.buses);
            EXPECT_EQ(f.names[4], written.names[4]);
            EXPECT_EQ(f.names[5], before.names[5]);
            EXPECT_TRUE(f.marks.empty());
        } else if (c.cut == x + 4176) {
            // deviceConnected ends at x + 4172, before the cut.
            EXPECT_EQ(f.deviceConnected, written.deviceConnected);
            EXPECT_EQ(f.zoomFactor, before.zoomFactor);
            EXPECT_EQ(f.zoom, before.zoom);
        } else {
            EXPECT_EQ(f.marks, written.marks);
            EXPECT_EQ(f.measurements, written.measurements);
            EXPECT_EQ(f.uart.txChannel, written.uart.txChannel); // second to last field
        }
    }
}

// A count is refused when its records need more bytes than follow it.
TEST(WorkspaceFile, ACountTheFileCannotHoldIsRefusedBeforeAnythingIsAllocated)
{
    const WorkspaceFile written = randomWorkspace(8, 1, 2, 2);
    const std::string bytes = encodeWorkspace(written);
    const std::size_t x = 278 + 511;
    const std::size_t y = x + 4198 + 280;
    const WorkspaceFile before = randomWorkspace(9, 2, 1, 1);

    struct Case {
        std::size_t countAt;
        std::uint32_t count;
    };
    // 12 buses need 6132 bytes where 5849 follow the count in this 6127-byte file, and 96
    // measurements need 1920 where 856 follow; 0xFFFFFFFF and 0x7FFFFFFF buses or 0x40000000 marks
    // need byte totals that do not fit in 32 bits.
    for (const Case c : {Case{274, 0xFFFFFFFFu}, Case{274, 0x7FFFFFFFu}, Case{274, 12}, Case{x + 4194, 0x40000000u},
                         Case{y, 0xFFFFFFFFu}, Case{y, 96}}) {
        std::string damaged = bytes;
        std::memcpy(damaged.data() + c.countAt, &c.count, 4);
        WorkspaceFile f = before;
        test::AllocationWatch watch;
        const auto result = decodeWorkspace(damaged, f);
        const std::size_t largest = watch.largest();
        EXPECT_EQ(result.status, WorkspaceRead::CountTooLarge) << c.countAt << " " << c.count;
        // Fields before the bad count, such as backgroundColor, are not written either.
        EXPECT_EQ(f, before) << c.countAt;
        // A count must not become an allocation of its size before the check, so no single
        // allocation may reach 64 KiB.
        EXPECT_LT(largest, 64u * 1024) << c.countAt;
    }

    // A file cut inside its bus records holds fewer than its count: refused too.
    WorkspaceFile f = before;
    // A cut 300 bytes into the first 511-byte bus record is refused, unlike the cut at 274, where
    // the count itself is missing and reads as 0.
    EXPECT_EQ(decodeWorkspace(std::string_view(bytes).substr(0, 278 + 300), f).status,
              WorkspaceRead::CountTooLarge);
    EXPECT_EQ(f, before);
}

// Case is ignored, the dot is required, a bare ".wnx" passes, and anything after the extension
// fails.
TEST(WorkspaceFile, NamesMustEndInWnxInAnyCase)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case c : {Case{"a.wnx", true}, Case{"/tmp/x/SETUP.WNX", true}, Case{"b.Wnx", true},
                         Case{".wnx", true}, Case{"a.wnx.bak", false}, Case{"a.wn", false}, Case{"wnx", false},
                         Case{"a_wnx", false}, Case{"", false}})
        EXPECT_EQ(hasWorkspaceExtension(c.name), c.accepted) << c.name;
}

TEST(WorkspaceFile, ReadsFromDiskAndRefusesWhatIsNotAFile)
{
    const auto dir = std::filesystem::temp_directory_path() / "nx_ws_read";
    std::filesystem::create_directories(dir);
    const WorkspaceFile written = randomWorkspace(10, 2, 1, 3);
    std::string error;
    ASSERT_TRUE(writeWorkspaceFile(dir / "a.wnx", written, &error)) << error;
    WorkspaceFile read;
    const auto result = readWorkspaceFile(dir / "a.wnx", read);
    EXPECT_EQ(result.status, WorkspaceRead::Read);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(read, written);

    EXPECT_EQ(readWorkspaceFile(dir / "missing.wnx", read).status, WorkspaceRead::CannotOpen);
    EXPECT_EQ(readWorkspaceFile(dir, read).status, WorkspaceRead::CannotOpen);
    // Neither failed read touched the target.
    EXPECT_EQ(read, written);
    std::filesystem::remove_all(dir);
}
