// --demo-scene: the simulated instrument's signal set on nxcli's command
// line, checked when read and used by a decode run.
#include "options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nx::cli::parseCommandLine;

TEST(DemoSceneOptions, NamesAScene)
{
    // Both the separate-value form and the '=' form are read, and --demo-scene may come before
    // --demo. With no --demo-scene, the optional stays empty rather than holding Default.
    auto r = parseCommandLine({"--demo", "--demo-scene", "protocols", "scan"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.options.demoScene, nx::sim::Scene::Protocols);
    r = parseCommandLine({"--demo-scene=default", "--demo=2", "scan"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.options.demoScene, nx::sim::Scene::Default);
    r = parseCommandLine({"--demo", "scan"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_FALSE(r.options.demoScene.has_value());
}

TEST(DemoSceneOptions, BadScenesAreRefused)
{
    // Errors are compared whole, so a change in wording or in the scene list fails here.
    // 'Protocols' shows that names are matched case-sensitively, and the last case shows that
    // --demo-scene needs --demo.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--demo", "--demo-scene", "busy", "scan"}, "unknown scene 'busy'; scenes: default, protocols, intermittent, buses"},
        {{"--demo", "--demo-scene=Protocols", "scan"}, "unknown scene 'Protocols'; scenes: default, protocols, intermittent, buses"},
        {{"--demo", "scan", "--demo-scene"}, "option --demo-scene needs a scene name"},
        {{"--demo-scene", "protocols", "scan"}, "--demo-scene is for the simulated instrument: give --demo too"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseCommandLine(c.args).error, c.error) << c.args[1];
}

// Exit code of one run plus its captured stdout and stderr; status stays -1 when the temp folder
// cannot be made or the process did not exit normally.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// nxcli on the simulated instrument's virtual clock.
CliRun nxcli(const std::string& args)
{
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char dir[] = "/tmp/nxsceneXXXXXX";
    CliRun r;
    if (::mkdtemp(dir) == nullptr)
        return r;
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    // args is pasted in unquoted, so the shell splits it into words; stdin from /dev/null keeps
    // the program from waiting on the terminal.
    const int raw = std::system((std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH + "' " + args + " >'" + out +
                                 "' 2>'" + err + "' </dev/null")
                                    .c_str());
    // std::system returns a wait status: a normal exit gives its exit code, and a signal gives -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::filesystem::remove_all(dir);
    return r;
}

// Counts occurrences, overlapping ones included, because each search restarts one character after
// the last hit: count("aaa", "aa") is 2.
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(DemoSceneCommand, DecodesCanFromTheProtocolsScene)
{
    const CliRun r = nxcli("--demo --demo-scene protocols decode --depth 100K --decoder can:rx=A7,bitrate=125000");
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind at position 0 succeeds only if the output starts with the CSV header.
    EXPECT_EQ(r.out.rfind("Start,End,Decoder,Kind,Value,Flags\n", 0), 0u);
    // 50 ms hold two or three rounds of the six frames.
    EXPECT_GE(count(r.out, ",CAN,id,0x123,\n"), 2) << r.out;
    EXPECT_GE(count(r.out, ",CAN,id,0x18FEF100,extended\n"), 2);
    EXPECT_GE(count(r.out, ",CAN,id,0x7DF,rtr\n"), 2);
    EXPECT_GE(count(r.out, ",CAN,crc,"), 8);
    EXPECT_GE(count(r.out, ",crc-error\n"), 2);
    EXPECT_GE(count(r.out, ",CAN,error,,stuff-error\n"), 2);
    EXPECT_GE(count(r.out, ",CAN,data,0xEE,\n"), 2);
}

TEST(DemoSceneCommand, TheDefaultSceneHasNoCanTraffic)
{
    // A7 carries the 1 Hz square wave there: nothing decodes as CAN.
    const CliRun r = nxcli("--demo decode --depth 100K --decoder can:rx=A7,bitrate=125000");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, ",CAN,id,"), 0) << r.out;
}

TEST(DemoSceneCommand, ABadSceneIsABadCommandLine)
{
    CliRun r = nxcli("--demo --demo-scene nothing decode --decoder can:rx=A7,bitrate=125000");
    // A refused command line exits with status 1 and writes nothing to stdout; --help exits 0 and
    // lists the option.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unknown scene 'nothing'; scenes: default, protocols"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    r = nxcli("--demo-scene protocols scan");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("give --demo too"), std::string::npos) << r.err;
    r = nxcli("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--demo-scene NAME"), std::string::npos);
}

} // namespace
