/*
 * Reads and checks the options of compare and of a capture series. parseCommandLine asks
 * isHistoryOption whether an argument belongs here, uses historyOptionValue to word a missing
 * value, and lets parseHistoryOption store the value in Options::compare or Options::series. Once
 * the whole command line is read, checkHistoryOptions rejects these options under a command that
 * does not take them. checkCompareCommand does the same for the whole compare command line and
 * calls checkHistoryOptions last. Each check stops at its first failure, leaving a single message.
 */
#include "history_options.h"

#include "options.h"
#include "text_fields.h"

namespace nx::cli {

// This set must agree with the branches of parseHistoryOption: an option listed here but not
// handled there ends in its "unknown option" message.
bool isHistoryOption(const std::string& arg)
{
    return arg == "--align" || arg == "--channels" || arg == "--tolerance" || arg == "--count" ||
           arg == "--out-dir" || arg == "--keep";
}

const char* historyOptionValue(const std::string& arg)
{
    if (arg == "--align")
        return "trigger, start or a number of samples";
    if (arg == "--channels")
        return "channel labels";
    if (arg == "--tolerance")
        return "a number of samples";
    if (arg == "--out-dir")
        return "a folder";
    // Only reached for --count and --keep, since parseCommandLine calls this only for arguments
    // isHistoryOption accepts.
    return "a number";
}

bool parseHistoryOption(const std::string& arg, const std::string& value, Options& o, std::string& error)
{
    long long n = 0;
    // The words trigger and start are matched without regard to case, while a number is parsed
    // from the value as given. For example, --align=-100 becomes an Offset of -100, so sample S of
    // A is set against sample S-100 of B.
    if (arg == "--align") {
        const std::string v = lower(value);
        if (v == "trigger") {
            o.compare.alignment = nx::compare::Alignment{nx::compare::Align::Trigger, 0};
        } else if (v == "start") {
            o.compare.alignment = nx::compare::Alignment{nx::compare::Align::Start, 0};
        } else if (parseInt(value, -4294967295LL, 4294967295LL, n)) {
            o.compare.alignment = nx::compare::Alignment{nx::compare::Align::Offset, n};
        } else {
            error = "--align needs trigger, start or an offset in samples (sample S of A meets sample S+OFFSET "
                    "of B), not '" + value + "'";
            return false;
        }
        return true;
    }
    // Each label sets one bit at its channel index, with A k at bit 2k and B k at bit 2k+1. So
    // "A0,B1" gives bits 0 and 3, a mask of 0x9. A repeated label sets the same bit again.
    if (arg == "--channels") {
        std::uint32_t mask = 0;
        for (const std::string& label : split(value, ',')) {
            const int channel = channelFromLabel(label);
            if (channel < 0) {
                error = "--channels needs channel labels A0..A15, B0..B15 separated by commas, not '" + label + "'";
                return false;
            }
            // channelFromLabel gives at most 31 (B15), so the shift stays within the 32-bit mask.
            mask |= 1u << channel;
        }
        o.compare.channels = mask;
        return true;
    }
    if (arg == "--tolerance") {
        if (!parseInt(value, 0, 4294967295LL, n)) {
            error = "--tolerance needs a number of samples from 0 up, not '" + value + "'";
            return false;
        }
        o.compare.tolerance = static_cast<std::uint64_t>(n);
        return true;
    }
    if (arg == "--count" || arg == "--keep") {
        if (!parseInt(value, 1, 1000000, n)) {
            error = arg + " needs a number from 1 to 1000000, not '" + value + "'";
            return false;
        }
        if (arg == "--count")
            o.series.count = static_cast<int>(n);
        else
            o.series.keep = static_cast<std::size_t>(n);
        return true;
    }
    if (arg == "--out-dir") {
        if (value.empty()) {
            error = "--out-dir needs a folder";
            return false;
        }
        o.series.outDir = value;
        return true;
    }
    // Only reached when isHistoryOption accepts an option that no branch above handles.
    error = "unknown option '" + arg + "'";
    return false;
}

bool checkHistoryOptions(const Options& o, std::string& error)
{
    const CompareOptions& c = o.compare;
    // These optionals are tested for presence, not value, so an explicit --tolerance 0 or
    // --channels that sets bit 0 still counts as given.
    if (o.command != Command::Compare && (c.alignment || c.channels || c.tolerance)) {
        error = "--align, --channels and --tolerance are for compare";
        return false;
    }
    const SeriesOptions& s = o.series;
    if (o.command != Command::Capture && (s.count || s.outDir || s.keep)) {
        error = "--count, --out-dir and --keep are for capture";
        return false;
    }
    // --keep counts the newest files in the --out-dir folder, so it means nothing without one.
    if (s.keep && !s.outDir) {
        error = "--keep goes with --out-dir";
        return false;
    }
    return true;
}

// Positional words are collected into arguments only once compare has been seen, so the two
// arguments are files A and B. Every capture, render, decode and measure option is refused here,
// and the first failing check sets the error.
ParseResult checkCompareCommand(ParseResult r)
{
    const Options& o = r.options;
    const auto& s = o.settings;
    if (o.arguments.size() != 2)
        r.error = "compare needs two capture files: compare A B";
    else if (s.rate || s.depth || s.thresholdA || s.thresholdB || s.preTrigger || s.trigger || o.timeout ||
             o.workspace || !o.out.empty() || !o.in.empty() || !o.buses.empty() || !o.names.empty() ||
             !o.marks.empty() || !o.measurements.empty() || !o.decoders.empty() || o.device)
        r.error = "compare reads its two files: it takes only --align, --channels and --tolerance";
    else if (std::string err; !checkHistoryOptions(o, err))
        r.error = err;
    return r;
}

} // namespace nx::cli
