#pragma once
// The Advance trigger on the command line:
//
//   advance:MODE/CONDITIONS[/CONDITIONS]
//
// MODE is only-a, only-b, either or both; the first list is condition A, the
// second condition B (left out, empty or "-": every part of it off). A list
// is comma-separated, each part at most once:
//
//   data:MASK:RANGE:MIN..MAX        value of the channels of MASK
//   duration:RANGE:MIN..MAX         how many samples the data condition holds
//   edge:CH:rise|fall|edge|none     an edge of one channel
//   equal:MASK:next|current|previous:VALUE
//
// RANGE is max (equal to MAX), min-or-max, outside or inside; a single number
// instead of MIN..MAX is MAX with MIN 0.
#include "options.h"

#include <nx/trigger/TriggerInputs.h>

#include <string>

class CNXSignal;

namespace nx::cli {

// `text` is what follows "advance:". On failure returns false with a message.
bool parseAdvanceSpec(const std::string& text, TriggerSpec& spec, std::string* error);

// The inputs of the Advance page for `spec`: appends one record to `buses`
// for every mask the conditions use and points the conditions at them.
nx::trigger::TriggerInputs advanceInputs(const TriggerSpec& spec, CNXSignal& buses);

} // namespace nx::cli
