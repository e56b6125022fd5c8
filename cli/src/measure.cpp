// nxcli measure: the measurement pane's lines for one capture, taken from
// the instrument or read back from a file (--in): a capture file, a data
// export or a value change dump.
#include "commands.h"
#include "json_lines.h"
#include "measure_spec.h"
#include "session.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/measure/CMeasure.h>
#include <nx/model/Channels.h>

#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace nx::cli {
namespace {

// CMeasure keeps mark names as UTF-16, so command-line names are converted through QString.
std::u16string fromUtf8(const std::string& s)
{
    return QString::fromStdString(s).toStdU16String();
}

// The marks and measurements of the command line, as a workspace would set them.
void applySpecs(const Options& o, CMeasure& measure)
{
    // Marks are replaced only when --mark was given; otherwise the document's marks stay, and so
    // do the M1 and M2 that checkMeasureSpecs allows.
    if (!o.marks.empty()) {
        measure.marks().clear();
        for (const MarkSpec& spec : o.marks) {
            // Taken after the clear, so ids run 0, 1, 2 in command-line order.
            const auto id = static_cast<std::int32_t>(measure.marks().size());
            measure.marks().push_back(MarkRecord{spec.position, nx::measure::kMarkDefaultColor, fromUtf8(spec.name), id});
        }
    }
    if (!o.measurements.empty()) {
        auto idOf = [&measure](const std::string& name) {
            if (name == "T")
                return kPointT;
            const std::u16string n = fromUtf8(name);
            for (const MarkRecord& m : measure.marks())
                if (m.name == n)
                    return m.id;
            return kPointT; // checked when the command line was read
        };
        // The marks are set first, so idOf finds the new names here; the measurements are then
        // replaced as a whole, each with its index as serial.
        measure.measurements().clear();
        for (const MeasurementSpec& spec : o.measurements) {
            const auto serial = static_cast<std::int32_t>(measure.measurements().size());
            measure.measurements().push_back(
                MeasureRecord{idOf(spec.from), idOf(spec.to), spec.type, spec.channel, serial});
        }
    }
}

std::string toUtf8(const std::u16string& s)
{
    return QString::fromStdU16String(s).toStdString();
}

// One measurement as a JSON object: its points and channel, the value as a
// number in seconds, hertz or a count (samples on an external clock), and
// the pane's text of it. Value and text are null without a capture.
std::string measurementJson(const CMeasure& measure, const MeasureRecord& m, const std::u16string& line,
                            const CaptureRecord& shown, std::uint32_t centre)
{
    // T stands for the centre sample, and a mark for its position as shown for the capture's
    // sample count. An id with no mark gives 0.
    auto position = [&](std::int32_t id) {
        if (id == kPointT)
            return static_cast<std::int32_t>(centre);
        const int i = measure.markIndexOfId(id);
        return i < 0 ? 0 : shownMarkPosition(measure.marks()[static_cast<std::size_t>(i)].position, shown.sampleCount);
    };
    const std::int32_t from = position(m.fromMarkId);
    const std::int32_t to = position(m.toMarkId);
    // Only transitions and cycles count along one channel, so only they report it.
    const bool counted = m.type == kTransitions || m.type == kCycles;
    nx::cli::JsonObject o;
    o.text("measurement", toUtf8(CMeasure::typeName(m.type)));
    if (counted)
        o.text("channel", toUtf8(getSignalName(m.channel)));
    else
        o.null("channel");
    o.text("from", toUtf8(measure.MarkName(m.fromMarkId)))
        .text("to", toUtf8(measure.MarkName(m.toMarkId)))
        .number("from_sample", std::int64_t{from})
        .number("to_sample", std::int64_t{to});
    // The value text is whatever follows the last " = " of the pane's line. An empty line or one
    // without the separator gives null value, unit and text.
    const std::size_t eq = line.rfind(u" = ");
    if (line.empty() || eq == std::u16string::npos) {
        o.null("value").null("unit").null("text");
        return o.line();
    }
    const std::string text = toUtf8(line.substr(eq + 3));
    // The difference is taken in unsigned arithmetic and then read back as signed, so going from
    // 100 to 40 gives -60 without signed overflow.
    const auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
    const auto rate = static_cast<unsigned>(shown.rateIndex);
    const bool external = shown.rateIndex < 0 || isExternalClock(rate);
    if (counted) {
        // Counts are read back from the leading integer of the pane's text.
        o.number("value", static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10))).null("unit");
    } else if (external) {
        o.number("value", std::int64_t{d}).text("unit", "samples");
    } else if (m.type == kInterval) {
        o.number("value", static_cast<double>(d) * samplePeriod(rate)).text("unit", "s");
    } else {
        // A rate is one over the span in seconds, truncated toward zero, and a zero span gives 0
        // rather than a division. With d = 3 and a 1e-6 s period this is 1/3e-6 = 333333.33, shown
        // as 333333 Hz.
        o.number("value", d == 0 ? 0.0 : std::trunc(1.0 / (samplePeriod(rate) * static_cast<double>(d))))
            .text("unit", "Hz");
    }
    o.text("text", text);
    return o.line();
}

int printLines(const Options& o, CNXDoc& doc)
{
    // The centre is queued and then applied by a display pass, so the centre sample used for point
    // T is in place before the measurements are refreshed.
    if (o.centre) {
        doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, *o.centre));
        doc.runDisplayPass();
    }
    // The measure object is attached to the document and given the command-line specs before
    // RefreshMeasurements fills its lines.
    CMeasure measure;
    measure.setDocument(&doc);
    applySpecs(o, measure);
    measure.RefreshMeasurements();
    if (o.jsonl) {
        // The display data stays held through the loop, so every object is built against the same
        // shown capture and centre.
        const auto data = doc.lockDisplayData();
        const auto& lines = measure.lines();
        // Measurements and lines are paired by index, stopping at the shorter list.
        for (std::size_t i = 0; i < measure.measurements().size() && i < lines.size(); ++i) {
            const std::string json =
                measurementJson(measure, measure.measurements()[i], lines[i], data.shownCapture(), doc.centreSample());
            std::fwrite(json.data(), 1, json.size(), stdout);
        }
        // A failed flush of stdout is reported as kFileError.
        return std::fflush(stdout) == 0 ? kOk : kFileError;
    }
    for (const std::u16string& line : measure.lines()) {
        const std::string text = QString::fromStdU16String(line).toStdString();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? kOk : kFileError;
}

} // namespace

int runMeasure(const Options& o)
{
    return onCommandCapture(o, [&o](CNXDoc& doc) { return printLines(o, doc); });
}

} // namespace nx::cli
