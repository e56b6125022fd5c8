#pragma once
// What the mark and measurement dialogs are given and give back, the rules
// their OK buttons apply, and the interface through which CMeasure runs
// them (the widgets implement it; tests script it).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nx::measure {

inline constexpr std::uint32_t kMarkDefaultColor = 0x000000FF; // red, the colour button's "Default"

struct MarkDialogValues {
    std::int32_t position = 0;
    std::uint32_t color = kMarkDefaultColor;
    std::u16string name;
    bool operator==(const MarkDialogValues&) const = default;
};

// Read when OK is pressed: the view may scroll while the dialog is open.
struct MarkDialogContext {
    std::function<std::uint32_t()> centreSample; // "Center the window"
    std::function<std::uint32_t()> sampleCount;  // of the shown capture
};

// The controls of the mark dialog as OK finds them.
struct MarkDialogControls {
    std::u16string name;         // as typed
    std::uint32_t color = kMarkDefaultColor;
    bool centreTheWindow = false; // else "Samples"
    std::u16string samples;      // digits only
};

// True when nothing but white space is left of `name`.
bool isBlankName(const std::u16string& name);

// "Samples" as an unsigned number (saturating), limited to the last sample
// of a capture of `sampleCount` samples (0 for an empty one).
std::int32_t samplesPosition(const std::u16string& digits, std::uint32_t sampleCount);

// OK of the mark dialog: false (the dialog stays open and says "The name is
// integrant!") for a blank name; otherwise fills `out` with the name as
// typed, the colour and the position.
bool acceptMarkDialog(const MarkDialogControls& controls, const MarkDialogContext& context, MarkDialogValues& out);

// Selections of the measurement dialog: list positions in "T" + marks
// (0 is "T"), the type 0..3 and a channel number 0..31.
struct MeasureDialogValues {
    int from = 0;
    int to = 1;
    int type = 0;
    int channel = 0;
    bool operator==(const MeasureDialogValues&) const = default;
};

// Limits every selection to what the lists hold (`entries` is 1 + marks).
MeasureDialogValues clampMeasureDialog(MeasureDialogValues v, int entries);

// The channel list is shown for Transitions and Cycles only.
bool measureChannelShown(int type);

class MeasureDialogs {
public:
    virtual ~MeasureDialogs() = default;
    // Runs the mark dialog on `values`; true on OK, with the new values in it.
    virtual bool runMarkDialog(MarkDialogValues& values, const MarkDialogContext& context) = 0;
    // Runs the measurement dialog; `entries` is "T" then the mark names.
    virtual bool runMeasureDialog(MeasureDialogValues& values, const std::vector<std::u16string>& entries) = 0;
};

} // namespace nx::measure
