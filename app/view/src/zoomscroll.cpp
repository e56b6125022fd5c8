/*
 * Calculations behind zooming and scrolling: the zoom that fits a whole capture, whether a zoom
 * step is allowed, the target of each scroll-bar request and the centre during a drag. The
 * horizontal results pass through clampToCapture, and the vertical ones are clamped to the row
 * range here.
 */
#include "nx/view/zoomscroll.h"

#include "nx/view/geometry.h"

#include <algorithm>
#include <cmath>

namespace nx::view {

double zoomAllValue(std::uint32_t count, int clientWidth)
{
    // A window without width behaves as one pixel wide, so the loop ends.
    const double w = std::max(clientWidth, 1);
    const double n = count;
    double f = 1.0;
    // A capture with fewer samples than the window has pixels keeps zoom 1.
    if (std::trunc(n) < w) {
        return f;
    }
    // Halving continues until the capture fits: 5000 samples in 1000 pixels gives 0.5 (2500), 0.25
    // (1250), then 0.125 (625).
    while (std::trunc(n * f) >= w) {
        f /= 2;
    }
    return f;
}

bool canZoomIn(int clientWidth, double zoom)
{
    // Zooming in is allowed while the zoom stays below the window's width in pixels.
    return clientWidth > zoom;
}

bool canZoomOut(double zoom, std::uint32_t count)
{
    if (!(zoom > 0)) {
        return false;
    }
    // Zooming out is allowed while the samples per pixel stay below the sample count; a zoom that
    // is not positive, or is NaN, refuses it.
    return std::trunc(1.0 / zoom) < static_cast<double>(count);
}

std::uint32_t horizontalScrollTarget(ScrollRequest request, std::uint32_t position,
                                     std::uint32_t count, std::int32_t trackPosition)
{
    const std::int64_t p = position;
    // A page is a tenth of the capture: 2048 samples give 204.
    const std::int64_t page = count / 10;
    std::int64_t next = p;
    switch (request) {
    case ScrollRequest::LineBack: next = p - 1; break;
    case ScrollRequest::LineForward: next = p + 1; break;
    case ScrollRequest::PageBack: next = p - page; break;
    case ScrollRequest::PageForward: next = p + page; break;
    case ScrollRequest::ThumbTrack:
    case ScrollRequest::ThumbPosition: next = trackPosition; break;
    case ScrollRequest::First: next = 0; break;
    case ScrollRequest::Last: next = static_cast<std::int64_t>(count) - 1; break;
    case ScrollRequest::Other: break;
    }
    return clampToCapture(next, count);
}

int verticalScrollTarget(ScrollRequest request, int position, int rows, std::int32_t trackPosition)
{
    std::int64_t next = position;
    switch (request) {
    case ScrollRequest::LineBack:
    // Vertical pages move one row, the same as lines.
    case ScrollRequest::PageBack: next = position - 1; break;
    case ScrollRequest::LineForward:
    case ScrollRequest::PageForward: next = static_cast<std::int64_t>(position) + 1; break;
    case ScrollRequest::ThumbTrack:
    case ScrollRequest::ThumbPosition: next = trackPosition; break;
    case ScrollRequest::First: next = 0; break;
    case ScrollRequest::Last: next = rows - 1; break;
    case ScrollRequest::Other: break;
    }
    // With no rows the result is 0 whatever the request.
    if (rows <= 0) {
        return 0;
    }
    return static_cast<int>(std::clamp<std::int64_t>(next, 0, rows - 1));
}

std::uint32_t panCentre(std::uint32_t valueAtPress, int pressX, int x, double zoom,
                        std::uint32_t count)
{
    if (!(zoom > 0)) {
        return clampToCapture(valueAtPress, count);
    }
    // The drag in pixels becomes whole samples: 50 pixels to the right at zoom 0.5 moves the
    // centre 100 samples earlier.
    const double moved = std::trunc((x - pressX) / zoom);
    // The clamp keeps the value within int64 before the cast, and clampToCapture then brings it
    // into the capture.
    const double c = std::clamp(static_cast<double>(valueAtPress) - moved, -1.0, 4294967296.0);
    return clampToCapture(static_cast<std::int64_t>(c), count);
}

} // namespace nx::view
