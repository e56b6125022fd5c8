#pragma once
// The only two routines that turn times and frequencies into text: the ruler
// labels, the interval and the rate measurements all go through them.
#include <cstdint>
#include <string>

// "+1.50us", "-2.50ms", "+0.00ns": two decimals in ns, us, ms or s; a plus
// sign in front of zero and positive times.
std::string FormatSignedTime(double seconds);

// "999Hz", "1.00KHz", "400.00MHz", "-1.50KHz": no sign for positive values.
std::string FormatFrequency(std::int32_t hertz);
