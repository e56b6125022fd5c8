#include "nx/files/ExportData.h"

#include "nx/acquisition/CNXDoc.h"
#include "nx/acquisition/SettingsTables.h"
#include "nx/files/DataExport.h"
#include "nx/model/Channels.h"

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
            const unsigned rate = doc.settings().rateIndex;
            nx::files::DataExportInput in;
            in.rateLabel = rate < rateList.size() ? rateList[rate].label : "";
            in.triggerSample = shown.triggerSample;
            in.buses = &data.displayedBuses();
            in.names = &signalNames;
            if (shown.hasSamples())
                in.samples = {shown.samples.get(), shown.sampleCount};
            nx::files::writeDataExport(out, in);
        },
        systemError);
}
