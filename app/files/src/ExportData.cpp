/*
 * Writes the capture on display to a data export file in one of two ways. ExportData points a
 * DataExportInput straight into the display data and writes it while the display lock is held.
 * takeDataExportSnapshot copies the same fields into a DataExportSnapshot under the lock.
 * exportSnapshot later writes that snapshot with a progress counter and a cancel flag. Both hand
 * the input to writeDataExport inside BufferedFile::writeWhole.
 */
#include "nx/files/ExportData.h"

#include "nx/acquisition/CNXDoc.h"
#include "nx/acquisition/SettingsTables.h"
#include "nx/model/Channels.h"

namespace {

std::string_view rateLabelOf(const CNXDoc& doc)
{
    // A rate index past the end of rateList yields an empty label rather than an out-of-range
    // read.
    const unsigned rate = doc.settings().rateIndex;
    return rate < rateList.size() ? std::string_view(rateList[rate].label) : std::string_view();
}

} // namespace

bool ExportData(CNXDoc& doc, const std::filesystem::path& path, std::string* systemError)
{
    using nx::files::BufferedFile;
    return BufferedFile::writeWhole(
        path,
        [&doc](BufferedFile& out) {
            // The shown capture and displayedBuses stay as they are until the
            // last line is written.
            const auto data = doc.lockDisplayData();
            const CaptureRecord& shown = data.shownCapture();
            nx::files::DataExportInput in;
            in.rateLabel = rateLabelOf(doc);
            in.triggerSample = shown.triggerSample;
            in.buses = &data.displayedBuses();
            in.names = &signalNames;
            // With no samples in the shown capture, in.samples keeps its default.
            if (shown.hasSamples())
                in.samples = {shown.samples.get(), shown.sampleCount};
            nx::files::writeDataExport(out, in);
        },
        systemError);
}

namespace nx::files {

DataExportSnapshot takeDataExportSnapshot(CNXDoc& doc)
{
    DataExportSnapshot snap;
    // The rate label is read before the display lock is taken; the lock is held only while the
    // snapshot is filled.
    snap.rateLabel = rateLabelOf(doc);
    const auto data = doc.lockDisplayData();
    const CaptureRecord& shown = data.shownCapture();
    snap.triggerSample = shown.triggerSample;
    snap.buses = data.displayedBuses();
    snap.names = signalNames;
    if (shown.hasSamples()) {
        snap.samples = shown.samples;
        snap.sampleCount = shown.sampleCount;
    }
    return snap;
}

ExportOutcome exportSnapshot(const DataExportSnapshot& snapshot, const std::filesystem::path& path,
                             std::atomic<std::uint64_t>* linesWritten, const std::atomic<bool>* cancel,
                             std::string* systemError)
{
    DataExportInput in;
    in.rateLabel = snapshot.rateLabel;
    in.triggerSample = snapshot.triggerSample;
    in.buses = &snapshot.buses;
    in.names = &snapshot.names;
    if (snapshot.samples)
        in.samples = {snapshot.samples.get(), snapshot.sampleCount};
    in.linesWritten = linesWritten;
    in.cancel = cancel;
    bool complete = true;
    const bool written = BufferedFile::writeWhole(
        path, [&](BufferedFile& out) { complete = writeDataExport(out, in); }, systemError);
    // A failed write is reported as Failed even when writing also stopped early. Only a completed
    // write whose writer returned false counts as cancelled, and its file is discarded.
    if (!written)
        return ExportOutcome::Failed;
    if (!complete) {
        BufferedFile::discard(path);
        return ExportOutcome::Cancelled;
    }
    return ExportOutcome::Written;
}

} // namespace nx::files
