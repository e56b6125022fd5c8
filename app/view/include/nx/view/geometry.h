#pragma once
// Areas of the waveform view and the conversions between sample index and x.
#include <cstdint>

namespace nx::view {

// Left and top inclusive, right and bottom exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

inline constexpr int kHeaderHeight = 17;
inline constexpr int kRulerBottom = 37; // header and ruler together

struct ViewAreas {
    Rect header; // trigger and mark labels, etched line along its bottom
    Rect ruler;  // time labels and the tick axis
    Rect wave;   // rows, grid, trigger line, mark lines
};

ViewAreas computeAreas(const Rect& client);

// The x where the centre sample sits; the drawing library uses the same point.
inline int centreX(const Rect& r) { return (r.left + r.right) / 2; }

// What the conversions need of the horizontal state.
struct Horizontal {
    std::uint32_t centreSample = 1024;
    double zoom = 1.0; // pixels per sample
    int centreX = 0;
};

// x of sample p, truncated toward zero; far-away samples saturate at a
// large distance instead of overflowing.
int sampleToX(const Horizontal& h, std::int64_t p);

// Sample under x, limited to 0 .. count - 1 (0 for an empty capture).
std::uint32_t xToSample(const Horizontal& h, int x, std::uint32_t count);

// Position p limited to 0 .. count - 1 (0 for an empty capture).
std::uint32_t clampToCapture(std::int64_t p, std::uint32_t count);

} // namespace nx::view
