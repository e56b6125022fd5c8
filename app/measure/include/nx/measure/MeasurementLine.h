#pragma once
// The result line of one measurement, as the measurement pane shows it:
// "  <type>  [<channel>  ]<from> - <to> = <value>".
#include <cstdint>
#include <string>

struct CaptureRecord;

namespace nx::measure {

// The value text alone (after " = "), for a valid capture.
//   Interval: the signed time of to - from samples ("120.00us", "-120.00us");
//             on an external clock the plain sample difference.
//   Rate: one period of that length as a frequency, "0Hz" for no distance;
//         on an external clock the plain sample difference.
//   Transitions: level changes of `channel` (see countTransitions).
//   Cycles: transitions / 2, truncated toward zero.
// `transitions` supplies the count when the caller already has it.
std::string measurementValue(const CaptureRecord& shown, std::int32_t toPosition, std::int32_t fromPosition,
                             std::int32_t type, std::int32_t channel, const std::int64_t* transitions = nullptr);

// The whole line; empty when the shown capture is not valid.
std::u16string MeasurementLine(const CaptureRecord& shown, std::int32_t toPosition, std::int32_t fromPosition,
                               std::int32_t type, std::int32_t channel, const std::u16string& fromName,
                               const std::u16string& toName, const std::u16string& channelName,
                               const std::u16string& typeName, const std::int64_t* transitions = nullptr);

} // namespace nx::measure
