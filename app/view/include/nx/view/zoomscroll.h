#pragma once
// Zoom and scroll arithmetic of the waveform view. The view never changes
// the horizontal state itself: these give the values of the display
// commands it queues (Set Zoom, Set Centre) and the guards of Zoom In/Out.
#include <cstdint>

namespace nx::view {

// Largest power of one half (at most 1) that fits `count` samples into
// `clientWidth` pixels.
double zoomAllValue(std::uint32_t count, int clientWidth);

// Zoom In is refused once one sample is as wide as the window.
bool canZoomIn(int clientWidth, double zoom);

// Zoom Out is refused once one pixel holds as many samples as the capture.
bool canZoomOut(double zoom, std::uint32_t count);

// The requests a scroll bar makes.
enum class ScrollRequest {
    LineBack,     // line left / line up
    LineForward,  // line right / line down
    PageBack,     // page left / page up
    PageForward,  // page right / page down
    ThumbTrack,
    ThumbPosition,
    First,        // leftmost / top
    Last,         // rightmost / bottom
    Other,        // end of scroll and anything else
};

// New centre sample for a horizontal request; the bar's range is
// 0 .. count - 1 and a page is count / 10 samples.
std::uint32_t horizontalScrollTarget(ScrollRequest request, std::uint32_t position,
                                     std::uint32_t count, std::int32_t trackPosition);

// New first visible row for a vertical request; the range is 0 .. rows - 1
// and lines and pages both move by one row.
int verticalScrollTarget(ScrollRequest request, int position, int rows,
                         std::int32_t trackPosition);

// Centre while panning: the sample that was at the centre when the button
// went down, moved by the drag distance, limited to the capture.
std::uint32_t panCentre(std::uint32_t valueAtPress, int pressX, int x, double zoom,
                        std::uint32_t count);

} // namespace nx::view
