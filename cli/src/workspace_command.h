#pragma once
// nxcli workspace show FILE | workspace resave IN OUT, and the --workspace
// option of the commands that capture.
#include "options.h"

namespace nx::cli {

class Session;

// Checks the words and options of the workspace command; `parsed` comes
// back with its error set when they do not make sense.
ParseResult checkWorkspaceCommand(ParseResult parsed);

// show: every field of the file as JSON on standard output.
// resave: loads IN as Load WorkSpace does (with its limits and fallbacks)
// and writes the result to OUT as Save WorkSpace does.
int runWorkspace(const Options& options);

} // namespace nx::cli
