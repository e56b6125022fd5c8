/*
 * Turns the argument list into Options in two stages. The loop takes each argument in turn:
 * options with values go through takeValue, history options through parseHistoryOption, and bare
 * words become the command or, after workspace or compare, its arguments. A chain of checks then
 * rejects combinations the chosen command does not take. Every step returns through fail at its
 * first problem, so the ParseResult carries either usable options or one message. workspace and
 * compare leave the chain early for their own checks.
 */
#include "options.h"

#include "trigger_spec.h"
#include "text_fields.h"
#include "workspace_command.h"

#include <nx/filter/Query.h>

#include <nx/acquisition/SettingsTables.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace nx::cli {
namespace {

bool parseDouble(const std::string& text, double& out)
{
    // Without this, strtod would read the empty text as 0 with end already at the terminator, and
    // accept it.
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be consumed and finite, so "1.5V", "inf" and "nan" are refused.
    if (*end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

template <typename List>
std::optional<std::uint16_t> fromList(const List& list, const std::string& text)
{
    // A label matches first, without regard to case, and only then is the text tried as an index
    // from 0 to the list's last entry.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (lower(list[i].label) == lower(text))
            return static_cast<std::uint16_t>(i);
    long long index = 0;
    if (parseInt(text, 0, static_cast<long long>(list.size()) - 1, index))
        return static_cast<std::uint16_t>(index);
    return std::nullopt;
}

template <typename List>
std::string labels(const List& list)
{
    std::string s;
    for (std::size_t i = 0; i < list.size(); ++i)
        s += (i ? ", " : "") + std::string(list[i].label);
    return s;
}

} // namespace

int channelFromLabel(const std::string& label)
{
    // Channels are interleaved by group: A k is 2k and B k is 2k+1. So A0 is 0, B0 is 1, A15 is 30
    // and B15 is 31.
    if (label.size() < 2 || label.size() > 3)
        return -1;
    const char group = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    if (group != 'A' && group != 'B')
        return -1;
    long long k = 0;
    // Testing the first character after the group letter for a digit refuses signed forms such as
    // "A+1" before parseInt sees them.
    if (!std::isdigit(static_cast<unsigned char>(label[1])) || !parseInt(label.substr(1), 0, 15, k))
        return -1;
    return static_cast<int>(2 * k + (group == 'B' ? 1 : 0));
}

std::optional<std::uint16_t> rateFromText(const std::string& text) { return fromList(rateList, text); }
std::optional<std::uint16_t> depthFromText(const std::string& text) { return fromList(depthList, text); }

ParseResult parseCommandLine(const std::vector<std::string>& args)
{
    ParseResult r;
    Options& o = r.options;
    bool sawFormat = false;
    // Only the exact value "1" sets the virtual clock. It is read before the arguments, and
    // neither it nor --virtual-clock can be undone later.
    if (const char* v = std::getenv("NXCLI_VIRTUAL_CLOCK"); v && std::string(v) == "1")
        o.virtualClock = true;

    // Stores the message and hands back the result, so each check can end the parse with return
    // fail(...).
    auto fail = [&r](std::string msg) {
        r.error = std::move(msg);
        return r;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only options starting with "--" are split, and at the first '=', so "--mark=a=5" gives
        // the value "a=5". A word such as "-o=x" stays whole and is later refused as an unknown
        // option.
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        // The value of an option: after '=' or the next argument.
        std::string value;
        // An inline value wins; otherwise the next argument is consumed by advancing i, even one
        // starting with '-', so "--align -100" works.
        auto takeValue = [&]() -> bool {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        // Gives the "needs ..." message when no value is left, or nothing when a value was taken.
        auto needValue = [&](const char* what) -> std::optional<std::string> {
            if (!takeValue())
                return "option " + arg + " needs " + what;
            return std::nullopt;
        };

        if (arg == "--help" || arg == "-h") {
            // The loop goes on after --help. Since main tests help before the error, a failure
            // after --help still shows the usage text, while a failure before it is reported.
            o.help = true;
        } else if (arg == "--demo") {
            o.demo = true;
            // A count is read only after '=': in "--demo 4" the 4 is taken as a command word and
            // refused.
            if (inlineValue) {
                long long n = 0;
                if (!parseInt(*inlineValue, 1, 32, n))
                    return fail("--demo=N needs a number of instruments from 1 to 32, not '" + *inlineValue + "'");
                o.demoCount = static_cast<int>(n);
            }
        } else if (arg == "--demo-scene") {
            if (auto e = needValue("a scene name"))
                return fail(*e);
            o.demoScene = nx::sim::sceneByName(value);
            // An unknown scene lists every known name in the message.
            if (!o.demoScene) {
                std::string names;
                for (std::string_view n : nx::sim::sceneNames())
                    names += (names.empty() ? "" : ", ") + std::string(n);
                return fail("unknown scene '" + value + "'; scenes: " + names);
            }
        } else if (arg == "--virtual-clock") {
            o.virtualClock = true;
        } else if (arg == "--device") {
            if (auto e = needValue("a device index"))
                return fail(*e);
            long long n = 0;
            if (!parseInt(value, 0, 31, n))
                return fail("--device needs an index from 0 to 31, not '" + value + "'");
            o.device = static_cast<int>(n);
        } else if (arg == "--rate") {
            if (auto e = needValue("a rate"))
                return fail(*e);
            // Accepts a rate label or its index in rateList; the depth below works the same way on
            // depthList.
            o.settings.rate = rateFromText(value);
            if (!o.settings.rate)
                return fail("unknown rate '" + value + "'; valid rates (label or index 0-38): " + labels(rateList));
        } else if (arg == "--depth") {
            if (auto e = needValue("a depth"))
                return fail(*e);
            o.settings.depth = depthFromText(value);
            if (!o.settings.depth)
                return fail("unknown depth '" + value + "'; valid depths (label or index 0-9): " + labels(depthList));
        } else if (arg == "--threshold-a" || arg == "--threshold-b") {
            if (auto e = needValue("a voltage"))
                return fail(*e);
            double v = 0;
            if (!parseDouble(value, v))
                return fail(arg + " needs a voltage in volts, not '" + value + "'");
            (arg == "--threshold-a" ? o.settings.thresholdA : o.settings.thresholdB) = v;
        } else if (arg == "--pre") {
            if (auto e = needValue("a percentage"))
                return fail(*e);
            long long n = 0;
            if (!parseInt(value, 5, 95, n))
                return fail("--pre needs a percentage from 5 to 95, not '" + value + "'");
            o.settings.preTrigger = static_cast<int>(n);
        } else if (arg == "--trigger") {
            if (auto e = needValue("a trigger"))
                return fail(*e);
            TriggerSpec spec;
            std::string err;
            if (!parseTriggerSpec(value, spec, &err))
                return fail("--trigger: " + err);
            o.settings.trigger = spec;
        } else if (arg == "--out" || arg == "-o") {
            if (auto e = needValue("a file name"))
                return fail(*e);
            // An explicit empty value such as --out= is refused here, since takeValue accepts it.
            if (value.empty())
                return fail("--out needs a file name");
            o.out = value;
        } else if (arg == "--timeout") {
            if (auto e = needValue("seconds"))
                return fail(*e);
            double v = 0;
            if (!parseDouble(value, v) || v <= 0)
                return fail("--timeout needs a positive number of seconds, not '" + value + "'");
            o.timeout = v;
        } else if (arg == "--width" || arg == "--height") {
            if (auto e = needValue("pixels"))
                return fail(*e);
            long long n = 0;
            if (!parseInt(value, 16, 16384, n))
                return fail(arg + " needs a size from 16 to 16384 pixels, not '" + value + "'");
            (arg == "--width" ? o.width : o.height) = static_cast<int>(n);
        } else if (arg == "--scale") {
            if (auto e = needValue("device pixels per pixel"))
                return fail(*e);
            long long n = 0;
            if (!parseInt(value, 1, 4, n))
                return fail("--scale needs 1, 2, 3 or 4 device pixels per pixel, not '" + value + "'");
            o.scale = static_cast<int>(n);
        } else if (arg == "--zoom") {
            if (auto e = needValue("pixels per sample"))
                return fail(*e);
            double v = 0;
            if (!parseDouble(value, v) || v <= 0 || v > 1000)
                return fail("--zoom needs pixels per sample above 0 and at most 1000, not '" + value + "'");
            o.zoom = v;
        } else if (arg == "--centre" || arg == "--center") {
            if (auto e = needValue("a sample number"))
                return fail(*e);
            long long n = 0;
            if (!parseInt(value, 0, 0xFFFFFFFFll, n))
                return fail(arg + " needs a sample number, not '" + value + "'");
            o.centre = static_cast<std::uint32_t>(n);
        } else if (arg == "--bus" || arg == "--name") {
            if (auto e = needValue(arg == "--bus" ? "NAME=CH,CH,..." : "CH=TEXT"))
                return fail(*e);
            std::string err;
            BusOption bus;
            // A bus is parsed into a local and then appended, while a name is added to o.names
            // directly by addNameOption.
            if (arg == "--bus" ? !parseBusOption(value, bus, &err) : !addNameOption(o.names, value, &err))
                return fail(arg + ": " + err);
            if (arg == "--bus")
                o.buses.push_back(std::move(bus));
        } else if (arg == "--in") {
            if (auto e = needValue("a file name"))
                return fail(*e);
            if (value.empty())
                return fail("--in needs a file name");
            o.in = value;
        } else if (arg == "--mark") {
            if (auto e = needValue("NAME=SAMPLE"))
                return fail(*e);
            MarkSpec spec;
            std::string err;
            if (!parseMarkSpec(value, spec, &err))
                return fail(err);
            // Marks and measurements keep command-line order, and applySpecs numbers the marks in
            // that order.
            o.marks.push_back(spec);
        } else if (arg == "--measurement") {
            if (auto e = needValue("TYPE:FROM:TO[:CH]"))
                return fail(*e);
            MeasurementSpec spec;
            std::string err;
            if (!parseMeasurementSpec(value, spec, &err))
                return fail(err);
            o.measurements.push_back(spec);
        } else if (arg == "--workspace") {
            if (auto e = needValue("a workspace file"))
                return fail(*e);
            if (value.empty())
                return fail("--workspace needs a file name");
            o.workspace = value;
        } else if (arg == "--trust-scripts") {
            o.trustScripts = true;
        } else if (arg == "--channel") {
            if (auto e = needValue("a channel label"))
                return fail(*e);
            // A negative channel means unset, which the stats checks below rely on.
            o.statsChannel = channelFromLabel(value);
            if (o.statsChannel < 0)
                return fail("--channel needs a channel label (A0..A15, B0..B15), not '" + value + "'");
        } else if (arg == "--from" || arg == "--to") {
            if (auto e = needValue("a sample number"))
                return fail(*e);
            long long n = 0;
            if (!parseInt(value, 0, 0xFFFFFFFFll, n))
                return fail(arg + " needs a sample number, not '" + value + "'");
            (arg == "--from" ? o.statsFrom : o.statsTo) = static_cast<std::uint32_t>(n);
        } else if (arg == "--table") {
            o.table = true;
        } else if (arg == "--jsonl") {
            o.jsonl = true;
        } else if (arg == "--format") {
            if (auto e = needValue("decoder, hex, decimal, ascii or binary"))
                return fail(*e);
            static const std::pair<const char*, int> kFormats[] = {
                {"decoder", -1}, {"hex", 2}, {"decimal", 1}, {"ascii", 0}, {"binary", 3}};
            // The format word is matched without regard to case. sawFormat records that --format
            // was given even when it names the default, for the --table check.
            const auto it = std::find_if(std::begin(kFormats), std::end(kFormats),
                                         [&](const auto& f) { return lower(value) == f.first; });
            if (it == std::end(kFormats))
                return fail("--format must be decoder, hex, decimal, ascii or binary, not '" + value + "'");
            o.valueFormat = it->second;
            sawFormat = true;
        } else if (arg == "--search") {
            if (auto e = needValue("the text to look for"))
                return fail(*e);
            o.search = value;
        } else if (arg == "--where" || arg == "--until") {
            if (auto e = needValue("a filter expression"))
                return fail(*e);
            nx::filter::Error error;
            // The expression is parsed only to report errors now; the text itself is what is kept.
            if (!nx::filter::Query::parse(value, error))
                return fail(arg + " \"" + value + "\": " + error.describe());
            (arg == "--where" ? o.where : o.until) = value;
        } else if (arg == "--max-captures") {
            if (auto e = needValue("a number of captures"))
                return fail(*e);
            long long n = 0;
            if (!parseInt(value, 1, 1000000, n))
                return fail("--max-captures needs a number of captures from 1 to 1000000, not '" + value + "'");
            o.maxCaptures = static_cast<int>(n);
        } else if (arg == "--i2c" || arg == "--uart" || arg == "--spi" || arg == "--decoder") {
            if (auto e = needValue("the decoder's lines"))
                return fail(*e);
            DecoderSpec spec;
            std::string err;
            if (!parseDecoderSpec(arg, value, spec, err))
                return fail(err);
            o.decoders.push_back(spec);
        } else if (isHistoryOption(arg)) {
            if (auto e = needValue(historyOptionValue(arg)))
                return fail(*e);
            std::string err;
            if (!parseHistoryOption(arg, value, o, err))
                return fail(err);
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option '" + args[i] + "' (see --help)");
        } else if (o.command == Command::Workspace || o.command == Command::Compare) {
            o.arguments.push_back(arg);
        } else {
            static const std::map<std::string, Command> commands = {
                {"scan", Command::Scan}, {"frame", Command::Frame},
                {"capture", Command::Capture}, {"render", Command::Render}, {"measure", Command::Measure},
                {"workspace", Command::Workspace}, {"decode", Command::Decode}, {"stats", Command::Stats},
                {"compare", Command::Compare}};
            const auto it = commands.find(arg);
            if (it == commands.end())
                return fail("unknown command '" + arg + "' (scan, frame, capture, render, measure, workspace, decode, compare, stats)");
            // A second command word is refused rather than replacing the first.
            if (o.command != Command::None)
                return fail("only one command at a time, got a second one: '" + arg + "'");
            o.command = it->second;
        }
    }

    // With --help, none of the combination checks apply.
    if (o.help)
        return r;
    if (o.demoScene && !o.demo)
        return fail("--demo-scene is for the simulated instrument: give --demo too");
    if (o.command == Command::None)
        return fail("no command given (scan, frame, capture, render, measure, workspace, decode, compare, stats; see --help)");
    // workspace and compare return from their own checks and skip everything below.
    if (o.command == Command::Workspace)
        return checkWorkspaceCommand(r);
    if (o.command == Command::Compare)
        return checkCompareCommand(r);
    if (o.workspace && o.command == Command::Scan)
        return fail("scan takes no --workspace");
    const bool takesSettings = o.command != Command::Scan;
    const auto& s = o.settings;
    if (!takesSettings && (s.rate || s.depth || s.thresholdA || s.thresholdB || s.preTrigger || s.trigger))
        return fail("scan takes no capture settings");
    if ((o.command == Command::Scan || o.command == Command::Frame || o.command == Command::Measure ||
         o.command == Command::Stats) &&
        !o.out.empty())
        return fail("--out is for capture and render");
    if (o.command != Command::Measure && (!o.marks.empty() || !o.measurements.empty()))
        return fail("--mark and --measurement are for measure");
    if (o.command != Command::Measure && o.command != Command::Decode && o.command != Command::Stats && !o.in.empty())
        return fail("--in is for measure, decode and stats");
    if (!o.in.empty() && (s.rate || s.depth || s.thresholdA || s.thresholdB || s.preTrigger || s.trigger || o.timeout))
        return fail("--in reads the capture from the file: it takes no capture settings or --timeout");
    if (o.command == Command::Measure) {
        std::string err;
        if (!checkMeasureSpecs(o.marks, o.measurements, &err))
            return fail(err);
    }
    // Runs after the measure checks and before the --out requirement, so a series option under the
    // wrong command is reported first.
    if (std::string err; !checkHistoryOptions(o, err))
        return fail(err);
    // A capture may leave out --out when --out-dir names the folder for its files, but render
    // always needs --out.
    if ((o.command == Command::Capture || o.command == Command::Render) && o.out.empty() &&
        !(o.command == Command::Capture && o.series.outDir))
        return fail("--out FILE is required");
    if (o.command == Command::Capture && !o.out.empty()) {
        // The last four characters, lower-cased, hold the extension; ".sr" has only three, so it
        // is tested on the whole lowered name and "run.SR" passes.
        const std::string ext = lower(o.out.size() >= 4 ? o.out.substr(o.out.size() - 4) : "");
        const bool session = lower(o.out).ends_with(".sr");
        if (ext != ".csv" && ext != ".txt" && ext != ".vcd" && ext != ".nxc" && !session)
            return fail("--out must end in .csv, .txt, .vcd, .nxc or .sr");
    }
    if (o.command == Command::Render) {
        if (o.width == 0 || o.height == 0)
            return fail("render needs --width and --height");
        const std::string ext = lower(o.out.size() >= 4 ? o.out.substr(o.out.size() - 4) : "");
        if (ext != ".png" && ext != ".bmp" && ext != ".pdf")
            return fail("--out must end in .png, .bmp or .pdf");
        if (o.scale && ext == ".pdf")
            return fail("--scale is for .png and .bmp images (a PDF is sharp at any size)");
    } else if (o.scale) {
        return fail("--scale is for render");
    } else if (o.width || o.height || o.zoom) {
        return fail("--width, --height and --zoom are for render");
    } else if (o.centre && o.command != Command::Measure) {
        return fail("--centre is for render and measure");
    }
    if ((!o.buses.empty() || !o.names.empty()) && o.command != Command::Capture && o.command != Command::Render)
        return fail("--bus and --name are for capture and render");
    if (o.timeout && o.command != Command::Capture && o.command != Command::Render && o.command != Command::Measure &&
        o.command != Command::Decode && o.command != Command::Stats)
        return fail("--timeout is for capture, render, measure, decode and stats");
    // decode needs decoders from the command line, a workspace or an input file.
    if (o.command == Command::Decode && o.decoders.empty() && !o.workspace && o.in.empty())
        return fail("decode needs at least one of --i2c, --uart, --spi, --decoder, or a --workspace or --in file whose "
                    "decoders are switched on");
    // sawFormat, not the stored format, decides here, so "--format decoder" without --table is
    // still refused.
    if ((sawFormat || o.search) && !o.table)
        return fail("--format and --search are for decode --table");
    if (o.table && o.command != Command::Decode)
        return fail("--table is for decode");
    if (o.command != Command::Stats && (o.statsChannel >= 0 || o.statsFrom || o.statsTo))
        return fail("--channel, --from and --to are for stats");
    if (o.command == Command::Stats && o.statsChannel < 0)
        return fail("stats needs --channel CH (A0..A15, B0..B15)");
    // The range is half-open (FROM <= s < TO), so equal bounds would hold no sample and are
    // refused.
    if (o.statsFrom && o.statsTo && *o.statsFrom >= *o.statsTo)
        return fail("--from must be below --to (the samples FROM <= s < TO)");
    if (o.jsonl && o.command != Command::Decode && o.command != Command::Measure && o.command != Command::Scan &&
        o.command != Command::Stats && o.command != Command::Compare)
        return fail("--jsonl is for decode, measure, scan, stats and compare");
    if (o.where && o.command != Command::Decode)
        return fail("--where is for decode");
    if (o.trustScripts && o.command != Command::Decode)
        return fail("--trust-scripts is for decode");
    if ((o.until || o.maxCaptures) && o.command != Command::Capture)
        return fail("--until and --max-captures are for capture");
    if (o.maxCaptures && !o.until)
        return fail("--max-captures goes with --until");
    // Besides decode, decoder options are taken only by capture with --until.
    const bool capturesUntil = o.command == Command::Capture && o.until;
    if (o.command != Command::Decode && !capturesUntil && !o.decoders.empty())
        return fail("--i2c, --uart, --spi and --decoder are for decode and capture --until");
    // Runs last, once every other check has passed, over all collected decoder specs; its message
    // is reported as is.
    if (std::string err; !nameProtocolSpecs(o.decoders, err))
        return fail(err);
    return r;
}

} // namespace nx::cli
