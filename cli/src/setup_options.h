#pragma once
// nxcli's --bus NAME=CH,CH,... and --name CH=TEXT: parsing, and applying
// them to a document with the same operations as Bus Setup and Signal Name
// Setup.
#include <cstdint>
#include <string>
#include <vector>

class CNXDoc;

namespace nx::cli {

struct BusOption {
    std::u16string name;
    std::uint32_t mask = 0;
};

struct NameOption {
    int channel = 0;
    std::u16string text;
};

// "NAME=A0,B3,...": the name is everything before the last '=' (not blank,
// at most 63 UTF-16 code units); the channels are labels, each once.
bool parseBusOption(const std::string& text, BusOption& bus, std::string* error);

// "A0=TEXT": a channel label, then the name (may be empty, at most 63 UTF-16
// code units). A channel named twice is refused.
bool addNameOption(std::vector<NameOption>& names, const std::string& text, std::string* error);

// Writes the names into signalNames; gives the document its buses: without
// --bus the default bus (when `defaultBusWhenNone`; a loaded workspace keeps
// its own), else the buses given, in order, through the Bus Setup hand-over
// (pendingBuses and Apply Bus List), run at once.
bool applyBusesAndNames(CNXDoc& doc, const std::vector<BusOption>& buses, const std::vector<NameOption>& names,
                        bool defaultBusWhenNone, std::string* error);

} // namespace nx::cli
