// nxcli: the headless front end. Scans for instruments, prints the
// configuration image, captures to CSV/TXT/VCD and renders the view to PNG,
// on the same document, engine and trigger model as the application.
#include "commands.h"
#include "history_commands.h"
#include "options.h"
#include "workspace_command.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace nx::cli;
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
