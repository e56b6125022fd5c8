// nxcli decode with user decoders: a failing script leaves the other rows
// and exits 6; a bad script is a bad command line; scripts that a workspace
// or a capture file's set-up names run only with --trust-scripts.
#include <nx/files/WorkspaceFile.h>
#include <nx/files/WorkspaceIO.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Result of one nxcli run: the exit code, or -1 when the process did not exit normally, and
// everything it wrote to stdout and stderr.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class ScriptCli : public ::testing::Test {
protected:
    // Runs once for the suite. The directory carries the pid, so two runs of the suite at once do
    // not share files. The 100K-sample demo capture made here is the input of every decode below.
    static void SetUpTestSuite()
    {
        dir_ = std::filesystem::temp_directory_path() / ("nx_script_cli_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        capture_ = (dir_ / "bench.nxc").string();
        // The path is wrapped in single quotes because nxcli() hands its arguments to the shell as
        // one line.
        ASSERT_EQ(nxcli("--demo capture --depth 100K --out '" + capture_ + "'").status, 0);
    }
    static void TearDownTestSuite()
    {
        // The error_code form of remove_all reports a failure in ec instead of throwing, so a
        // directory that cannot be removed does not fail the suite.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    static CliRun nxcli(const std::string& args)
    {
        const std::string out = (dir_ / "stdout").string();
        const std::string err = (dir_ / "stderr").string();
        // Every run writes stdout and stderr to the same two files in dir_. Runs must therefore
        // not overlap, and each one replaces what the last left. NXCLI_VIRTUAL_CLOCK=1 is set for
        // every run.
        const int raw = std::system(("NXCLI_VIRTUAL_CLOCK=1 '" + std::string(NXCLI_PATH) + "' " + args + " >'" + out +
                                     "' 2>'" + err + "'")
                                        .c_str());
        CliRun r;
        // std::system returns a wait status. A run ended by a signal has no exit code and is given
        // -1, which no test expects.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read(out);
        r.err = read(err);
        return r;
    }

    static std::string read(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    static std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }

    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // The search goes on from at + 1, so overlapping matches count: ",a,a," holds ",a," twice,
        // at 0 and at 2.
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    static inline std::filesystem::path dir_;
    static inline std::string capture_;
};

// UART on channel A2 at 115200 baud. The scripts below name it with on=UART to decode from its
// rows.
const char* const kUart = "--decoder uart:rx=A2,baud=115200";

TEST_F(ScriptCli, AFailingScriptLeavesTheOtherRowsAndExitsSix)
{
    const std::string script = write("boom.py", "class Decoder:\n"
                                                "    def __init__(self, settings):\n"
                                                "        self.n = 0\n"
                                                "    def decode(self, frame):\n"
                                                "        self.n += 1\n"
                                                "        if self.n == 10:\n"
                                                "            raise ValueError('frame %d' % frame.start)\n");
    // The run without the script is the reference: with the script failing, stdout must still
    // match it byte for byte.
    const CliRun fine = nxcli("decode --in '" + capture_ + "' " + kUart);
    ASSERT_EQ(fine.status, 0) << fine.err;
    const CliRun r = nxcli("decode --in '" + capture_ + "' " + kUart + " --decoder script:file=" + script + ",on=UART");
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, fine.out); // the script had no rows; the UART's are all there
    EXPECT_NE(r.err.find("nxcli: boom: " + script + ":7: ValueError: frame "), std::string::npos) << r.err;

    // The help text must document exit code 6 in these words.
    const CliRun help = nxcli("--help");
    EXPECT_NE(help.out.find("6 when a user decoder failed (decode: the\nother decoders' rows are still printed)"), std::string::npos);
}

TEST_F(ScriptCli, ABadScriptIsABadCommandLine)
{
    const std::string script = write("bad.py", "class Decoder:\n    settings = 3\n    def decode(self, f): pass\n");
    const CliRun r = nxcli("decode --in '" + capture_ + "' " + kUart + " --decoder script:file=" + script + ",on=UART");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "nxcli: --decoder script: " + script + ":2: settings must be a dict of keys and defaults, not int\n");
    const std::string good = write("good.py", "class Decoder:\n    settings = {'n': 1}\n    def decode(self, f): pass\n");
    // good.py declares only n, with an int default. Each of these is a bad command line: an
    // unknown key m, a value for n that is not an int, and on=SPI when the line holds only a UART.
    EXPECT_EQ(nxcli("decode --in '" + capture_ + "' " + kUart + " --decoder script:file=" + good + ",on=UART,m=2").status, 1);
    EXPECT_EQ(nxcli("decode --in '" + capture_ + "' " + kUart + " --decoder script:file=" + good + ",on=UART,n=x").status, 1);
    EXPECT_EQ(nxcli("decode --in '" + capture_ + "' " + kUart + " --decoder script:file=" + good + ",on=SPI").status, 1);
    // --trust-scripts is accepted only by decode; another command given it exits 1 with this
    // message.
    const CliRun capture = nxcli("--demo capture --depth 10K --out '" + (dir_ / "x.nxc").string() + "' --trust-scripts");
    EXPECT_EQ(capture.status, 1);
    EXPECT_NE(capture.err.find("--trust-scripts is for decode"), std::string::npos) << capture.err;
}

// Ctrl+C stops a script that never returns from decode(): nxcli says so and
// exits 130 instead of running on or dying without a word.
TEST_F(ScriptCli, CtrlCStopsAScriptThatLoopsForever)
{
    using namespace std::chrono_literals;
    // The script creates this file on entering decode(), so the parent knows the endless loop has
    // begun before it sends SIGINT.
    const std::string entered = (dir_ / "entered").string();
    const std::string script = write("forever.py", "class Decoder:\n"
                                                   "    def decode(self, frame):\n"
                                                   "        open('" + entered + "', 'w').close()\n"
                                                   "        while True:\n"
                                                   "            pass\n");
    const std::string out = (dir_ / "forever.out").string();
    const std::string err = (dir_ / "forever.err").string();
    const std::string decoder = "script:file=" + script + ",on=UART";
    // The files are opened before fork so the child can make them its stdout and stderr. O_CLOEXEC
    // closes the originals at exec, while the dup2 copies stay open.
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_TRUE(o >= 0 && e >= 0);
    ::setenv("NXCLI_VIRTUAL_CLOCK", "1", 1);
    const pid_t pid = ::fork();
    // Child branch. If execl fails, the child ends with 127 through _exit, which skips the test
    // runner's exit handlers.
    if (pid == 0) {
        // As a shell starts a job in the foreground: Ctrl+C not ignored.
        ::signal(SIGINT, SIG_DFL);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        ::execl(NXCLI_PATH, NXCLI_PATH, "decode", "--in", capture_.c_str(), "--decoder", "uart:rx=A2,baud=115200",
                "--decoder", decoder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(o);
    ::close(e);
    ::unsetenv("NXCLI_VIRTUAL_CLOCK");
    // Checked only after the parent has closed its descriptors and cleared the variable, so a
    // failed fork leaves neither behind.
    ASSERT_GT(pid, 0);
    // The script is inside its loop; a moment later comes Ctrl+C.
    auto waitFor = [](auto done, std::chrono::milliseconds most) {
        // Polls done every 20 ms. It returns true once done holds, and false once the time limit
        // passes.
        const auto until = std::chrono::steady_clock::now() + most;
        for (;;) {
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(20ms);
        }
    };
    // Up to 60 s are allowed for the script to reach its loop.
    const bool inLoop = waitFor([&] { return std::filesystem::exists(entered); }, 60000ms);
    int status = 0;
    bool ended = false;
    if (inLoop) {
        // The extra 300 ms let the script spin inside the loop before Ctrl+C arrives.
        std::this_thread::sleep_for(300ms);
        ::kill(pid, SIGINT);
        // waitpid with WNOHANG returns the pid only once the child has ended, filling status; 10 s
        // are allowed for that.
        ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000ms);
    }
    // A child that never reached the loop or outlived SIGINT is killed and reaped here. This
    // happens before any ASSERT can return, so no nxcli outlives the test.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(inLoop) << read(err);
    ASSERT_TRUE(ended) << "nxcli went on after Ctrl+C";
    // Death by a signal, including SIGINT's default action, fails here: nxcli must catch it and
    // exit on its own with 130.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The only output is this one line on stderr; stdout stays empty.
    EXPECT_EQ(read(err), "nxcli: interrupted\n");
    EXPECT_EQ(read(out), "");

    const CliRun help = nxcli("--help");
    // The help text must document exit code 130 in these words.
    EXPECT_NE(help.out.find("130 when stopped by Ctrl+C\n(SIGINT)"), std::string::npos) << help.out;
}

// A workspace naming a script: refused without --trust-scripts, decoded with
// it; the same for the set-up a capture file keeps.
TEST_F(ScriptCli, ScriptsOfAWorkspaceRunOnlyWhenTrusted)
{
    // For each frame it is given, the script returns one row of kind byte under the name Count.
    const std::string script =
        write("count.py", "class Decoder:\n"
                          "    name = 'Count'\n"
                          "    def decode(self, frame):\n"
                          "        return {'start': frame.start, 'end': frame.end, 'kind': 'byte'}\n");
    nx::files::WorkspaceFile set;
    // The workspace lists the UART and the script stacked on it, the same two instances the
    // command line could give.
    set.decoders = {{"uart:rx=A2,baud=115200"}, {"script:file=" + script + ",on=UART"}};
    const std::string wnx = write("scripted.wnx", nx::files::encodeWorkspace(set));

    // Without --trust-scripts the workspace's script is refused: exit 1, the script's path in the
    // message and no rows at all.
    const CliRun refused = nxcli("decode --in '" + capture_ + "' --workspace '" + wnx + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(script + ": a script named by a workspace runs only with --trust-scripts"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");

    const CliRun trusted = nxcli("decode --in '" + capture_ + "' --workspace '" + wnx + "' --trust-scripts");
    EXPECT_EQ(trusted.status, 0) << trusted.err;
    // There is one Count row for each UART data row, and the 100K capture yields more than 300 of
    // them.
    EXPECT_GT(count(trusted.out, ",Count,byte,,"), 300);
    EXPECT_EQ(count(trusted.out, ",Count,"), count(trusted.out, ",UART,data,"));

    // Named on the command line, the same script runs beside the workspace.
    const CliRun named = nxcli("decode --in '" + capture_ + "' --workspace '" + wnx + "' " + kUart +
                            " --decoder script:file=" + script + ",on=UART");
    // A script named on the command line runs without --trust-scripts even beside a workspace, and
    // the output equals the trusted workspace run.
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, trusted.out);

    const std::string kept = (dir_ / "kept.nxc").string();
    // The demo capture is written with the workspace's set-up kept in the file. Decoding it runs
    // that set-up, script included, so it too needs --trust-scripts.
    ASSERT_EQ(nxcli("--demo capture --depth 10K --workspace '" + wnx + "' --out '" + kept + "'").status, 0);
    EXPECT_EQ(nxcli("decode --in '" + kept + "'").status, 1);
    const CliRun keptTrusted = nxcli("decode --in '" + kept + "' --trust-scripts");
    EXPECT_EQ(keptTrusted.status, 0) << keptTrusted.err;
    // The 10K capture holds far fewer bytes, so only more than 10 rows are required.
    EXPECT_GT(count(keptTrusted.out, ",Count,byte,,"), 10);
}

} // namespace
