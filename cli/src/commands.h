#pragma once
// The commands of nxcli. Each returns the process exit status and
// prints its own error message.
#include "options.h"

namespace nx::cli {

class Session;

int runScan(const Options& options);
int runFrame(const Options& options);
int runCapture(const Options& options);
int runRender(const Options& options, int argc, char** argv);
int runMeasure(const Options& options);
int runDecode(const Options& options);
int runStats(const Options& options);
// capture --until: captures with the session until one holds a match of the
// expression, leaving it the shown capture; kOk then, kNoMatch after
// --max-captures captures without one, or the failure's status (reported).
int captureUntil(Session& session, const Options& options);

// Prints "nxcli: <message>" on standard error and returns `code`.
int report(int code, const std::string& message);

// Upper-case hex bytes separated by single spaces, 16 a line.
std::string hexLines(const std::vector<std::uint8_t>& bytes);

} // namespace nx::cli
