#pragma once
// The document's data export (File > Export As CSV/TXT File).
#include "nx/files/DataExport.h"

#include <nx/acquisition/CaptureRecord.h>
#include <nx/model/CNXSignal.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

class CNXDoc;

// Writes the shown capture and displayedBuses as the data export file, under
// the display-data lock, streaming line by line. A shown capture without
// samples gives the three header lines only. False when the file cannot be
// created or written; *systemError then holds the system's text for the
// error (show it with nx::files::saveErrorMessage).
bool ExportData(CNXDoc& doc, const std::filesystem::path& path, std::string* systemError = nullptr);

namespace nx::files {

// What a data export writes, taken from the document in one short hold of
// the display-data lock: the shown capture's array (shared, never copied,
// so a newer capture cannot change it), and copies of displayedBuses and the
// channel names. A long export then runs on another thread without keeping
// the view from painting.
struct DataExportSnapshot {
    std::string rateLabel;
    long long triggerSample = 0;
    CNXSignal buses;
    std::array<std::u16string, 32> names;
    SampleArray samples;
    std::uint32_t sampleCount = 0;

    std::uint64_t lines() const { return samples ? sampleCount : 0; }
};

DataExportSnapshot takeDataExportSnapshot(CNXDoc& doc);

enum class ExportOutcome { Written, Cancelled, Failed };

// Writes the snapshot to `path`. `linesWritten` (optional) follows the
// progress; setting `cancel` stops the export and removes the partial file.
// On failure *systemError holds the system's text for the error.
ExportOutcome exportSnapshot(const DataExportSnapshot& snapshot, const std::filesystem::path& path,
                             std::atomic<std::uint64_t>* linesWritten, const std::atomic<bool>* cancel,
                             std::string* systemError);

} // namespace nx::files
