#pragma once
// The data export file (CSV and TXT share it): a header, the rate label and
// trigger sample, column titles, then one line per sample word with every
// record's bus value and member levels. Plain 8-bit text, CR LF line ends,
// comma separated, no quoting.
#include "nx/files/BufferedFile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

class CNXSignal;

namespace nx::files {

struct DataExportInput {
    std::string_view rateLabel;                    // label of the rate index set now
    long long triggerSample = 0;                   // of the shown capture
    const CNXSignal* buses = nullptr;              // displayedBuses, in list order
    const std::array<std::u16string, 32>* names = nullptr; // channel names (signalNames)
    std::span<const std::uint32_t> samples;        // the shown capture's words; may be empty
    // Optional: sample lines written so far, updated now and then, and a
    // request to stop early (the file is then incomplete).
    std::atomic<std::uint64_t>* linesWritten = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

// The 8-bit form of a name: characters 0..255 become the byte of the same
// value, every other character (a surrogate pair counts as one) becomes '?'.
std::string nameBytes(std::u16string_view name);

// Streams the whole file into `out`. The caller closes `out` and checks it.
// False when it stopped early because `in.cancel` was set.
bool writeDataExport(BufferedFile& out, const DataExportInput& in);

// Creates the file at `path` and writes it. On failure returns false and puts
// the system's text for the error in *systemError (when given); a file whose
// writing failed part-way is removed.
bool writeDataExportFile(const std::filesystem::path& path, const DataExportInput& in,
                         std::string* systemError = nullptr);

// The message shown for a file that cannot be written: "Cann't save file: %s".
std::string saveErrorMessage(std::string_view systemError);

} // namespace nx::files
