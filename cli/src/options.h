#pragma once
// Command line of nxcli: a command, the instrument choice and the capture
// settings, checked for sense before anything is queued.
#include "measure_spec.h"
#include "setup_options.h"
#include "decode_spec.h"
#include "history_options.h"

#include <nx/sim/signals.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nx::cli {

// Exit status of the process.
enum ExitCode : int { kOk = 0, kBadInput = 1, kNoInstrument = 2, kTimeout = 3, kFileError = 4, kNoMatch = 5,
                     kScriptFailed = 6, kInterrupted = 130 };

enum class Command { None, Scan, Frame, Capture, Render, Measure, Workspace, Decode, Compare, Stats };

enum class TriggerKind { Rise, Fall, Edge, Data, Delay, DataEdge, Immediate, Advance };

// One condition (A or B) of an Advance trigger; buses are given by channel mask.
struct AdvanceSpec {
    bool data = false;          // range condition
    std::uint32_t rangeMask = 0;
    std::uint16_t rangeMode = 0; // 0 max, 1 min-or-max, 2 outside, 3 inside
    std::uint32_t rangeMax = 0;
    std::uint32_t rangeMin = 0;
    bool duration = false;       // only with data
    std::uint16_t durationMode = 0;
    std::uint32_t durationMax = 0;
    std::uint32_t durationMin = 0;
    bool edge = false;
    int edgeChannel = 0;
    std::uint16_t edgeCode = 0;  // 0 rise, 1 fall, 2 either, 3 none
    bool equal = false;
    std::uint32_t equalMask = 0;
    std::uint16_t equalMode = 0; // 0 next, 1 current, 2 previous
    std::uint32_t equalValue = 0;
};

struct TriggerSpec {
    TriggerKind kind = TriggerKind::Immediate;
    int channel = 0;            // rise/fall/edge, data-edge
    std::uint32_t mask = 0;     // bus types
    std::uint32_t value = 0;    // bus types
    std::uint32_t samples = 0;  // delay
    std::uint16_t edge = 0;     // data-edge: 0 rise, 1 fall, 2 either
    AdvanceSpec a;              // advance
    AdvanceSpec b;              // advance
    int combination = 0;        // advance: 0 only A, 1 only B, 2 either, 3 both
};

struct CaptureSettings {
    std::optional<std::uint16_t> rate;  // rate index
    std::optional<std::uint16_t> depth; // depth index
    std::optional<double> thresholdA;
    std::optional<double> thresholdB;
    std::optional<int> preTrigger;      // percent 5..95
    std::optional<TriggerSpec> trigger;
};

struct Options {
    bool help = false;
    bool demo = false;
    int demoCount = 1;
    std::optional<nx::sim::Scene> demoScene; // --demo-scene; the default scene without it
    bool virtualClock = false;
    std::optional<int> device;
    Command command = Command::None;
    CaptureSettings settings;
    std::string out;
    std::optional<double> timeout; // seconds
    int width = 0;
    int height = 0;
    std::optional<int> scale; // --scale: device pixels per pixel of a rendered image (1 without it)
    std::optional<double> zoom;
    std::optional<std::uint32_t> centre;
    std::vector<BusOption> buses;  // --bus, in order; replaces the default bus
    std::vector<NameOption> names; // --name
    std::string in;                        // data export file read back (measure)
    std::vector<MarkSpec> marks;           // measure
    std::vector<MeasurementSpec> measurements; // measure
    // --workspace FILE: start from that file's set-up (before the settings above).
    std::optional<std::string> workspace;
    // Words after the command (workspace show FILE, workspace resave IN OUT).
    std::vector<std::string> arguments;
    std::vector<DecoderSpec> decoders; // decode: --i2c, --uart, --spi in order
    // decode --table: the Decoded Packets pane's CSV, in a value format
    // (-1 each decoder's own, else an nx::decode::ValueFormat), of the rows
    // holding the --search text.
    bool table = false;
    int valueFormat = -1;
    std::optional<std::string> search;
    // stats --channel CH [--from SAMPLE] [--to SAMPLE]: the channel (-1 when
    // not given) and the range from <= s < to (the whole capture without them).
    int statsChannel = -1;
    std::optional<std::uint32_t> statsFrom;
    std::optional<std::uint32_t> statsTo;
    CompareOptions compare; // compare A B
    SeriesOptions series;   // capture --count, --out-dir, --keep
    // decode --where EXPR: only the frames (rows) the filter expression chooses.
    std::optional<std::string> where;
    // capture --until EXPR: capture until a capture holds a match, at most
    // --max-captures times (1000 without it).
    std::optional<std::string> until;
    std::optional<int> maxCaptures;
    // --jsonl: JSON Lines instead of CSV or text (decode, measure, scan,
    // stats, compare).
    bool jsonl = false;
    // --trust-scripts: run the Python decoders a --workspace or --in file names.
    bool trustScripts = false;
};

struct ParseResult {
    Options options;
    std::string error; // empty when the command line is good
};

// `args` without the program name. Reads NXCLI_VIRTUAL_CLOCK=1 as --virtual-clock.
ParseResult parseCommandLine(const std::vector<std::string>& args);

// Channel label "A0".."A15", "B0".."B15" (either case) to channel number; -1 when not one.
int channelFromLabel(const std::string& label);

// Rate / depth by label (as listed, case-insensitive) or list position.
std::optional<std::uint16_t> rateFromText(const std::string& text);
std::optional<std::uint16_t> depthFromText(const std::string& text);

std::string usageText();

} // namespace nx::cli
