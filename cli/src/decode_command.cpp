// nxcli decode: one capture (or one read back with --in), then every frame
// of the decoders as CSV or JSON Lines: the given decoders, or those
// switched on in the workspace (--workspace, or the one a capture file keeps).
#include "commands.h"
#include "decoded_csv.h"
#include "json_lines.h"
#include "session.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/files/CaptureOpen.h>
#include <nx/files/WorkspaceIO.h>
#include <nx/filter/Matcher.h>
#include <nx/model/Channels.h>
#include <nx/script/ScriptDecoders.h>
#include <nx/workspace/Workspace.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>

namespace nx::cli {

namespace {

using nx::decoders::PacketLine;
using nx::decoders::PacketTable;

// The decoder settings a file brings to a document read back with --in:
// the --workspace file's, else those kept in the capture file.
bool applyFileDecoders(CNXDoc& doc, const Options& options, const nx::files::OpenedCapture& file, Failure& failure)
{
    // Only the document takes part, so applying a set-up here changes nothing but the document's
    // settings, such as its decoders.
    const nx::workspace::WorkspaceOwners owners{&doc, nullptr, nullptr, nullptr};
    // A --workspace file takes priority over the set-up kept in the capture file, even when
    // decoders are also named on the command line.
    if (options.workspace) {
        if (nx::workspace::LoadWorkspace(owners, *options.workspace) != nx::workspace::LoadResult::Loaded) {
            failure = {kBadInput, *options.workspace +
                                      ": cannot load the workspace (not a .wnx file, missing, unreadable, another "
                                      "version or damaged)"};
            return false;
        }
        return true;
    }
    // The kept set-up is skipped when the file has none or when the command line names decoders,
    // because those decoders are used instead.
    if (!file.hasWorkspace || !options.decoders.empty())
        return true;
    // `set` starts as the document's current set-up, and decodeWorkspace reads the stored bytes
    // into it.
    nx::files::WorkspaceFile set = nx::workspace::collectWorkspace(owners);
    const std::string_view bytes(reinterpret_cast<const char*>(file.workspace.data()), file.workspace.size());
    const nx::files::WorkspaceReadResult read = nx::files::decodeWorkspace(bytes, set);
    if (read.status != nx::files::WorkspaceRead::Read) {
        failure = {kBadInput, options.in + ": the set-up stored with the capture cannot be read"};
        return false;
    }
    // A damaged extension is only a warning. The rest of the set-up is still applied.
    if (read.extensionDamaged)
        std::fprintf(stderr, "nxcli: %s: the decoders kept with this capture are damaged and were left out\n",
                     options.in.c_str());
    nx::workspace::applyWorkspace(owners, set);
    return true;
}

// The rows holding the --search text, of those --where chose when given.
std::vector<std::uint32_t> searchRows(const PacketTable& table, const Options& options,
                                      const std::vector<std::uint32_t>* where)
{
    // std::set_intersection needs both lists sorted ascending. For example, found {2,5,9} with
    // where {5,9,12} gives {5,9}.
    std::vector<std::uint32_t> found = table.find(*options.search, options.valueFormat);
    if (where != nullptr) {
        std::vector<std::uint32_t> both;
        std::set_intersection(found.begin(), found.end(), where->begin(), where->end(), std::back_inserter(both));
        found = std::move(both);
    }
    return found;
}

// The lines to decode: the command line's, else the document's switched-on ones.
bool chooseLines(const Options& options, const CNXDoc& doc, std::int32_t rateIndex, std::vector<PacketLine>& lines,
                 Failure& failure)
{
    const auto rate = static_cast<unsigned>(rateIndex);
    if (!options.decoders.empty()) {
        std::string error;
        // An external clock gives a period of 0, and specLines then rejects any UART spec.
        const double period = isExternalClock(rate) ? 0.0 : samplePeriod(rate);
        if (!specLines(options.decoders, period, lines, error)) {
            failure = {kBadInput, error};
            return false;
        }
        return true;
    }
    nx::decoders::PacketLines found = nx::decoders::packetLines(doc.decoderSettings(), rateIndex);
    // A problem in the document's decoder settings stops the command and reports the first one.
    if (!found.problems.empty()) {
        failure = {kBadInput, found.problems.front()};
        return false;
    }
    if (found.lines.empty()) {
        failure = {kBadInput, "no decoder is switched on in the workspace; give --i2c, --uart or --spi"};
        return false;
    }
    lines = std::move(found.lines);
    return true;
}

// The frame list or the table, as CSV or JSON Lines.
bool writeCsv(std::ostream& out, const Options& options, const PacketTable& table, const CaptureRecord& shown,
              const std::vector<std::uint32_t>* where)
{
    // Without --table the frame list is written, filtered only by --where. --search applies only
    // to the table.
    if (!options.table)
        return options.jsonl ? writeFrameJsonl(out, table, where) : writeFrameCsv(out, table, where);
    std::vector<std::uint32_t> found;
    if (options.search)
        found = searchRows(table, options, where);
    const std::vector<std::uint32_t>* rows = options.search ? &found : where;
    if (options.jsonl)
        return writePacketJsonl(out, table, rows, options.valueFormat, shown.rateIndex, shown.triggerSample);
    return nx::decoders::writePacketCsv(out, table, rows, options.valueFormat);
}

// Scripts run only when named on the command line, or with --trust-scripts
// also when a --workspace file or a capture file's set-up names them.
void trustNamedScripts(const Options& options)
{
    // Script decoders are enabled before trust is set, and runDecode calls this before the capture
    // is opened, so a workspace applied while opening already meets the trust check.
    nx::script::enableScriptDecoders();
    std::set<std::string> named;
    for (const DecoderSpec& s : options.decoders)
        if (s.kind == DecoderSpec::Kind::Protocol && nx::script::isScript(s.instance.protocol))
            named.insert(nx::script::scriptPath(s.instance.settings.text("file")));
    // The lambda captures `named` by value, so the set stays alive inside the callback after this
    // function returns. Paths are compared after scriptPath, the same form the set was filled
    // with.
    nx::script::setScriptTrust([named, all = options.trustScripts](const std::string& path, const std::string&,
                                                                   std::string& why) {
        if (all || named.count(path) != 0)
            return true;
        why = "a script named by a workspace runs only with --trust-scripts";
        return false;
    });
}

// The messages of the user decoders that failed during the decoding.
std::vector<std::string> scriptFailures(const PacketTable& table)
{
    std::vector<std::string> out;
    for (const nx::decoders::PacketLine& line : table.lines()) {
        const auto* inst = std::get_if<nx::protocols::Instance>(&line.settings);
        if (inst == nullptr || !nx::script::isScript(inst->protocol))
            continue;
        for (const std::string& problem : table.problems())
            if (problem.rfind(inst->name + ": ", 0) == 0)
                out.push_back(problem);
    }
    return out;
}

} // namespace

int runDecode(const Options& options)
{
    trustNamedScripts(options);
    // The capture: read back from a file, or taken from the instrument.
    CommandCapture capture;
    Failure failure;
    const auto fileDecoders = [&options](CNXDoc& doc, const nx::files::OpenedCapture& file, Failure& why) {
        return applyFileDecoders(doc, options, file, why);
    };
    // fileDecoders lets opening a file apply a --workspace file or the kept set-up before the
    // decoders are chosen.
    if (!capture.open(options, failure, fileDecoders))
        return report(failure.code, failure.message);
    CNXDoc& doc = capture.doc();

    CaptureRecord shown;
    {
        const auto data = doc.lockDisplayData();
        shown = data.shownCapture();
    }
    if (!shown.hasSamples())
        return report(kNoInstrument, "the capture holds no samples");
    std::vector<PacketLine> lines;
    if (!chooseLines(options, doc, shown.rateIndex, lines, failure))
        return report(failure.code, failure.message);
    // The decoders run over the copied record's samples at its rate and trigger.
    const auto table = PacketTable::decode(std::span<const std::uint32_t>(shown.samples.get(), shown.sampleCount),
                                           shown.rateIndex, shown.triggerSample, std::move(lines));
    const std::vector<std::string> failed = scriptFailures(*table);
    // A script failure turns a successful status into kScriptFailed after its messages are
    // printed. Any other status is passed through unchanged.
    const auto finish = [&](int status) {
        if (status != kOk || failed.empty())
            return status;
        for (const std::string& message : failed)
            std::fprintf(stderr, "nxcli: %s\n", message.c_str());
        return static_cast<int>(kScriptFailed);
    };

    std::optional<std::vector<std::uint32_t>> where;
    if (options.where) {
        const auto rate = static_cast<unsigned>(shown.rateIndex);
        const nx::filter::Subject subject{table.get(),
                                          std::span<const std::uint32_t>(shown.samples.get(), shown.sampleCount),
                                          isExternalClock(rate) ? 0.0 : samplePeriod(rate), shown.triggerSample,
                                          options.valueFormat};
        nx::filter::Error error;
        where = nx::filter::filterRows(*options.where, subject, error);
        if (!where)
            return report(kBadInput, "--where \"" + *options.where + "\": " + error.describe());
    }

    if (options.out.empty()) {
        // The return value of writeCsv is not checked here. The stream's state after the flush
        // decides between kOk and kFileError.
        writeCsv(std::cout, options, *table, shown, where ? &*where : nullptr);
        std::cout.flush();
        return finish(std::cout ? kOk : kFileError);
    }
    std::ofstream file(options.out, std::ios::binary | std::ios::trunc);
    if (!file || !writeCsv(file, options, *table, shown, where ? &*where : nullptr))
        return report(kFileError, "cannot write '" + options.out + "'");
    // Closing before the check catches write errors raised when the file is flushed at close.
    // report runs only when that check fails.
    file.close();
    return finish(file ? kOk : report(kFileError, "cannot write '" + options.out + "'"));
}

} // namespace nx::cli
