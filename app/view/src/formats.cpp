#include "nx/view/formats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::string FormatSignedTime(double seconds)
{
    // -0.0 counts as zero and gets the plus sign like +0.0 does.
    seconds += 0.0;
    const double a = std::fabs(seconds);
    std::string text;
    if (a < 1e-6) {
        text = printed("%.2fns", seconds * 1e9);
    } else if (a < 0.001) {
        text = printed("%.2fus", seconds * 1e6);
    } else if (a < 1.0) {
        text = printed("%.2fms", seconds * 1000.0);
    } else {
        text = printed("%.2fs", seconds);
    }
    if (seconds >= 0) {
        text.insert(text.begin(), '+');
    }
    return text;
}

std::string FormatFrequency(std::int32_t hertz)
{
    // Widened first: the magnitude of the most negative value does not fit.
    const std::int64_t a = std::llabs(static_cast<std::int64_t>(hertz));
    if (a < 1000) {
        return std::to_string(hertz) + "Hz";
    }
    if (a < 1000000) {
        return printed("%.2fKHz", hertz / 1000.0);
    }
    if (a < 1000000000) {
        return printed("%.2fMHz", hertz / 1e6);
    }
    return printed("%.2fGHz", hertz / 1e9);
}
