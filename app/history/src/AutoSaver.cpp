/*
 * Writes captures through the injected writer, naming each file with freeSeriesPath and recording
 * each path and size it wrote, so applyLimit deletes only the oldest of those. save checks the
 * on/off state, the match filter and the folder, then writes the file, records it and trims. A
 * folder that cannot be made or a write that fails goes through stop, which turns the settings off
 * and keeps the message until setSettings turns auto-saving on again.
 */
#include "nx/history/AutoSaver.h"

#include "nx/history/SeriesNames.h"

#include <system_error>
#include <utility>

namespace nx::history {

namespace fs = std::filesystem;

AutoSaver::AutoSaver(Writer writer) : writer_(std::move(writer)) {}

void AutoSaver::setSettings(const AutoSaveSettings& settings)
{
    settings_ = settings;
    // Only switching on clears a stop. The new limit applies at once to files already written:
    // with 10 written, a Files limit of 3 deletes the 7 oldest.
    if (settings_.enabled) {
        stopped_ = false;
        message_.clear();
        applyLimit();
    }
}

AutoSaver::Outcome AutoSaver::save(const CaptureRecord& capture, std::chrono::system_clock::time_point time,
                                   std::optional<bool> matched)
{
    if (!settings_.enabled || stopped_ || !capture.hasSamples())
        return Outcome::Off;
    // matched != true skips both a false match and nullopt, the case where no expression ran.
    if (settings_.onlyMatching && matched != true)
        return Outcome::Skipped;

    auto stop = [this](const std::string& why) {
        stopped_ = true;
        // Clearing enabled makes settings() report off, so each later save returns Off until
        // setSettings enables it again.
        settings_.enabled = false;
        message_ = "Auto Save stopped: " + why + ". The captures stay in the history; save them with Save Capture.";
        return Outcome::Stopped;
    };
    std::error_code ec;
    fs::create_directories(settings_.folder, ec);
    if (!fs::is_directory(settings_.folder, ec))
        return stop("the folder " + settings_.folder.string() + " cannot be made");

    // Names follow the order of the captures even when a deleted file freed
    // an earlier one.
    if (lastName_ && time <= *lastName_)
        time = *lastName_ + std::chrono::milliseconds(1);
    // With a last name at .005 and a capture stamped .003, the time becomes .006, and
    // freeSeriesPath moves on further if that name exists.
    const fs::path path = freeSeriesPath(settings_.folder, time);
    std::string error;
    if (!writer_(path, capture, error)) {
        fs::remove(path, ec); // nothing half-written stays behind
        return stop("cannot write " + path.string() + (error.empty() ? std::string() : " (" + error + ")"));
    }
    // The time is read back from the chosen name, which is later than `time` when freeSeriesPath
    // skipped taken names.
    lastName_ = seriesTime(path.filename().string());
    const auto size = fs::file_size(path, ec);
    // A size that cannot be read counts as 0 bytes towards a Bytes limit.
    files_.push_back({path, ec ? 0 : static_cast<std::uint64_t>(size)});
    applyLimit();
    return Outcome::Saved;
}

void AutoSaver::applyLimit()
{
    auto over = [this] {
        if (settings_.limit == SaveLimit::Files)
            return files_.size() > settings_.limitValue;
        if (settings_.limit == SaveLimit::Bytes) {
            std::uint64_t total = 0;
            for (const File& f : files_)
                total += f.bytes;
            return total > settings_.limitValue;
        }
        return false;
    };
    // The newest file stays even when it alone is over the limit.
    while (files_.size() > 1 && over()) {
        // Each pass drops one entry whether or not the removal worked, so the loop ends.
        std::error_code ec;
        fs::remove(files_.front().path, ec); // one already gone is gone
        files_.erase(files_.begin());
    }
}

std::vector<fs::path> AutoSaver::written() const
{
    std::vector<fs::path> out;
    for (const File& f : files_)
        out.push_back(f.path);
    return out;
}

} // namespace nx::history
