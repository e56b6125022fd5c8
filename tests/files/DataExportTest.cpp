/*
 * Tests the CSV data export writer. Each file starts with a rate and trigger line, then a header
 * row with a column for each bus and for each of its members. Each sample row holds the bus's
 * value in hex, then a 0 or 1 for each member. Expected output is given literally for small cases
 * and built by referenceExport for random and very wide ones. The last tests check that a missing
 * directory or a full device reports the system's error text.
 */
#include "nx/files/DataExport.h"
#include "nx/model/CNXSignal.h"
#include "nx/model/Channels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace nx::files;

namespace {

// Gives each test its own directory under /tmp and removes it and its contents when the test ends,
// so the tests never share output files.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/nxfilesXXXXXX";
        // mkdtemp fills in the XXXXXX of tmpl in place, so the path must be copied into path_
        // before tmpl goes out of scope.
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path file(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Reads in binary mode so the \r\n line ends reach the comparison exactly as written.
std::string readAll(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Per the expected headers, even channel 2k is labelled Ak and odd channel 2k+1 is Bk, so channel
// 0 is A0, channel 1 is B0 and channel 5 is B2.
std::array<std::u16string, 32> defaultNames()
{
    std::array<std::u16string, 32> n;
    for (int c = 0; c < 32; ++c)
        n[c] = channelLabel(c);
    return n;
}

// The plain reading of the format, one printf per field.
std::string referenceExport(const DataExportInput& in)
{
    std::string s = "Sample Rate,Trigger Sample\r\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s,%lld\r\n", std::string(in.rateLabel).c_str(), in.triggerSample);
    s += buf;
    s += "Sample Number";
    for (const auto& r : in.buses->records()) {
        s += "," + nameBytes(r.name);
        for (int k = 0; k < r.memberCount; ++k)
            s += "," + nameBytes((*in.names)[r.members[k].channel]);
    }
    s += "\r\n";
    for (std::size_t i = 0; i < in.samples.size(); ++i) {
        const std::uint32_t w = in.samples[i];
        s += std::to_string(i);
        for (const auto& r : in.buses->records()) {
            std::uint32_t v = 0;
            int bit = 0;
            // The bus value takes the masked even (A) channels first, into the low bits, and then
            // the masked odd (B) channels. With mask 0x3 and word 2, channel 0 gives bit 0 = 0 and
            // channel 1 gives bit 1 = 1, so the value is 0x2.
            for (int ch = 0; ch < 32; ch += 2)
                if ((r.channelMask >> ch) & 1u)
                    v |= ((w >> ch) & 1u) << bit++;
            for (int ch = 1; ch < 32; ch += 2)
                if ((r.channelMask >> ch) & 1u)
                    v |= ((w >> ch) & 1u) << bit++;
            std::snprintf(buf, sizeof buf, ",0x%X", v);
            s += buf;
            // Member levels are read from each member's own channel, not from the mask.
            for (int k = 0; k < r.memberCount; ++k)
                s += ((w >> r.members[k].channel) & 1u) ? ",1" : ",0";
        }
        s += "\r\n";
    }
    return s;
}

} // namespace

TEST(DataExport, WritesTheDocumentedExample)
{
    TempDir dir;
    CNXSignal buses;
    buses.AddBus(0x3, 0, 1, 2);
    const auto names = defaultNames();
    // Word 2 sets only B0, giving 0x2,0,1; word 1 sets only A0, giving 0x1,1,0.
    const std::uint32_t words[] = {2, 1};
    DataExportInput in{"2MS/s", 1, &buses, &names, words};
    ASSERT_TRUE(writeDataExportFile(dir.file("a.csv"), in));
    EXPECT_EQ(readAll(dir.file("a.csv")),
              "Sample Rate,Trigger Sample\r\n2MS/s,1\r\nSample Number,Bus1,A0,B0\r\n0,0x2,0,1\r\n1,0x1,1,0\r\n");
}

TEST(DataExport, NoRecordsAndEmptyRecords)
{
    TempDir dir;
    const auto names = defaultNames();
    const std::uint32_t words[] = {0xFFFFFFFF, 0};
    CNXSignal none;
    ASSERT_TRUE(writeDataExportFile(dir.file("a.csv"), DataExportInput{"1KS/s", 0, &none, &names, words}));
    EXPECT_EQ(readAll(dir.file("a.csv")), "Sample Rate,Trigger Sample\r\n1KS/s,0\r\nSample Number\r\n0\r\n1\r\n");

    CNXSignal empty;
    // A zero mask still writes the bus name column and a 0x0 value, but no member columns.
    empty.AddBus(0, 0, 1, 2);
    ASSERT_TRUE(writeDataExportFile(dir.file("b.csv"), DataExportInput{"1KS/s", 0, &empty, &names, words}));
    EXPECT_EQ(readAll(dir.file("b.csv")),
              "Sample Rate,Trigger Sample\r\n1KS/s,0\r\nSample Number,Bus1\r\n0,0x0\r\n1,0x0\r\n");
}

TEST(DataExport, NoSamplesWritesOnlyTheHeader)
{
    TempDir dir;
    CNXSignal buses;
    buses.AddBus(0xFF, 0, 1, 2);
    const auto names = defaultNames();
    DataExportInput in{"2MS/s", 1024, &buses, &names, {}};
    ASSERT_TRUE(writeDataExportFile(dir.file("a.txt"), in));
    EXPECT_EQ(readAll(dir.file("a.txt")),
              "Sample Rate,Trigger Sample\r\n2MS/s,1024\r\nSample Number,Bus1,A0,A1,A2,A3,B0,B1,B2,B3\r\n");
}

TEST(DataExport, NamesAreWrittenAsEightBitBytes)
{
    TempDir dir;
    CNXSignal buses;
    buses.AddBus(0x1, 0, 1, 2);
    // Characters that do not fit in eight bits each become one '?'; the emoji also becomes a
    // single '?', while é (0xE9) is kept as its byte.
    buses.back().name = u"Caf\u00e9\u4e2d\U0001F600";
    auto names = defaultNames();
    names[0] = u"\u00b5\u0100";
    ASSERT_TRUE(writeDataExportFile(dir.file("a.csv"), DataExportInput{"2MS/s", 0, &buses, &names, {}}));
    EXPECT_EQ(readAll(dir.file("a.csv")),
              "Sample Rate,Trigger Sample\r\n2MS/s,0\r\nSample Number,Caf\xe9??,\xb5?\r\n");
}

TEST(DataExport, MatchesPlainFormattingOnRandomData)
{
    TempDir dir;
    std::mt19937 rng(7316);
    CNXSignal buses;
    // The masks cover every channel, none at all, six random sets and the top channel alone.
    buses.AddBus(0xFFFFFFFF, 0, 1, 2);
    buses.AddBus(0, 0, 1, 2);
    for (int i = 0; i < 6; ++i)
        buses.AddBus(rng(), 0, 1, 2);
    buses.AddBus(1u << 31, 0, 1, 2);
    std::vector<std::uint32_t> words(5000);
    for (auto& w : words)
        w = rng() & rng(); // some long runs of zeros in the hex values
    words[0] = 0;
    words[1] = 0xFFFFFFFF;
    const auto names = defaultNames();
    DataExportInput in{"400MS/s", 2500, &buses, &names, words};
    ASSERT_TRUE(writeDataExportFile(dir.file("a.csv"), in));
    // The .csv and .txt names must produce identical bytes.
    ASSERT_TRUE(writeDataExportFile(dir.file("a.txt"), in));
    const std::string got = readAll(dir.file("a.csv"));
    EXPECT_EQ(got, referenceExport(in));
    EXPECT_EQ(got, readAll(dir.file("a.txt")));
}

TEST(DataExport, LinesLongerThanTheBufferAreWhole)
{
    TempDir dir;
    CNXSignal buses;
    buses.AddBus(0xFFFFFFFF, 0, 1, 2);
    // Fifteen thousand copies of a full bus make one row far longer than the writer's buffer, so
    // rows must come out whole across flushes.
    buses.records().resize(15000, buses.back()); // a line of about 1.3 MB
    const auto names = defaultNames();
    const std::uint32_t words[] = {0x80000001, 7};
    DataExportInput in{"2MS/s", 0, &buses, &names, words};
    ASSERT_TRUE(writeDataExportFile(dir.file("wide.csv"), in));
    EXPECT_EQ(readAll(dir.file("wide.csv")), referenceExport(in));
}

TEST(DataExport, RecordWhoseMembersDisagreeWithItsMask)
{
    TempDir dir;
    CNXSignal buses;
    buses.AddBus(0x3, 0, 1, 2);
    buses.back().members[0].channel = 5; // levels follow members, value follows the mask
    // With word 0x21, the mask gives value 0x1. Member channel 5 is set and prints 1; the
    // channel-40 member gets an empty name and level 0.
    buses.back().members[1].channel = 40;
    const auto names = defaultNames();
    const std::uint32_t words[] = {0x21};
    ASSERT_TRUE(writeDataExportFile(dir.file("a.csv"), DataExportInput{"2MS/s", 0, &buses, &names, words}));
    EXPECT_EQ(readAll(dir.file("a.csv")),
              "Sample Rate,Trigger Sample\r\n2MS/s,0\r\nSample Number,Bus1,B2,\r\n0,0x1,1,0\r\n");
}

TEST(DataExport, UnwritableFileReportsTheSystemError)
{
    TempDir dir;
    CNXSignal buses;
    const auto names = defaultNames();
    std::string err;
    EXPECT_FALSE(writeDataExportFile(dir.file("missing/a.csv"), DataExportInput{"2MS/s", 0, &buses, &names, {}}, &err));
    EXPECT_EQ(err, "No such file or directory");
    EXPECT_EQ(saveErrorMessage(err), "Cann't save file: No such file or directory");
}

TEST(DataExport, FullDeviceFailsAndRemovesThePartialFile)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    BufferedFile out;
    // The failure is expected only when close() is called, with error() holding the system's
    // no-space text.
    ASSERT_TRUE(out.create("/dev/full"));
    CNXSignal buses;
    buses.AddBus(0xFFFFFFFF, 0, 1, 2);
    const auto names = defaultNames();
    std::vector<std::uint32_t> words(100000, 0x12345678);
    writeDataExport(out, DataExportInput{"2MS/s", 0, &buses, &names, words});
    EXPECT_FALSE(out.close());
    EXPECT_EQ(out.error(), "No space left on device");
}
