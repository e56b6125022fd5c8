// nxcli: the headless front end. Scans for instruments, prints the
// configuration image, captures to CSV/TXT/VCD and renders the view to PNG,
// on the same document, engine and trigger model as the application.
#include "commands.h"
#include "history_commands.h"
#include "options.h"
#include "workspace_command.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Ctrl+C stops whatever runs (a capture that waits, a Python decoder whose
// decode() never returns) with a message and its own status. Only
// async-signal-safe calls: the message is written and the process ends
// without running anything more.
void stopOnInterrupt(int)
{
    static constexpr char kMessage[] = "nxcli: interrupted\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(nx::cli::kInterrupted);
}

// A program started with Ctrl+C ignored (in the background of a shell)
// leaves it ignored.
void catchInterrupt()
{
    struct sigaction old {};
    if (::sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;
    struct sigaction on {};
    on.sa_handler = stopOnInterrupt;
    sigemptyset(&on.sa_mask);
    ::sigaction(SIGINT, &on, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace nx::cli;
    catchInterrupt();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseCommandLine(args);
    if (parsed.options.help) {
        std::fputs(usageText().c_str(), stdout);
        return kOk;
    }
    if (!parsed.error.empty())
        return report(kBadInput, parsed.error);

    const Options& o = parsed.options;
    switch (o.command) {
    case Command::Scan: return runScan(o);
    case Command::Frame: return runFrame(o);
    case Command::Capture: return runCapture(o);
    case Command::Render: return runRender(o, argc, argv);
    case Command::Measure: return runMeasure(o);
    case Command::Workspace: return runWorkspace(o);
    case Command::Decode: return runDecode(o);
    case Command::Stats: return runStats(o);
    case Command::Compare: return runCompare(o);
    case Command::None: break;
    }
    return report(kBadInput, "no command given");
}
