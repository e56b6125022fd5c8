// nxcli compare and capture series (--count, --out-dir, --keep): the
// options, and the built program against files and the simulated instrument.
#include "options.h"

#include <nx/files/CaptureFile.h>
#include <nx/history/SeriesNames.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace nx::cli;

namespace {

// Takes the vector by value so that braced lists of literals convert directly.
ParseResult parse(std::vector<std::string> args) { return parseCommandLine(args); }

TEST(HistoryOptions, ReadsCompareAndSeriesOptions)
{
    // '-5' after --align is read as its value, not as an option. Channel labels map An to bit 2n
    // and Bn to bit 2n+1 in either case, so A0,b3 gives bits 0 and 7.
    const auto c = parse({"compare", "a.nxc", "b.csv", "--align", "-5", "--channels", "A0,b3", "--tolerance", "2"});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.options.command, Command::Compare);
    EXPECT_EQ(c.options.arguments, (std::vector<std::string>{"a.nxc", "b.csv"}));
    ASSERT_TRUE(c.options.compare.alignment);
    EXPECT_EQ(c.options.compare.alignment->mode, nx::compare::Align::Offset);
    EXPECT_EQ(c.options.compare.alignment->offset, -5);
    EXPECT_EQ(c.options.compare.channels, std::optional<std::uint32_t>((1u << 0) | (1u << 7)));
    EXPECT_EQ(c.options.compare.tolerance, std::optional<std::uint64_t>(2));
    EXPECT_EQ(parse({"compare", "a", "b", "--align=start"}).options.compare.alignment->mode, nx::compare::Align::Start);

    // --count, --out-dir and --keep are stored as given, and --count also works with --out.
    const auto s = parse({"--demo", "capture", "--count", "3", "--out-dir", "runs", "--keep", "2"});
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.options.series.count, std::optional<int>(3));
    EXPECT_EQ(s.options.series.outDir, std::optional<std::string>("runs"));
    EXPECT_EQ(s.options.series.keep, std::optional<std::size_t>(2));
    EXPECT_EQ(parse({"--demo", "capture", "--count", "2", "--out", "x.nxc"}).error, "");
}

TEST(HistoryOptions, RefusesWhatMakesNoSense)
{
    // Each command line must produce some error; the text is not checked. The cases cover
    // compare's two-file rule, unknown align words and channels, capture options on compare,
    // compare options on capture, a zero count, --keep without --out-dir, an empty folder, capture
    // with no output, and --count on render.
    const std::vector<std::vector<std::string>> bad = {
        {"compare", "a.nxc"},
        {"compare", "a", "b", "c"},
        {"compare", "a", "b", "--align", "middle"},
        {"compare", "a", "b", "--channels", "A0,C1"},
        {"compare", "a", "b", "--tolerance", "-1"},
        {"compare", "a", "b", "--rate", "2MS/s"},
        {"compare", "a", "b", "--out", "x.csv"},
        {"compare", "a", "b", "--count", "2"},
        {"--demo", "capture", "--out", "x.csv", "--align", "start"},
        {"--demo", "capture", "--count", "0", "--out", "x.csv"},
        {"--demo", "capture", "--out", "x.csv", "--keep", "3"},
        {"--demo", "capture", "--out-dir", ""},
        {"--demo", "capture"},
        {"--demo", "render", "--out", "x.png", "--width", "100", "--height", "100", "--count", "2"},
    };
    for (const auto& args : bad) {
        // The joined line only names the failing case in the message.
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        EXPECT_NE(parse(args).error, "") << line;
    }
}

struct CliResult {
    int status = -1;
    std::string out, err;
};

std::string readAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// SetUp gives each test a fresh temporary folder that holds the run's stdout, its stderr and any
// files the test writes; TearDown deletes it.
class HistoryCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/nxhistXXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }

    CliResult nxcli(const std::vector<std::string>& args)
    {
        // NXCLI_PATH must be a string literal here, since it is joined to its neighbours by
        // literal concatenation.
        std::string cmd = "NXCLI_VIRTUAL_CLOCK=1 '" NXCLI_PATH "'";
        // Single-quoting each argument keeps each path as one shell word.
        for (const auto& a : args)
            cmd += " '" + a + "'";
        // Every run overwrites the same stdout and stderr files, so runs must be read one after
        // the other.
        cmd += " >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "' </dev/null";
        CliResult r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readAll(dir_ / "stdout");
        r.err = readAll(dir_ / "stderr");
        return r;
    }

    // A capture file of `words` with the trigger at `trigger`.
    std::string captureFile(const char* name, const std::vector<std::uint32_t>& words, std::uint32_t trigger)
    {
        // The array form of shared_ptr frees the buffer with delete[].
        std::shared_ptr<std::uint32_t[]> s(new std::uint32_t[words.size()]);
        std::copy(words.begin(), words.end(), s.get());
        CaptureRecord c;
        c.valid = 1;
        c.samples = s;
        c.sampleCount = static_cast<std::uint32_t>(words.size());
        c.triggerSample = trigger;
        const fs::path path = dir_ / name;
        // This is EXPECT rather than ASSERT because ASSERT can only return from a void function.
        EXPECT_TRUE(nx::files::writeCaptureFile(path, nx::files::CaptureFileInput{.capture = &c}));
        return path.string();
    }

    fs::path dir_;
};

TEST_F(HistoryCli, CompareListsTheChannelsThatDifferAndExitsFiveForThem)
{
    // A0 (bit 0) toggles every 10 samples; B1 (bit 3) is high on 100..199.
    std::vector<std::uint32_t> a(2048);
    // Bit 0 is high when s/10 is odd (10..19, 30..39, ...), and bit 3 adds 8 on 100..199.
    for (std::size_t s = 0; s < a.size(); ++s)
        a[s] = ((s / 10) & 1u) | (s >= 100 && s < 200 ? 8u : 0u);
    // B: B1 rises 2 samples later; the A0 pulse at 500..509 is missing.
    std::vector<std::uint32_t> b = a;
    // Clearing bit 3 at 100 and 101 makes B1 rise at 102, which gives two differing samples
    // starting at 100.
    b[100] &= ~8u;
    b[101] &= ~8u;
    // 51 is odd, so 510..519 is a high A0 run in a; clearing it gives ten differing samples
    // starting at 510.
    for (std::size_t s = 510; s < 520; ++s)
        b[s] &= ~1u;
    const std::string fa = captureFile("a.nxc", a, 1024);
    const std::string fb = captureFile("b.nxc", b, 1024);

    CliResult r = nxcli({"compare", fa, fb});
    EXPECT_EQ(r.status, 5) << r.err;
    // Each line is the channel, the number of differing samples and the first differing sample.
    // Differences give exit 5, and no differences give 0.
    EXPECT_EQ(r.out, "A0 10 510\nB1 2 100\n");
    // A tolerance of 2 absorbs B1's two-sample shift but not A0's ten samples.
    r = nxcli({"compare", fa, fb, "--tolerance", "2"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "A0 10 510\n");
    // Only B1 and A1 are compared, and A1 never differs.
    r = nxcli({"compare", fa, fb, "--tolerance", "2", "--channels", "B1,A1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    r = nxcli({"compare", fa, fa});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");

    // The same words with the trigger 20 samples later (two A0 periods):
    // on the trigger they meet shifted, from the start they agree.
    const std::string late = captureFile("late.nxc", a, 1044);
    EXPECT_EQ(nxcli({"compare", fa, late, "--align", "start"}).status, 0);
    // Aligned on the triggers, sample x of a meets sample x+20 of late, so late's B1 high run
    // lands on 80..179. Samples 80..99 and 180..199 differ, 40 in all, starting at 80. A0 repeats
    // every 20 samples, so it agrees.
    r = nxcli({"compare", fa, late, "--channels", "B1"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "B1 40 80\n");
    EXPECT_EQ(nxcli({"compare", fa, late, "--align", "-20", "--channels", "A0"}).status, 0);
    // No sample meets one of the other.
    r = nxcli({"compare", fa, late, "--align", "5000"});
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("no sample of A"), std::string::npos);
}

TEST_F(HistoryCli, CompareReadsAnyCaptureKindAndRefusesUnreadableFiles)
{
    // The instrument's capture as a capture file agrees with itself as a value change dump.
    const std::string nxc = (dir_ / "c.nxc").string(), vcd = (dir_ / "c.vcd").string();
    // The test relies on two runs with the virtual clock giving the same samples, so the two
    // formats must compare equal.
    ASSERT_EQ(nxcli({"--demo", "capture", "--depth", "10K", "--out", nxc}).status, 0);
    ASSERT_EQ(nxcli({"--demo", "capture", "--depth", "10K", "--out", vcd}).status, 0);
    CliResult r = nxcli({"compare", nxc, vcd});
    EXPECT_EQ(r.status, 0) << r.err << r.out;

    std::ofstream(dir_ / "junk.nxc") << "not a capture";
    r = nxcli({"compare", nxc, (dir_ / "junk.nxc").string()});
    // An unreadable or missing file exits 4 and is named on stderr; a bad --align value is a
    // command-line error and exits 1.
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("junk.nxc"), std::string::npos);
    EXPECT_EQ(nxcli({"compare", (dir_ / "missing.nxc").string(), nxc}).status, 4);
    EXPECT_EQ(nxcli({"compare", nxc, nxc, "--align", "sideways"}).status, 1);

    r = nxcli({"--help"});
    EXPECT_NE(r.out.find("compare A B"), std::string::npos);
    EXPECT_NE(r.out.find("compare: the captures differ"), std::string::npos);
}

TEST_F(HistoryCli, CaptureSeriesWritesNamedFilesAndKeepsTheNewest)
{
    // The folder starts with a user file, a file named like a series file with an early stamp, and
    // a .bak beside that file.
    const fs::path out = dir_ / "runs" / "today";
    fs::create_directories(out);
    std::ofstream(out / "notes.txt") << "mine";
    std::ofstream(out / "capture-2000-01-01T00-00-00.000.nxc") << "an earlier run's";
    std::ofstream(out / "capture-2000-01-01T00-00-00.000.nxc.bak") << "mine too";

    CliResult r = nxcli({"--demo", "capture", "--depth", "2K", "--count", "4", "--out-dir", out.string(), "--keep", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Four files written (their paths printed, in order even when a deleted
    // one freed an earlier name), two left: the newest.
    std::vector<std::string> printed;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        printed.push_back(fs::path(line).filename().string());
    ASSERT_EQ(printed.size(), 4u);
    for (const auto& name : printed)
        EXPECT_TRUE(nx::history::isSeriesFileName(name)) << name;
    EXPECT_LT(printed[0], printed[1]);
    EXPECT_LT(printed[1], printed[2]);
    EXPECT_LT(printed[2], printed[3]);
    // seriesFiles lists series files oldest first. The two left must be the last two printed, and
    // notes.txt and the .bak must still be there.
    const auto left = nx::history::seriesFiles(out);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].filename(), printed[2]);
    EXPECT_EQ(left[1].filename(), printed[3]);
    EXPECT_TRUE(fs::exists(out / "notes.txt"));
    EXPECT_TRUE(fs::exists(out / "capture-2000-01-01T00-00-00.000.nxc.bak"));
    // Each file is a capture that reads back.
    EXPECT_EQ(nxcli({"measure", "--in", left[1].string()}).status, 0);

    // A folder that cannot be made is a file error.
    std::ofstream(dir_ / "plain") << "x";
    // Because plain is a file, the folder under it cannot be created, and that exits with status
    // 4.
    r = nxcli({"--demo", "capture", "--out-dir", (dir_ / "plain" / "sub").string()});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("cannot create the folder"), std::string::npos);
}

} // namespace
