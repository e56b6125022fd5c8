#pragma once
// The document's data export (File > Export As CSV/TXT File).
#include <filesystem>
#include <string>

class CNXDoc;

// Writes the shown capture and displayedBuses as the data export file, under
// the display-data lock, streaming line by line. A shown capture without
// samples gives the three header lines only. False when the file cannot be
// created or written; *systemError then holds the system's text for the
// error (show it with nx::files::saveErrorMessage).
bool ExportData(CNXDoc& doc, const std::filesystem::path& path, std::string* systemError = nullptr);
