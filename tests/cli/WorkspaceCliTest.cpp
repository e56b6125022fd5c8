// nxcli workspace show / resave and --workspace, run as a program against
// the simulated instrument on a virtual clock.
#include "options.h"

#include <nx/decoders/SwitchDecoder.h>
#include <nx/files/WorkspaceIO.h>
#include <nx/workspace/NewViewSetUp.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nx::files::WorkspaceFile;

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Streams the whole file in binary mode. A file that cannot be opened gives an empty string rather
// than an error, so callers compare contents or sizes to notice it.
std::string readAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Wraps the text in single quotes for the shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen). For example, it's becomes 'it'\''s', so any argument reaches the program
// as one word.
std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class WorkspaceCli : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of the writable array in place, giving each test its own fresh
    // directory, which TearDown removes with everything in it.
    void SetUp() override
    {
        char tmpl[] = "/tmp/nxcliwsXXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program through the shell with NXCLI_VIRTUAL_CLOCK=1 in its environment and every
    // word quoted. Its standard output and error go to the files stdout and stderr in the test
    // directory, so each call overwrites what the previous call left there.
    CliResult run(const std::vector<std::string>& args)
    {
        std::string cmd = "NXCLI_VIRTUAL_CLOCK=1 " + quoted(NXCLI_PATH);
        for (const auto& a : args)
            cmd += " " + quoted(a);
        // Standard input comes from /dev/null, so a program that tried to read input would see end
        // of file at once instead of waiting.
        cmd += " >" + quoted(path("stdout")) + " 2>" + quoted(path("stderr")) + " </dev/null";
        const int raw = std::system(cmd.c_str());
        // The status is the exit code only when the program exited normally. Death by a signal, or
        // a shell that could not run it, gives -1, which no test expects.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(path("stdout")), readAll(path("stderr"))};
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // The factory workspace is looked for next to the nxcli binary, not in the test directory.
    std::string factory() const { return (fs::path(NXCLI_PATH).parent_path() / "Factory.wnx").string(); }

    // A workspace with the factory set-up and a few changes.
    std::string workspace(const char* name, WorkspaceFile f)
    {
        // A failed write is recorded as a non-fatal failure, and the path is returned anyway, so
        // the later run reports its own error too.
        EXPECT_TRUE(nx::files::writeWorkspaceFile(path(name), f));
        return path(name);
    }
    WorkspaceFile factoryRecords() const
    {
        WorkspaceFile f;
        // A factory file that cannot be read fails the test without stopping it, and the records
        // are returned as they stand.
        EXPECT_EQ(nx::files::readWorkspaceFile(factory(), f).status, nx::files::WorkspaceRead::Read);
        return f;
    }

    // Set in SetUp and removed in TearDown. Every path() name lives under it.
    fs::path dir_;
};

} // namespace

TEST_F(WorkspaceCli, ShowPrintsEveryFieldAsJson)
{
    WorkspaceFile f = factoryRecords();
    // The embedded double quotes must come out escaped as \" in the JSON string, as the expected
    // fragment "Clock \"main\"" checks.
    f.names[0] = u"Clock \"main\"";
    // Non-ASCII text, including a character outside the 16-bit range. The expected fragment holds
    // its UTF-8 bytes, so the names must be written as UTF-8, not as UTF-16 or escapes.
    f.names[1] = u"\u00B5C \U0001F600";
    f.thresholdA = -1.25;
    f.marks[1].position = 4321;
    const CliResult r = run({"workspace", "show", workspace("show.wnx", f)});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each fragment is only searched for somewhere in the output, so the order of fields is not
    // checked. The last fragment checks that the txRecordId line is followed by the closing of two
    // nested objects and a final newline.
    for (const char* expected :
         {"\"header\": \"NX7316L Ver 1.0.3\"", "\"rateIndex\": 17", "\"thresholdA\": -1.25",
          "\"triggerBlockB\": [", "\"name\": \"Bus1\"", "\"memberCount\": 32", "\"channelOrder\": [0, 2, 4,",
          "\"Clock \\\"main\\\"\"", "\"\xC2\xB5" "C \xF0\x9F\x98\x80\"", "\"zoomFactor\": 2,", "\"position\": 4321",
          "{\"fromMarkId\": 0, \"serial\": 1, \"channel\": 0, \"toMarkId\": 1, \"type\": 3}",
          "\"name\": \"I2C Data\"", "\"csActiveHigh\": 0", "\"txRecordId\": -1\n  }\n}\n"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
    // Nothing may be printed before the JSON object, so its first character must be the opening
    // brace.
    EXPECT_EQ(r.out.front(), '{');
}

TEST_F(WorkspaceCli, ResaveWritesTheSameBytes)
{
    const CliResult r = run({"workspace", "resave", factory(), path("again.wnx")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Resaving the factory file must reproduce it byte for byte.
    EXPECT_EQ(readAll(path("again.wnx")), readAll(factory()));
    // Pins the length, because if both files failed to read, the two empty strings would still
    // pass the comparison above.
    EXPECT_EQ(readAll(path("again.wnx")).size(), 6127u);
}

TEST_F(WorkspaceCli, ResaveWritesWhatLoadWorkspaceMakesOfTheFile)
{
    WorkspaceFile f = factoryRecords();
    // These out-of-range values are changed on the way through. The thresholds come back as 6.0
    // and -6.0, runState 0 as 1 and the bus id -3 as 12345, while the name is kept.
    f.thresholdA = 9.5;
    f.thresholdB = -7.25;
    f.runState = 0;
    f.buses[0].id = -3;
    f.buses[0].displayStyle = 2;     // not Analog: 20 high whatever is stored
    f.buses[0].analogHeight = 90;
    f.names[5] = u"SDA";
    const std::string in = workspace("odd.wnx", f);

    const CliResult r = run({"workspace", "resave", in, path("made.wnx")});
    ASSERT_EQ(r.status, 0) << r.err;
    // A complete file must give no warning at all on standard error.
    EXPECT_TRUE(r.err.empty()) << r.err;
    WorkspaceFile made;
    ASSERT_EQ(nx::files::readWorkspaceFile(path("made.wnx"), made).status, nx::files::WorkspaceRead::Read);
    EXPECT_EQ(made.thresholdA, 6.0);
    EXPECT_EQ(made.thresholdB, -6.0);
    EXPECT_EQ(made.runState, 1);
    ASSERT_EQ(made.buses.size(), 1u);
    EXPECT_EQ(made.buses[0].id, 12345);
    EXPECT_EQ(made.buses[0].analogHeight, 20);
    EXPECT_EQ(made.names[5], u"SDA");

    // The same bytes as the window's Load WorkSpace then Save WorkSpace
    // over a new view's set-up.
    nx::workspace::NewViewSetUp setUp;
    // A new view's set-up supplies the owners that Load WorkSpace fills and Save WorkSpace reads
    // back. Their output is the reference the CLI's resave must match byte for byte.
    const nx::workspace::WorkspaceOwners owners = setUp.owners();
    ASSERT_EQ(nx::workspace::LoadWorkspace(owners, in), nx::workspace::LoadResult::Loaded);
    ASSERT_TRUE(nx::workspace::SaveWorkspace(owners, path("window.wnx")));
    EXPECT_EQ(readAll(path("made.wnx")), readAll(path("window.wnx")));
}

TEST_F(WorkspaceCli, ResaveOfAShortFileSaysSoAndFillsInTheNewViewsValues)
{
    WorkspaceFile f = factoryRecords();
    f.rateIndex = 20;
    std::string bytes = nx::files::encodeWorkspace(f);
    bytes.resize(250); // past the rate, before the bus count
    // Cutting the encoded bytes at 250 keeps the rate index (20) but loses everything from the bus
    // count on.
    std::ofstream(path("short.wnx"), std::ios::binary) << bytes;

    const CliResult r = run({"workspace", "resave", path("short.wnx"), path("made.wnx")});
    ASSERT_EQ(r.status, 0) << r.err;
    // A short file still exits with status 0, but warns on standard error.
    EXPECT_NE(r.err.find("the file ends early"), std::string::npos) << r.err;
    WorkspaceFile made;
    const auto read = nx::files::readWorkspaceFile(path("made.wnx"), made);
    ASSERT_EQ(read.status, nx::files::WorkspaceRead::Read);
    // The resaved file is complete even though its input was not. The fields after the cut take
    // the new view's values: runState 1 and the factory names.
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(made.rateIndex, 20);
    EXPECT_EQ(made.runState, 1);
    EXPECT_EQ(made.names, factoryRecords().names);
}

TEST_F(WorkspaceCli, FrameStartsFromTheWorkspaceAndTheCommandLineStillWins)
{
    WorkspaceFile f = factoryRecords();
    f.rateIndex = 20;   // 1MS/s, device code 18
    f.thresholdA = 9.0; // loaded as 6 V: code 218
    const std::string ws = workspace("rate.wnx", f);

    CliResult r = run({"--demo", "frame", "--workspace", ws});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first five bytes of the frame, each written as two hex digits and a space, take 15
    // characters. 0x12 is 18, the device code for rate index 20, and 0xDA is 218, the code for the
    // threshold loaded as 6 V.
    EXPECT_EQ(r.out.substr(0, 15), "7F 01 12 08 DA ");

    r = run({"--demo", "frame", "--workspace", ws, "--rate", "400MS/s"});
    ASSERT_EQ(r.status, 0) << r.err;
    // --rate overrides only the rate byte, now 0x22 (34). The threshold byte 0xDA still comes from
    // the workspace.
    EXPECT_EQ(r.out.substr(0, 15), "7F 01 22 08 DA ");
}

TEST_F(WorkspaceCli, CaptureAndRenderUseTheWorkspaceNamesAndView)
{
    WorkspaceFile f = factoryRecords();
    f.names[0] = u"Clock";         // A0
    // The stored value 0x00800000 is expected to render as qRgb(0, 0, 0x80), so the third byte of
    // the stored colour is the blue one.
    f.backgroundColor = 0x00800000; // dark blue
    f.showGrid = 0;
    const std::string ws = workspace("view.wnx", f);

    CliResult r = run({"--demo", "capture", "--workspace", ws, "--out", path("cap.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The CSV header shows the workspace name Clock in A0's column, between Bus1 and the unchanged
    // A1.
    EXPECT_NE(readAll(path("cap.csv")).find("Sample Number,Bus1,Clock,A1,"), std::string::npos);

    r = run({"--demo", "render", "--workspace", ws, "--width", "400", "--height", "300", "--out", path("v.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    QImage image(QString::fromStdString(path("v.png")));
    ASSERT_FALSE(image.isNull());
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            blue += image.pixel(x, y) == qRgb(0, 0, 0x80);
    // Of the 400 × 300 = 120000 pixels, more than 10000 must be exactly the background blue.
    EXPECT_GT(blue, 10000);
}

// A decoder switched on in the workspace gets its band under its data line,
// as in the window: deep captures too, whose frames are found on a worker.
TEST_F(WorkspaceCli, RenderDrawsTheDecodedBandsOfTheWorkspace)
{
    std::string ws;
    {
        // The workspace is made by the library itself, as the window would save it, rather than
        // edited from the factory records.
        nx::workspace::NewViewSetUp setUp;
        const nx::workspace::WorkspaceOwners owners = setUp.owners();
        nx::decoders::SwitchDecoder(*owners.doc, nx::decoders::DecoderKind::I2c, true);
        owners.view->showMarks = false;   // the marks and the trigger line
        owners.view->showTrigger = false; // share the band's colours
        ws = path("i2c.wnx");
        ASSERT_TRUE(nx::workspace::SaveWorkspace(owners, ws));
    }
    // Two depths, so that both the shallow capture and the deep one (whose frames are found on a
    // worker) must draw the band.
    for (const char* depth : {"20K", "2M"}) {
        // The same file is overwritten for each depth. Each image is read back before the next
        // run.
        const std::string out = path("band.png");
        const CliResult r = run({"--demo", "render", "--workspace", ws, "--depth", depth, "--width", "1000",
                                 "--height", "900", "--out", out});
        ASSERT_EQ(r.status, 0) << depth << ": " << r.err;
        QImage image(QString::fromStdString(out));
        ASSERT_FALSE(image.isNull());
        int starts = 0, stops = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                starts += image.pixel(x, y) == qRgb(255, 255, 0); // the I2C start colour
                stops += image.pixel(x, y) == qRgb(255, 0, 0);    // and its stop colour
            }
        EXPECT_GT(starts, 0) << depth;
        EXPECT_GT(stops, 0) << depth;
    }
}

TEST_F(WorkspaceCli, FilesThatAreNotWorkspacesFailWithAMessage)
{
    const std::string good = readAll(factory());
    // The factory bytes unchanged but under a .txt name must still be refused, so the name counts
    // as well as the contents.
    std::ofstream(path("notes.txt"), std::ios::binary) << good;
    std::string other = good;
    // Changing the single byte at offset 32 is expected to give the version message rather than
    // the not-a-workspace one.
    other[32] = '4';
    std::ofstream(path("other.wnx"), std::ios::binary) << other;
    std::string huge = good;
    // Four 0xFF bytes at offset 274 leave the header accepted but make the file be reported as
    // damaged.
    std::memset(huge.data() + 274, 0xFF, 4);
    std::ofstream(path("huge.wnx"), std::ios::binary) << huge;

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Exit status 4 goes with files that cannot be opened or written, and 1 with contents that are
    // refused. The same bad file gives a different message under --workspace than under workspace
    // show.
    const Case cases[] = {
        {{"workspace", "show", path("missing.wnx")}, 4, "cannot open"},
        {{"workspace", "show", path("notes.txt")}, 1, "This is not a workspace file !"},
        {{"workspace", "show", path("other.wnx")}, 1, "not a workspace file of this version"},
        {{"workspace", "resave", path("huge.wnx"), path("out.wnx")}, 1, "damaged workspace file"},
        {{"workspace", "resave", factory(), "/nonexistent-dir/out.wnx"}, 4, "Cann't save file: No such file"},
        {{"--demo", "frame", "--workspace", path("other.wnx")}, 1, "cannot load the workspace"},
        {{"--demo", "frame", "--workspace", path("notes.txt")}, 1, "This is not a workspace file !"},
    };
    for (const auto& c : cases) {
        const CliResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args[2] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused file must print nothing on standard output, not even part of a result.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The damaged input must not leave a half-written output behind.
    EXPECT_FALSE(fs::exists(path("out.wnx")));
}

// Only the parser is called, with no program run. It checks the word counts of workspace show and
// resave, that --rate and --out are refused after workspace show, that scan does not take
// --workspace, and that --workspace needs a non-empty value in both its spaced and = forms.
TEST(WorkspaceCliOptions, CommandLineChecks)
{
    using nx::cli::parseCommandLine;
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"workspace", "show", "a.wnx"}, true},
        {{"workspace", "resave", "a.wnx", "b.wnx"}, true},
        {{"--demo", "frame", "--workspace", "a.wnx", "--rate", "2MS/s"}, true},
        {{"capture", "--workspace=a.wnx", "--out", "x.csv"}, true},
        {{"render", "--workspace", "a.wnx", "--width", "64", "--height", "64", "--out", "a.png"}, true},
        {{"workspace"}, false},
        {{"workspace", "show"}, false},
        {{"workspace", "show", "a.wnx", "b.wnx"}, false},
        {{"workspace", "resave", "a.wnx"}, false},
        {{"workspace", "print", "a.wnx"}, false},
        {{"workspace", "show", "a.wnx", "--rate", "2MS/s"}, false},
        {{"workspace", "show", "a.wnx", "--out", "x"}, false},
        {{"scan", "--workspace", "a.wnx"}, false},
        {{"frame", "--workspace"}, false},
        {{"frame", "--workspace="}, false},
    };
    for (const auto& c : cases) {
        const auto r = parseCommandLine(c.args);
        // Shows the first two words of the case, with the second left empty for a one-word case.
        EXPECT_EQ(r.error.empty(), c.ok) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": "
                                         << r.error;
    }
    const auto r = parseCommandLine({"frame", "--workspace", "a.wnx"});
    // Checks that the value of a spaced --workspace ends up in options.workspace.
    EXPECT_EQ(r.options.workspace, std::optional<std::string>("a.wnx"));
}
