#pragma once
// Options of nxcli compare (A B, --align, --channels, --tolerance) and of a
// capture series (capture --count, --out-dir, --keep).
#include <nx/compare/CaptureCompare.h>

#include <cstdint>
#include <optional>
#include <string>

namespace nx::cli {

struct Options;
struct ParseResult;

struct CompareOptions {
    std::optional<nx::compare::Alignment> alignment; // --align; on the trigger without it
    std::optional<std::uint32_t> channels;            // --channels, as a channel mask
    std::optional<std::uint64_t> tolerance;           // --tolerance
};

struct SeriesOptions {
    std::optional<int> count;             // --count N
    std::optional<std::string> outDir;    // --out-dir DIR
    std::optional<std::size_t> keep;      // --keep K
};

// Whether `arg` is one of the options above.
bool isHistoryOption(const std::string& arg);
// What the option's value is, for "needs ..." messages.
const char* historyOptionValue(const std::string& arg);
// Reads the value of one of them into `options`; false with `error` set for a bad value.
bool parseHistoryOption(const std::string& arg, const std::string& value, Options& options, std::string& error);

// The options above with a command that does not take them; false with `error`.
bool checkHistoryOptions(const Options& options, std::string& error);
// The words and options of compare; `parsed` comes back with its error set
// when they do not make sense.
ParseResult checkCompareCommand(ParseResult parsed);

} // namespace nx::cli
