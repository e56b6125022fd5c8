/*
 * Arithmetic for typed thresholds and knob drags. The parser reads a plain decimal prefix.
 * KnobTracker turns successive angles into signed half-revolution turns across the wrap. The
 * after-turn functions map a drag's total turn onto a clamped rate position or voltage.
 */
#include "control_logic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace nx::shell {

double parseTypedVoltage(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // strtod would also skip other white space and accept "inf"/"nan" and hex
    // forms; a voltage is a plain decimal number, so read only that shape.
    std::size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
        ++j;
    std::size_t digits = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
        ++j;
        ++digits;
    }
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            ++j;
            ++digits;
        }
    }
    // A sign or point with no digits, as in "-." or "abc", reads as 0.
    if (digits == 0)
        return 0.0;
    // An exponent counts only when a digit follows: "2e" reads as 2, and "1.5e3" as 1500.
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-'))
            ++k;
        if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
            while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
                ++k;
            j = k;
        }
    }
    const std::string number(text.substr(i, j - i));
    const double v = std::strtod(number.c_str(), nullptr);
    // An overflow such as "1e999" comes back from strtod as infinity and becomes 0.
    return std::isfinite(v) ? v : 0.0;
}

void KnobTracker::begin(double angle)
{
    last_ = angle;
    total_ = 0.0;
}

double KnobTracker::turn(double angle)
{
    double before = last_;
    // A jump of half a revolution or more is taken as a wrap. With last 3.0 and angle -3.0, before
    // becomes -3.28, so the turn is about 0.09 rather than -1.9.
    if (std::fabs(angle - before) >= 3.14) {
        // The knob passed its zero point.
        if (before < angle)
            before += 6.28;
        else
            before -= 6.28;
    }
    last_ = angle;
    const double t = (angle - before) / 3.14;
    total_ += t;
    return t;
}

int rateIndexAfterTurn(int rateIndex, double turn, int rateCount)
{
    // Fifteen positions per half revolution, truncated toward zero; a positive turn lowers the
    // index. From index 17, a turn of 0.5 gives step 7 and position 10, and a turn of -0.1 gives
    // 18.
    const long step = static_cast<long>(std::trunc(turn * 15.0));
    long next = static_cast<long>(rateIndex) - step;
    if (next >= rateCount)
        next = rateCount - 1;
    if (next < 0)
        next = 0;
    return static_cast<int>(next);
}

double thresholdAfterTurn(double volts, double turn)
{
    // 0.05 V per half revolution: 1.5 V with a turn of 2.0 becomes 1.6 V.
    return std::clamp(volts + turn * 0.05, -6.0, 6.0);
}

} // namespace nx::shell
