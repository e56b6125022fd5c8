#pragma once
// Reads a data export file (CSV or TXT, as ExportData writes it) back into a
// capture: the rate label and trigger sample of line 2, then each sample
// word rebuilt from the member columns, matched to channels by their names
// in the channel name table, else by their fixed labels ("A0", "B0", ...);
// a title that is neither takes the first channel, in list order, that no
// column names (with a warning saying which). Value columns are checked for
// form and otherwise skipped; channels without a column read 0.
//
// Strict and bounded: the three header lines must be there as written, every
// sample line has every column, sample numbers count up from 0, a channel
// named by two columns must agree, at most 67108352 samples (the deepest
// capture) and lines of at most 1 MiB. CR LF or LF line ends. Any fault is
// an error naming the line; nothing is ever read out of bounds.
#include "nx/files/LoadControl.h"

#include <nx/acquisition/CaptureRecord.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nx::files {

inline constexpr std::uint32_t kMaxImportSamples = 67108352;

struct DataImport {
    bool ok = false;
    std::string error;     // "line 7: ..." (or what kept the file from opening) when !ok
    CaptureRecord capture; // valid when the file holds at least one sample line
    std::vector<std::string> warnings; // columns read by their place rather than their name
};

// `control` (optional) gets the bytes read as progress; a cancel stops the
// read with the error kLoadCancelled.
DataImport readDataExport(const std::filesystem::path& path, const std::array<std::u16string, 32>& channelNames,
                          LoadControl* control = nullptr);

} // namespace nx::files
