// capture --count N [--out-dir DIR [--keep K]]: captures one after another,
// each written as a capture file named after the time it arrived.
#include "commands.h"
#include "history_commands.h"

#include <nx/files/DataExport.h>
#include <nx/history/SeriesNames.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace nx::cli {

bool captureSeries(Session& session, const Options& o, Failure& failure)
{
    namespace fs = std::filesystem;
    fs::path folder;
    if (o.series.outDir) {
        folder = *o.series.outDir;
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec)) {
            failure = {kFileError, folder.string() + ": cannot create the folder" +
                                       (ec ? " (" + ec.message() + ")" : std::string())};
            return false;
        }
    }
    const int count = o.series.count.value_or(1);
    std::optional<std::chrono::system_clock::time_point> last; // the time in the last name written
    for (int i = 0; i < count; ++i) {
        if (i > 0) // a single capture ends the run: start the next one
            session.doc().queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 1));
        if (!session.captureOnce(o.timeout, failure))
            return false;
        if (!o.series.outDir)
            continue;
        // Never before the last name: --keep may have freed an earlier one.
        auto time = std::chrono::system_clock::now();
        if (last && time <= *last)
            time = *last + std::chrono::milliseconds(1);
        const fs::path file = nx::history::freeSeriesPath(folder, time);
        last = nx::history::seriesTime(file.filename().string());
        std::string err;
        if (!writeCaptureFileOf(session, file.string(), &err)) {
            failure = {kFileError, file.string() + ": " + nx::files::saveErrorMessage(err)};
            return false;
        }
        std::printf("%s\n", file.string().c_str());
        std::fflush(stdout);
        if (o.series.keep)
            for (const fs::path& left : nx::history::keepNewest(folder, *o.series.keep))
                std::fprintf(stderr, "nxcli: %s: cannot delete the older capture file\n", left.string().c_str());
    }
    return true;
}

} // namespace nx::cli
