#pragma once
// nxcli compare, and the capture series of capture --count / --out-dir.
#include "options.h"
#include "session.h"

#include <string>

namespace nx::cli {

// compare A B: prints "CH differing-samples first-difference" for every
// channel that differs; kOk when the captures agree, kNoMatch when
// not, kFileError when a file cannot be read.
int runCompare(const Options& options);

// Takes --count captures (one without it); with --out-dir writes each as a
// capture file named after its time and keeps the --keep newest. The last
// capture stays the shown one. False with `failure` set.
bool captureSeries(Session& session, const Options& options, Failure& failure);

// The shown capture, with the session's set-up alongside, as a capture file.
bool writeCaptureFileOf(Session& session, const std::string& path, std::string* err);

} // namespace nx::cli
