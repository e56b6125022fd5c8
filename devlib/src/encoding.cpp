#include "encoding.h"

#include <array>
#include <cmath>

namespace nx::devlib {

namespace {

// Device codes of the 39 rate-list positions: 33 internal rates from
// 400MS/s down to 1KS/s, then six external-clock modes.
constexpr std::array<std::uint8_t, 39> kRateCodes = {
    34, 35, 32, 33, 0,  8,  1,  9,  2,  10, 3,  11, 4,  12, 16, 5,  13, 17, 6,  14,
    18, 7,  15, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 36, 37, 40, 41, 38, 39,
};

} // namespace

std::uint8_t rateCode(std::uint16_t rateIndex)
{
    if (rateIndex < kRateCodes.size()) {
        return kRateCodes[rateIndex];
    }
    return static_cast<std::uint8_t>(rateIndex);
}

std::uint16_t thresholdCode(double volts)
{
    if (std::isnan(volts)) {
        // Not a voltage; the lowest code rather than an undefined conversion.
        return 0;
    }
    double d = 1.8 - volts;
    if (d > 10) {
        d = 10;
    } else if (d < -5) {
        d = -5;
    }
    double e = (d + 5) / 15 * 4096;
    if (e > 4095) {
        e = 4095;
    }
    return static_cast<std::uint16_t>(e);
}

std::uint32_t preTriggerLength(std::int32_t depth, std::uint16_t percent)
{
    double length = depth * 0.01;
    length *= percent;
    // |depth × percent / 100| < 2^31 × 656, so the truncated value fits.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(length));
}

std::uint32_t depositBits(std::uint32_t compact, std::uint32_t mask)
{
    std::uint32_t result = 0;
    int next = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if (mask & (1u << bit)) {
            if (compact & (1u << next)) {
                result |= 1u << bit;
            }
            ++next;
        }
    }
    return result;
}

} // namespace nx::devlib
