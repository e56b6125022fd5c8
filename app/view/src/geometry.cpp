/*
 * Converts between sample positions and x coordinates, where zoom is pixels per sample around
 * centreSample at centreX, and splits the client area into header, ruler and waveform strips.
 */
#include "nx/view/geometry.h"

#include <algorithm>
#include <cmath>

namespace nx::view {

namespace {

constexpr double kFarAway = 1e9;

int truncated(double v)
{
    // NaN compares unequal to itself and maps to 0. Other values are clamped to ±1e9 so the int
    // conversion cannot overflow.
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int>(std::trunc(std::clamp(v, -kFarAway, kFarAway)));
}

} // namespace

ViewAreas computeAreas(const Rect& client)
{
    ViewAreas a;
    a.header = {client.left, client.top, client.right, client.top + kHeaderHeight};
    a.ruler = {client.left, client.top + kHeaderHeight, client.right, client.top + kRulerBottom};
    a.wave = {client.left, client.top + kRulerBottom, client.right, client.bottom};
    return a;
}

int sampleToX(const Horizontal& h, std::int64_t p)
{
    const std::int64_t c = h.centreSample;
    if (p > c) {
        return truncated(h.zoom * static_cast<double>(p - c) + h.centreX);
    }
    return truncated(h.centreX - h.zoom * static_cast<double>(c - p));
}

std::uint32_t clampToCapture(std::int64_t p, std::uint32_t count)
{
    // An empty capture or a negative position gives sample 0; otherwise the result is at most
    // count - 1.
    if (count == 0 || p < 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min<std::int64_t>(p, count - 1));
}

std::uint32_t xToSample(const Horizontal& h, int x, std::uint32_t count)
{
    // A non-positive or NaN zoom cannot be inverted, so the centre sample, clamped to the capture,
    // is returned.
    if (!(h.zoom > 0)) {
        return clampToCapture(h.centreSample, count);
    }
    const double offset = std::trunc((x - h.centreX) / h.zoom);
    // For example, with x 500, centreX 400 and zoom 0.5, the offset is 200 and the result is
    // sample 1200. The clamp keeps the int64 cast in range, and negative results become 0.
    const double p = std::clamp(offset + h.centreSample, -1.0, 4294967296.0);
    return clampToCapture(static_cast<std::int64_t>(p), count);
}

} // namespace nx::view
