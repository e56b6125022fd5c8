#pragma once
// What the view shows beside a mark while it is dragged: the mark's time
// from the trigger and, to the nearest other mark, the time difference and
// its frequency, in the formats of the measurement pane.
#include "nx/measure/MarkRecord.h"

#include <string>
#include <vector>

struct CaptureRecord;

namespace nx::measure {

// The lines for mark `index` of `marks` on `shown` (positions as drawn):
//   "M1  -35.00us <fromTrigger>"    (on an external clock: "-70 <fromTrigger>",
//                                    the samples from the trigger)
//   "Δt M2 = -95.00us"              (this mark's position minus the other's)
//   "1/Δt = 10.52KHz"               (one period of that length)
// The nearest other mark is the first in list order at the smallest
// distance; without another mark only the first line. Empty for a bad index.
std::vector<std::u16string> markReadout(const std::vector<MarkRecord>& marks, int index, const CaptureRecord& shown,
                                        const std::u16string& fromTrigger);

} // namespace nx::measure
