// Reading a data export file back: round trips through the writer, and
// damaged files, each refused with its line number.
#include "nx/files/DataExport.h"
#include "nx/files/DataImport.h"
#include "nx/model/CNXSignal.h"
#include "nx/model/Channels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <unistd.h>

using namespace nx::files;

namespace {

// Fixture for the import tests: each test gets its own temporary directory, removed again by the
// destructor, and a 32-entry name table that starts as the fixed channel labels. read() parses
// with names_, so a test that edits names_ before calling read() changes how column titles are
// matched.
class ImportTest : public ::testing::Test {
protected:
    ImportTest()
    {
        // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array rather
        // than a pointer to a literal.
        char tmpl[] = "/tmp/nximportXXXXXX";
        dir_ = ::mkdtemp(tmpl);
        // The default table gives every channel its own label as its name, so a column titled with
        // a label matches by name as well as by label.
        for (int c = 0; c < 32; ++c)
            names_[c] = channelLabel(c);
    }
    ~ImportTest() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path write(const std::string& text)
    {
        // Every call writes the same data.csv and replaces the previous text. Binary mode keeps
        // the "\r\n" and lone "\n" endings exactly as the test spells them.
        const auto p = dir_ / "data.csv";
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    DataImport read(const std::string& text) { return readDataExport(write(text), names_); }

    std::filesystem::path dir_;
    std::array<std::u16string, 32> names_;
};

const char* const kHead = "Sample Rate,Trigger Sample\r\n2MS/s,1\r\nSample Number,Bus1,A0,B0\r\n";

std::vector<std::uint32_t> randomWords(unsigned seed, std::size_t count)
{
    // A fixed seed makes failures reproducible, and full 32-bit words set bits in every channel.
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> words(count);
    for (auto& w : words)
        w = rng();
    return words;
}

} // namespace

TEST_F(ImportTest, RoundTripOfEveryChannelThroughTheWriter)
{
    // The writer needs a bus list and a name table. The extra bus adds duplicate columns for A0
    // and A1, so the reader has to accept repeated channels that agree.
    const std::vector<std::uint32_t> words = randomWords(12, 3000);
    CNXSignal buses;
    AddDefaultBus(buses);                  // all 32 channels
    buses.AddBus(0x5u, 0, 1, 2);           // A0 and A1 once more
    DataExportInput in;
    in.rateLabel = "CLKB Fall";
    in.triggerSample = 1500;
    in.buses = &buses;
    in.names = &names_;
    in.samples = words;
    // A .txt name shows that reading does not depend on a .csv extension.
    const auto path = dir_ / "round.txt";
    ASSERT_TRUE(writeDataExportFile(path, in));

    const DataImport got = readDataExport(path, names_);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.capture.valid, 1);
    EXPECT_EQ(got.capture.rateIndex, 36);
    EXPECT_EQ(got.capture.triggerSample, 1500u);
    ASSERT_EQ(got.capture.sampleCount, words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(got.capture.word(static_cast<std::uint32_t>(i)), words[i]) << i;
}

TEST_F(ImportTest, ChannelsWithoutAColumnReadZeroAndLfEndsAreTaken)
{
    // LF-only line endings and no newline after the last line. Only A0 (bit 0) and B0 (bit 1) have
    // columns. Line "0,0x2,0,1" sets B0, giving 0x2, and "1,0x1,1,0" sets A0, giving 0x1; every
    // other bit reads zero.
    const DataImport got = read("Sample Rate,Trigger Sample\n2MS/s,1\nSample Number,Bus1,A0,B0\n0,0x2,0,1\n1,0x1,1,0");
    ASSERT_TRUE(got.ok) << got.error;
    ASSERT_EQ(got.capture.sampleCount, 2u);
    EXPECT_EQ(got.capture.word(0), 0x2u);
    EXPECT_EQ(got.capture.word(1), 0x1u);
    EXPECT_EQ(got.capture.rateIndex, 17);
}

TEST_F(ImportTest, RenamedChannelsAreFoundByTheirNames)
{
    names_[3] = u"CLK\u00e9"; // B1, written as one 8-bit byte
    // The first column after Sample Number is titled "x", so that column's title is not required
    // to be "Bus1". The 0xE9 byte must match the renamed B1 entry, so value 1 in that column sets
    // bit 3 and gives 8.
    const DataImport got = read("Sample Rate,Trigger Sample\r\n1KS/s,0\r\nSample Number,x,CLK\xe9\r\n0,0x1,1\r\n");
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.capture.word(0), 1u << 3);
}

TEST_F(ImportTest, OnlyTheHeaderGivesNoSamples)
{
    const DataImport got = read(kHead);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.capture.valid, 0);
    EXPECT_EQ(got.capture.sampleCount, 0u);
}

namespace {

// A header naming every channel by its label and then one more column, and
// one sample line.
std::string everyLabelAnd(const char* title)
{
    // Column 1 is Sample Number and column 2 is Bus1. The 32 labels fill columns 3 to 34, so the
    // extra title lands in column 35, the number the damaged-file case expects.
    std::string text = "Sample Rate,Trigger Sample\r\n2MS/s,1\r\nSample Number,Bus1";
    std::string sample = "0,0x0";
    for (int c = 0; c < 32; ++c) {
        const std::u16string label = channelLabel(c);
        // Each UTF-16 unit of the label is copied into one char.
        text += "," + std::string(label.begin(), label.end());
        sample += ",0";
    }
    // The sample line has a 0 for the bus value, for each of the 32 labels and for the extra
    // title.
    return text + "," + title + "\r\n" + sample + ",0\r\n";
}

} // namespace

TEST_F(ImportTest, AnExportWrittenUnderOtherNamesReadsBack)
{
    const std::vector<std::uint32_t> words = randomWords(7, 500);
    CNXSignal buses;
    AddDefaultBus(buses);
    // Three entries differ from the defaults, and A15 is left with an empty name.
    std::array<std::u16string, 32> written = names_;
    written[0] = u"SCL";  // A0
    written[5] = u"MISO"; // B2
    written[30] = u"";    // A15
    DataExportInput in;
    in.rateLabel = "2MS/s";
    in.buses = &buses;
    in.names = &written;
    in.samples = words;
    const auto path = dir_ / "renamed.csv";
    ASSERT_TRUE(writeDataExportFile(path, in));

    // Read under the names it was written with, and under the default ones.
    for (const auto* table : {&written, &names_}) {
        // Under the names it was written with, every column matches by name and gives no warning.
        // Under the defaults, the SCL, MISO and empty titles match nothing, so each is placed and
        // warned about, 3 warnings in all. The words still come back unchanged.
        const DataImport got = readDataExport(path, *table);
        ASSERT_TRUE(got.ok) << got.error;
        ASSERT_EQ(got.capture.sampleCount, words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(got.capture.word(static_cast<std::uint32_t>(i)), words[i]) << i;
        EXPECT_EQ(got.warnings.size(), table == &written ? 0u : 3u);
    }
    const DataImport got = readDataExport(path, names_);
    ASSERT_EQ(got.warnings.size(), 3u);
    // Column 3 is the first channel column after Sample Number and Bus1, so in this export it
    // holds A0.
    EXPECT_EQ(got.warnings[0], "column 3 'SCL' names no channel; read as A0, the first channel no other column names");
}

TEST_F(ImportTest, ColumnsFindTheirChannelByNameLabelOrPlace)
{
    std::array<std::u16string, 32> renamed = names_;
    renamed[0] = u"SCL";
    renamed[2] = u"SDA";
    struct Case {
        // Each case gives the member titles, the name table to read with, the channel expected for
        // each member column in order, and the number of warnings.
        const char* titles;               // after "Sample Number,V"
        const std::array<std::u16string, 32>* names;
        std::vector<int> channels;        // of the member columns, in order
        std::size_t warnings;
    } cases[] = {
        {"SCL,SDA", &renamed, {0, 2}, 0},   // by the name table
        {"A0,A1,B0", &renamed, {0, 2, 1}, 0}, // by the fixed labels
        {"X,A0,Y", &names_, {2, 0, 4}, 2},  // by place: A1 and A2 are free
        {"X,B0,X", &names_, {0, 1, 0}, 1},  // one title, one channel
        {"SDA,X", &renamed, {2, 0}, 1},
    };
    for (const Case& c : cases) {
        // V is the bus-value column and is always written as 0x0. The expected bits come only from
        // the member columns.
        std::string text = std::string("Sample Rate,Trigger Sample\r\n2MS/s,0\r\nSample Number,V,") + c.titles + "\r\n";
        // One sample line per column, with only that column high (a repeated
        // title is high together with its twin).
        const std::vector<std::string> titles = [&] {
            std::vector<std::string> t;
            std::string rest = c.titles;
            for (std::size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1))
                t.push_back(rest.substr(0, comma));
            t.push_back(rest);
            return t;
        }();
        for (std::size_t k = 0; k < titles.size(); ++k) {
            text += std::to_string(k) + ",0x0";
            for (std::size_t j = 0; j < titles.size(); ++j)
                text += titles[j] == titles[k] ? ",1" : ",0";
            text += "\r\n";
        }
        const DataImport got = readDataExport(write(text), *c.names);
        ASSERT_TRUE(got.ok) << c.titles << ": " << got.error;
        for (std::size_t k = 0; k < titles.size(); ++k)
            EXPECT_EQ(got.capture.word(static_cast<std::uint32_t>(k)), 1u << c.channels[k]) << c.titles << " " << k;
        EXPECT_EQ(got.warnings.size(), c.warnings) << c.titles;
    }
}

TEST_F(ImportTest, DamagedFilesNameTheirLine)
{
    // A std::string copy, so that head + "..." concatenates instead of adding to a pointer.
    const std::string head = kHead;
    // Case lines count from 1. After kHead the first sample line is 4, and an empty line still
    // counts as one field. 2u << 20 makes a 2 MiB line of zeros, over the 1 MiB limit.
    struct Case {
        std::string text;
        const char* error; // the start of the message
    } cases[] = {
        {"", "line 1: the file is empty"},
        {"Sample Rate\r\n", "line 1: expected 'Sample Rate,Trigger Sample'"},
        {"Sample Rate,Trigger Sample\r\n3MS/s,1\r\n", "line 2: unknown rate label '3MS/s'"},
        {"Sample Rate,Trigger Sample\r\n2MS/s\r\n", "line 2: expected '<rate label>,<trigger sample>'"},
        {"Sample Rate,Trigger Sample\r\n2MS/s,-4\r\n", "line 2: the trigger sample '-4'"},
        {"Sample Rate,Trigger Sample\r\n2MS/s,1\r\n", "line 3: the file ends before the column titles"},
        {"Sample Rate,Trigger Sample\r\n2MS/s,1\r\nNumber,A0\r\n", "line 3: expected the column titles"},
        {head + "0,0x2,0,1\r\n1,0x1,1\r\n", "line 5: 3 fields, expected 4"},
        {head + "0,0x2,0,1\r\n1,0x1,1,0,7\r\n", "line 5: 5 fields, expected 4"},
        {head + "0,0x2,0,1\r\n2,0x1,1,0\r\n", "line 5: sample number '2', expected 1"},
        {head + "x,0x2,0,1\r\n", "line 4: sample number 'x', expected 0"},
        {head + "0,0x2,0,2\r\n", "line 4: column 4 'B0' should hold 0 or 1, found '2'"},
        {head + "0,0x2,0,1\r\n1,12,1,0\r\n", "line 5: column 2 'Bus1' should hold a value like 0x1F"},
        {head + "0,0x2,0,1\r\n\r\n", "line 5: 1 fields, expected 4"},
        {everyLabelAnd("Q9"), "line 4: column 35 'Q9' names no channel, and every channel has a column already"},
        {"Sample Rate,Trigger Sample\r\n2MS/s,1\r\nSample Number,Bus1,A0,A0\r\n0,0x2,0,1\r\n",
         "line 4: two columns of channel 'A0' disagree"},
        {"Sample Rate,Trigger Sample\r\n2MS/s,1\r\nSample Number,A0\r\n0,1\r\n",
         "line 4: the first column after 'Sample Number' must be a record's value"},
        {head + std::string(2u << 20, '0') + "\r\n", "line 4: longer than 1 MiB"},
    };
    for (const Case& c : cases) {
        const DataImport got = read(c.text);
        EXPECT_FALSE(got.ok) << c.error;
        // rfind(prefix, 0) == 0 holds only when the error begins with the expected text, so
        // details after the prefix may vary.
        EXPECT_EQ(got.error.rfind(c.error, 0), 0u) << "got: " << got.error << "\nwanted: " << c.error;
        // Every refused file also leaves the capture marked not valid.
        EXPECT_EQ(got.capture.valid, 0);
    }
}

TEST_F(ImportTest, AMissingFileOrADirectoryIsAnErrorNotACrash)
{
    EXPECT_FALSE(readDataExport(dir_ / "none.csv", names_).ok);
    // A directory passed as the path is refused, and the message must mention "directory".
    const DataImport d = readDataExport(dir_, names_);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find("directory"), std::string::npos);
}

// A long export reports its progress up to the file's size, and a cancel
// stops the read with nothing kept.
TEST_F(ImportTest, ProgressAndCancel)
{
    std::string text = kHead;
    for (int i = 0; i < 200'000; ++i)
        text += std::to_string(i) + ",0x1," + std::to_string(i & 1) + ",0\r\n";
    const auto path = write(text);

    LoadControl control;
    const DataImport whole = readDataExport(path, names_, &control);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.capture.sampleCount, 200'000u);
    EXPECT_EQ(control.totalBytes.load(), text.size());
    // Progress may stop short of the exact size, so the test only requires more than half and
    // never more than the whole.
    EXPECT_GT(control.bytesDone.load(), text.size() / 2);
    EXPECT_LE(control.bytesDone.load(), text.size());

    LoadControl cancelled;
    // The flag is set before the call starts. The read therefore stops with kLoadCancelled and
    // keeps no samples.
    cancelled.cancel = true;
    const DataImport none = readDataExport(path, names_, &cancelled);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, kLoadCancelled);
    EXPECT_FALSE(none.capture.hasSamples());
}
