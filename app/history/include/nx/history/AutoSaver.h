#pragma once
// Automatic saving: each capture (or each one a "Stop when" expression
// matched) written to a folder as a series file named after its time, with
// a limit (number of files or total bytes) beyond which the oldest files it
// wrote are deleted. It never deletes a file it did not write. A write that
// fails (a full disk, a folder that cannot be written) stops auto-saving
// with a message; the capture itself is untouched.
#include <nx/acquisition/CaptureRecord.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nx::history {

enum class SaveLimit { None, Files, Bytes };

struct AutoSaveSettings {
    bool enabled = false;
    std::filesystem::path folder;
    bool onlyMatching = false;     // only captures whose "Stop when" expression matched
    std::string expression;        // the expression, as the user typed it
    SaveLimit limit = SaveLimit::None;
    std::uint64_t limitValue = 0;  // files or bytes
};

class AutoSaver {
public:
    // Writes one capture file; false with a system error text in `error`.
    using Writer = std::function<bool(const std::filesystem::path& path, const CaptureRecord& capture,
                                      std::string& error)>;

    explicit AutoSaver(Writer writer);

    // New settings; turning it on again clears an earlier stop.
    void setSettings(const AutoSaveSettings& settings);
    const AutoSaveSettings& settings() const { return settings_; }

    enum class Outcome { Off, Skipped, Saved, Stopped };
    // Saves `capture`, taken at `time`; `matched` is whether the "Stop when"
    // expression matched it (nothing when none ran). Stopped: the write
    // failed and auto-saving is now off (see message()).
    Outcome save(const CaptureRecord& capture, std::chrono::system_clock::time_point time,
                 std::optional<bool> matched = std::nullopt);

    bool stopped() const { return stopped_; }
    const std::string& message() const { return message_; }
    // The files it wrote that it has not deleted, oldest first.
    std::vector<std::filesystem::path> written() const;

private:
    void applyLimit();

    struct File {
        std::filesystem::path path;
        std::uint64_t bytes = 0;
    };
    Writer writer_;
    AutoSaveSettings settings_;
    std::vector<File> files_;
    std::optional<std::chrono::system_clock::time_point> lastName_; // time in the last name written
    bool stopped_ = false;
    std::string message_;
};

} // namespace nx::history
