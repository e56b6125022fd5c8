// nxcli with the filter language: decode --where (the frame list and the
// table), capture --until on the simulated instrument (a fault that shows in
// one capture of many), and bad expressions as bad command lines.
#include "options.h"

#include <nx/sim/signals.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One nxcli run: its exit status (-1 when it did not exit normally) and its stdout and stderr as
// text.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/nxfilterXXXXXX";
        // mkdtemp rewrites the X's in tmpl in place; when it fails, path_ becomes "/tmp".
        path_ = ::mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
    }
    // Removes the directory and everything in it when the object goes out of scope.
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// nxcli on the simulated instrument's virtual clock.
CliRun nxcli(const std::string& args)
{
    // The out and err files live in a fresh directory that is removed when nxcli returns, after
    // both are read.
    TempDir dir;
    CliRun r;
    // The environment variable NXCLI_VIRTUAL_CLOCK=1 is set for the run; args go in unquoted, so
    // callers single-quote their own expressions; stdin comes from /dev/null so nothing waits on
    // input.
    const int raw = std::system((std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH + "' " + args + " >'" +
                                 (dir / "out") + "' 2>'" + (dir / "err") + "' </dev/null")
                                    .c_str());
    // system() returns a wait status; a run ended by a signal is reported as -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir / "out");
    r.err = slurp(dir / "err");
    return r;
}

// Splits on '\n'; a trailing newline adds no empty last line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

TEST(FilterCli, WhereKeepsExactlyTheMatchingFrames)
{
    const std::string decode = "--demo decode --depth 20K --i2c A0,A1 --uart A2,115200";
    const CliRun all = nxcli(decode);
    ASSERT_EQ(all.status, 0) << all.err;
    const CliRun nack = nxcli(decode + " --where 'has NACK'");
    ASSERT_EQ(nack.status, 0) << nack.err;
    std::vector<std::string> expected;
    // The expected output is the unfiltered output's first line (the header) plus every line
    // mentioning NACK, in order, so --where must keep the header and exactly those frames.
    for (const std::string& l : lines(all.out))
        if (expected.empty() || l.find("NACK") != std::string::npos)
            expected.push_back(l);
    // More than two lines means the header and at least two NACK frames.
    EXPECT_GT(expected.size(), 2u);
    EXPECT_EQ(lines(nack.out), expected);

    // A byte sequence of the UART text: "fox" starts where the 'f' is.
    const CliRun fox = nxcli(decode + " --where 'seq(0x66, 0x6F, 0x78)'");
    ASSERT_EQ(fox.status, 0) << fox.err;
    const auto rows = lines(fox.out);
    ASSERT_GE(rows.size(), 2u);
    // Row 0 is the header; each match is reported at the row of the sequence's first byte, 0x66.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_NE(rows[i].find(",UART A2,data,0x66,"), std::string::npos) << rows[i];

    // The table too, together with --search.
    const CliRun table = nxcli(decode + " --table --where 'kind == data && value in 0x61..0x7A' --search UART");
    ASSERT_EQ(table.status, 0) << table.err;
    const auto trows = lines(table.out);
    ASSERT_GT(trows.size(), 10u);
    EXPECT_EQ(trows[0], "Time,Sample,Decoder,Line,Kind,Value,Flags");
    for (std::size_t i = 1; i < trows.size(); ++i)
        EXPECT_TRUE(std::regex_search(trows[i], std::regex(",UART,UART A2,data,[67][0-9A-F],"))) << trows[i];
}

TEST(FilterCli, BadExpressionsAreBadCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Each case pairs a command line with the start of the error it must give.
    const Case cases[] = {
        {{"decode", "--i2c", "A0,A1", "--where", "kind = data"},
         "--where \"kind = data\": column 6: expected '==' (one '=' is not an operator)"},
        {{"capture", "--out", "x.nxc", "--until", "has NAK"}, "--until \"has NAK\": column 5: expected a flag's name"},
        {{"capture", "--out", "x.nxc", "--where", "has NACK"}, "--where is for decode"},
        {{"decode", "--i2c", "A0,A1", "--until", "has NACK"}, "--until and --max-captures are for capture"},
        {{"capture", "--out", "x.nxc", "--max-captures", "3"}, "--max-captures goes with --until"},
        {{"capture", "--out", "x.nxc", "--until", "has NACK", "--max-captures", "0"},
         "--max-captures needs a number of captures from 1 to 1000000, not '0'"},
        {{"capture", "--out", "x.nxc", "--i2c", "A0,A1"}, "--i2c, --uart, --spi and --decoder are for decode and capture --until"},
    };
    for (const Case& c : cases) {
        const auto r = nx::cli::parseCommandLine(c.args);
        // Only a prefix is compared, so the message may go on after the expected text.
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
    }
    const auto ok = nx::cli::parseCommandLine({"capture", "--out", "x.nxc", "--i2c", "A0,A1", "--until", "has NACK",
                                               "--max-captures", "7"});
    EXPECT_TRUE(ok.error.empty()) << ok.error;
    // --max-captures is accepted and parsed once --until is given.
    EXPECT_EQ(ok.options.maxCaptures, 7);

    // "value in 1.." has no upper bound; the error points at column 13, just past the "..", and
    // the exit status is 1.
    const CliRun r = nxcli("--demo decode --depth 10K --i2c A0,A1 --where 'value in 1..'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("column 13: expected"), std::string::npos) << r.err;
    // An expression the capture cannot answer: times on an external clock.
    const CliRun ext = nxcli("--demo decode --depth 10K --rate 'CLKA Rise' --i2c A0,A1 --where 'time > 1ms'");
    EXPECT_EQ(ext.status, 1);
    EXPECT_NE(ext.err.find("external clock"), std::string::npos) << ext.err;
}

TEST(FilterCli, CaptureUntilStopsOnTheCaptureThatHoldsTheFault)
{
    TempDir dir;
    const std::string file = dir / "fault.nxc";
    // 10 ms captures at 2 MS/s: two status words each, a fault in about one
    // slot of twenty.
    const CliRun r = nxcli("--demo --demo-scene intermittent capture --rate 2MS/s --depth 20K --uart B14,115200"
                           " --until 'has framing-error && value == 0xEE' --out '" + file + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    // Group 1 is the number of the capture that matched and group 2 the row within it.
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("capture ([0-9]+) matched --until: row ([0-9]+) at sample ")))
        << r.err;
    EXPECT_GT(std::stoi(m[1].str()), 1) << "the fault is in one capture of many, not in the first";
    // The file written is the capture with the fault in it.
    const CliRun back = nxcli("decode --in '" + file + "' --uart B14,115200 --where 'value == 0xEE'");
    ASSERT_EQ(back.status, 0) << back.err;
    ASSERT_GE(lines(back.out).size(), 2u) << back.out;
    EXPECT_NE(lines(back.out)[1].find("framing-error"), std::string::npos) << back.out;
    const CliRun well = nxcli("decode --in '" + file + "' --uart B14,115200 --where 'value == 0x55'");
    // Only the exit status of this second filter is checked.
    EXPECT_EQ(well.status, 0);

    // Without the fault, --max-captures captures give up with status 5.
    const CliRun none = nxcli("--demo capture --rate 2MS/s --depth 20K --uart B14,115200 --until 'value == 0xEE'"
                              " --max-captures 12 --out '" + (dir / "none.nxc") + "'");
    // Status 5 means no capture matched; no output file may be left behind.
    EXPECT_EQ(none.status, 5) << none.err;
    EXPECT_NE(none.err.find("no capture matched --until in 12 captures"), std::string::npos) << none.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "none.nxc"));
}

TEST(FilterCli, CaptureUntilAPulseNeedsNoDecoder)
{
    TempDir dir;
    // The 100 ns glitch on A13 at 20 MS/s.
    const CliRun r = nxcli("--demo capture --rate 20MS/s --depth 10K --until 'pulse(A13, high) < 200ns' --out '" +
                           (dir / "g.nxc") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // No decoder is given: a pulse condition alone is enough for --until.
    EXPECT_NE(r.err.find("matched --until: a pulse at sample"), std::string::npos) << r.err;
    // Wider than zero: the first pulse of the first capture; narrower: none.
    const CliRun any = nxcli("--demo capture --rate 20MS/s --depth 10K --until 'pulse(A13, high) > 0ns' --out '" +
                             (dir / "any.nxc") + "'");
    ASSERT_EQ(any.status, 0) << any.err;
    EXPECT_NE(any.err.find("matched --until: a pulse at sample"), std::string::npos) << any.err;
    const CliRun none = nxcli("--demo capture --rate 20MS/s --depth 10K --until 'pulse(A13, high) < 0ns'"
                              " --max-captures 3 --out '" + (dir / "none.nxc") + "'");
    // No pulse is narrower than zero, so all three captures fail and the status is 5.
    EXPECT_EQ(none.status, 5) << none.err;
    const CliRun rows = nxcli("--demo capture --depth 10K --until 'has NACK' --out '" + (dir / "n.nxc") + "'");
    // A row condition such as "has NACK" with no decoder is a bad command line, status 1.
    EXPECT_EQ(rows.status, 1);
    EXPECT_NE(rows.err.find("--until looks at decoded frames"), std::string::npos) << rows.err;
}

TEST(FilterCli, HelpNamesTheNewStatus)
{
    const CliRun r = nxcli("--help");
    // Collapses whitespace runs so a help phrase wrapped across lines still matches as one string.
    const std::string flat = std::regex_replace(r.out, std::regex("\\s+"), " ");
    EXPECT_NE(flat.find("5 when the answer is no (capture --until: no capture matched"), std::string::npos);
    EXPECT_NE(r.out.find("--until EXPR"), std::string::npos);
    EXPECT_NE(r.out.find("--where EXPR"), std::string::npos);
}

} // namespace
