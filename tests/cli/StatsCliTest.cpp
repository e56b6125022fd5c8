// nxcli stats: its command line, and the JSON for captures read back from
// data exports and taken from the simulated instrument.
#include "options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using nx::cli::parseCommandLine;

TEST(StatsOptions, ChannelAndRange)
{
    const auto r = parseCommandLine({"stats", "--channel", "b3", "--from", "10", "--to=4000"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.options.command, nx::cli::Command::Stats);
    // Labels are case-insensitive, and B3 is 2 * 3 + 1 = 7.
    EXPECT_EQ(r.options.statsChannel, 7); // B3: channels go A0, B0, A1, B1, ...
    EXPECT_EQ(r.options.statsFrom, 10u);
    EXPECT_EQ(r.options.statsTo, 4000u);
    const auto whole = parseCommandLine({"--demo", "stats", "--channel", "A0", "--rate", "2MS/s", "--timeout", "5"});
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    // Without --from or --to the range stays unset, which means the whole capture.
    EXPECT_FALSE(whole.options.statsFrom);
    EXPECT_FALSE(whole.options.statsTo);
    EXPECT_TRUE(parseCommandLine({"stats", "--channel", "A0", "--in", "x.csv", "--from", "3"}).error.empty());
}

// Each bad command line must yield exactly its message, word for word.
TEST(StatsOptions, BadCommandLinesSayWhy)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"stats"}, "stats needs --channel CH (A0..A15, B0..B15)"},
        {{"stats", "--channel", "C1"}, "--channel needs a channel label (A0..A15, B0..B15), not 'C1'"},
        {{"stats", "--channel", "A16"}, "--channel needs a channel label (A0..A15, B0..B15), not 'A16'"},
        {{"stats", "--channel"}, "option --channel needs a channel label"},
        {{"stats", "--channel", "A0", "--from", "-1"}, "--from needs a sample number, not '-1'"},
        {{"stats", "--channel", "A0", "--to", "4294967296"}, "--to needs a sample number, not '4294967296'"},
        {{"stats", "--channel", "A0", "--from", "9", "--to", "9"},
         "--from must be below --to (the samples FROM <= s < TO)"},
        {{"measure", "--channel", "A0"}, "--channel, --from and --to are for stats"},
        {{"decode", "--i2c", "A0,A1", "--from", "5"}, "--channel, --from and --to are for stats"},
        {{"stats", "--channel", "A0", "--out", "x.json"}, "--out is for capture and render"},
        {{"stats", "--channel", "A0", "--in", "x.csv", "--rate", "2MS/s"},
         "--in reads the capture from the file: it takes no capture settings or --timeout"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.args).error, c.error) << c.args.back();
}

struct CliRun {
    // Stays -1 when the program did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class StatsCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/nxstatsXXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Output goes to files in the test directory, overwritten on each run; stdin is /dev/null so
    // the program cannot block waiting for input.
    CliRun run(const std::string& args)
    {
        const std::string cmd = std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH + "' " + args + " >'" +
                                file("stdout") + "' 2>'" + file("stderr") + "' </dev/null";
        CliRun r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(file("stdout"));
        r.err = readFile(file("stderr"));
        return r;
    }
    std::string file(const char* name) const { return (dir_ / name).string(); }

    // A data export at `rate` whose A1 takes the levels of `levels`, one a sample.
    std::string exportFile(const char* name, const char* rate, const std::string& levels)
    {
        std::ostringstream s;
        // The trigger sample is 0; the Bus column holds A1 as bit 1 (0x2 or 0x0) and A0 is always
        // low.
        s << "Sample Rate,Trigger Sample\r\n" << rate << ",0\r\nSample Number,Bus,A0,A1\r\n";
        for (std::size_t i = 0; i < levels.size(); ++i)
            s << i << ",0x" << (levels[i] == '1' ? 2 : 0) << ",0," << levels[i] << "\r\n";
        const std::string path = file(name);
        std::ofstream(path, std::ios::binary) << s.str();
        return path;
    }

    std::filesystem::path dir_;
};

// Edges at 2, 5, 7, 9, 13, 17 and 18: high pulses of 3, 2 and 4 samples,
// low ones of 2, 4 and 1, periods of 5, 6 and 5.
const std::string kLevels = "0011100110000111101";

TEST_F(StatsCli, SecondsAtTheFilesRate)
{
    const CliRun r = run("stats --in '" + exportFile("a.csv", "2MS/s", kLevels) + "' --channel A1");
    ASSERT_EQ(r.status, 0) << r.err;
    // At 2MS/s a sample is 0.5us: highs of 3, 2, 4 samples are 1.5, 1, 2us; lows of 2, 4, 1 are 1,
    // 2, 0.5us; periods 5, 6, 5 give a mean 2.667us, so frequency 375000; duty is 9 high samples
    // over 16 period samples, 0.5625; stddev is the population one, e.g. highs sqrt(2/3) * 0.5us.
    EXPECT_EQ(r.out, "{\"channel\":\"A1\",\"from\":0,\"to\":19,\"edges\":7,"
                     "\"high\":{\"count\":3,\"min\":1e-06,\"max\":2e-06,\"mean\":1.5e-06,"
                     "\"stddev\":4.0824829046386294e-07},"
                     "\"low\":{\"count\":3,\"min\":5e-07,\"max\":2e-06,\"mean\":1.1666666666666668e-06,"
                     "\"stddev\":6.236095644623235e-07},"
                     "\"period\":{\"count\":3,\"min\":2.5e-06,\"max\":3e-06,\"mean\":2.6666666666666664e-06},"
                     "\"frequency\":375000,\"duty\":0.5625,\"unit\":\"seconds\"}\n");
}

// From 3 on the pulse 2..5 is cut; an external clock counts in samples;
// TO past the end is the end.
TEST_F(StatsCli, RangeOnAnExternalClock)
{
    // An external clock gives no sample time, so every value is in samples.
    const CliRun r =
        run("stats --in '" + exportFile("b.csv", "CLKA Rise", kLevels) + "' --channel A1 --from 3 --to 100");
    ASSERT_EQ(r.status, 0) << r.err;
    // From 3 the edges are 5, 7, 9, 13, 17, 18 (six); highs 2 and 4 give stddev 1; periods 7→13
    // and 13→18 give mean 5.5, frequency 1/5.5 and duty 6/11; TO 100 ends at 19.
    EXPECT_EQ(r.out, "{\"channel\":\"A1\",\"from\":3,\"to\":19,\"edges\":6,"
                     "\"high\":{\"count\":2,\"min\":2,\"max\":4,\"mean\":3,\"stddev\":1},"
                     "\"low\":{\"count\":3,\"min\":1,\"max\":4,\"mean\":2.3333333333333335,"
                     "\"stddev\":1.247219128924647},"
                     "\"period\":{\"count\":2,\"min\":5,\"max\":6,\"mean\":5.5},"
                     "\"frequency\":0.18181818181818182,\"duty\":0.5454545454545454,\"unit\":\"samples\"}\n");
}

TEST_F(StatsCli, FileErrorsAndRangesPastTheCapture)
{
    const std::string path = exportFile("c.csv", "2MS/s", kLevels);
    CliRun r = run("stats --in '" + path + "' --channel B0");
    ASSERT_EQ(r.status, 0) << r.err;
    // B0 is absent from the export, so it has no edges and each statistic's min is null.
    EXPECT_NE(r.out.find("\"edges\":0,\"high\":{\"count\":0,\"min\":null,"), std::string::npos) << r.out;
    r = run("stats --in '" + path + "' --channel A1 --from 19");
    EXPECT_EQ(r.status, 1);
    // The last sample is 18, so --from 19 leaves nothing: exit 1, a message, no JSON.
    EXPECT_EQ(r.err, "nxcli: --from 19 is past the capture's last sample (18)\n");
    EXPECT_TRUE(r.out.empty());
    r = run("stats --in '" + file("none.csv") + "' --channel A1");
    // A missing input file exits with 4.
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.out.empty());
}

// The simulated instrument's A9 is a clock of one period every two samples.
TEST_F(StatsCli, TheSimulatedInstrumentsClock)
{
    const CliRun r = run("--demo stats --channel A9 --rate 2MS/s");
    ASSERT_EQ(r.status, 0) << r.err;
    // A period of two samples at 2MS/s is 1us, so frequency 1e+06, and half of each period is
    // high.
    EXPECT_NE(r.out.find("\"period\":{\"count\":1022,\"min\":1e-06,\"max\":1e-06,\"mean\":1e-06},"
                         "\"frequency\":1e+06,\"duty\":0.5,\"unit\":\"seconds\"}"),
              std::string::npos)
        << r.out;
    // Without --demo and with no instrument attached, stats exits with 2.
    EXPECT_EQ(run("stats --channel A9").status, 2); // no instrument
}

} // namespace
