#pragma once
// The marks and measurements of `nxcli measure`: --mark NAME=SAMPLE and
// --measurement TYPE:FROM:TO[:CH].
#include <cstdint>
#include <string>
#include <vector>

namespace nx::cli {

struct MarkSpec {
    std::string name; // UTF-8, not blank, without ':' or '='; never "T"
    std::int32_t position = 0;
};

struct MeasurementSpec {
    std::int32_t type = 0;   // 0 interval, 1 rate, 2 transitions, 3 cycles
    std::string from;        // a mark name, or "T"
    std::string to;
    int channel = 0;         // transitions and cycles
};

// Each false with a message in *error.
bool parseMarkSpec(const std::string& text, MarkSpec& out, std::string* error);
bool parseMeasurementSpec(const std::string& text, MeasurementSpec& out, std::string* error);

// Every FROM and TO names one of `marks` (or the initial M1 and M2 when
// `marks` is empty), and no two marks share a name.
bool checkMeasureSpecs(const std::vector<MarkSpec>& marks, const std::vector<MeasurementSpec>& measurements,
                       std::string* error);

} // namespace nx::cli
