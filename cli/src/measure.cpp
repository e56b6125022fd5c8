// nxcli measure: the measurement pane's lines for one capture, taken from
// the instrument or read back from a file (--in): a capture file, a data
// export or a value change dump.
#include "commands.h"
#include "measure_spec.h"
#include "session.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/files/CaptureOpen.h>
#include <nx/measure/CMeasure.h>
#include <nx/model/Channels.h>

#include <QString>

#include <cstdio>
#include <memory>

namespace nx::cli {
namespace {

std::u16string fromUtf8(const std::string& s)
{
    return QString::fromStdString(s).toStdU16String();
}

// The marks and measurements of the command line, as a workspace would set them.
void applySpecs(const Options& o, CMeasure& measure)
{
    if (!o.marks.empty()) {
        measure.marks().clear();
        for (const MarkSpec& spec : o.marks) {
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
        measure.measurements().clear();
        for (const MeasurementSpec& spec : o.measurements) {
            const auto serial = static_cast<std::int32_t>(measure.measurements().size());
            measure.measurements().push_back(
                MeasureRecord{idOf(spec.from), idOf(spec.to), spec.type, spec.channel, serial});
        }
    }
}

int printLines(const Options& o, CNXDoc& doc)
{
    if (o.centre) {
        doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, *o.centre));
        doc.runDisplayPass();
    }
    CMeasure measure;
    measure.setDocument(&doc);
    applySpecs(o, measure);
    measure.RefreshMeasurements();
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
    if (!o.in.empty()) {
        nx::files::OpenedCapture file = nx::files::openCapture(o.in, signalNames);
        if (!file.ok)
            return report(kFileError, o.in + ": " + file.error);
        for (const std::string& warning : file.warnings)
            std::fprintf(stderr, "nxcli: %s: %s\n", o.in.c_str(), warning.c_str());
        auto doc = std::make_unique<CNXDoc>();
        doc->offerCapture(std::move(file.capture));
        doc->runDisplayPass();
        doc->runDisplayPass(); // the recentre a shorter capture queues
        return printLines(o, *doc);
    }
    Session session(o);
    Failure failure;
    if (!session.selectDevice(failure) || !session.applySettings(o.settings, failure) ||
        !session.captureOnce(o.timeout, failure))
        return report(failure.code, failure.message);
    return printLines(o, session.doc());
}

} // namespace nx::cli
