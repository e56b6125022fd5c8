#pragma once
// The arithmetic behind the control window's typed voltages and knobs, kept
// apart from the widgets so it can be checked on its own.
#include <optional>
#include <string_view>

namespace nx::shell {

// A typed threshold: the longest leading decimal number after blanks and
// tabs, as strtod reads it; 0 when the text does not start with a number.
double parseTypedVoltage(std::string_view text);

// One knob. Each move or release event turns the angle it reports into a
// turn (half a revolution = 1.0), relative to the angle seen last; the turns
// of one drag add up from the angle the knob had when it was taken hold of.
class KnobTracker {
public:
    // A drag starts at `angle`: nothing turned yet.
    void begin(double angle);
    // Returns the turn since the previous event and remembers `angle`.
    double turn(double angle);
    double lastAngle() const { return last_; }
    // Sum of the turns since begin().
    double total() const { return total_; }

private:
    double last_ = 0.0;
    double total_ = 0.0;
};

// New rate position after a turn of the rate knob, limited to the list.
int rateIndexAfterTurn(int rateIndex, double turn, int rateCount = 39);

// New threshold after a turn of the threshold knob, limited to -6..6 V.
double thresholdAfterTurn(double volts, double turn);

} // namespace nx::shell
