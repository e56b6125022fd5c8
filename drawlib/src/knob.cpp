// The knob: a two-tone rim with a groove, a coloured face and a pointer.
#include "scope_common.h"

#include <numbers>

using namespace nx;
using namespace nx::draw;

namespace {

constexpr ColorRef kLight = rgb(210, 210, 210);
constexpr ColorRef kShade = rgb(180, 180, 180);
constexpr Rect kOuter{0, 0, 88, 86};
constexpr Rect kGroove{4, 4, 84, 82};
constexpr Rect kFace{8, 8, 80, 78};
constexpr Point kCentre{44, 43};
constexpr int kPointerLength = 30;

// The two halves of the ellipse in `box`, split along the rising diagonal.
constexpr Point kUpperRight{1000, -1000};
constexpr Point kLowerLeft{-1000, 1000};

} // namespace

extern "C" QZDISPLAY_API int32_t QZDrawKnob(HDC_NX dc, uint16_t steps, COLORREF_NX color, uint16_t position)
{
    if (!dc || steps == 0) return 0;
    Surface& s = *surfaceOf(dc);
    StateScope keep(s);
    const ColorRef face = color & 0xFFFFFFu;

    // Rim: lit from the upper left.
    s.selectPen({PenStyle::Solid, 1, kLight});
    s.selectBrush({BrushStyle::Solid, kLight});
    s.chord(kOuter, kUpperRight, kLowerLeft);
    s.selectPen({PenStyle::Solid, 1, kShade});
    s.selectBrush({BrushStyle::Solid, kShade});
    s.chord(kOuter, kLowerLeft, kUpperRight);
    // Groove between rim and face: shaded the other way round.
    s.arc(kGroove, kUpperRight, kLowerLeft);
    s.selectPen({PenStyle::Solid, 1, kLight});
    s.arc(kGroove, kLowerLeft, kUpperRight);
    // Face: the whole ellipse.
    s.selectPen({PenStyle::Solid, 1, face});
    s.selectBrush({BrushStyle::Solid, face});
    s.chord(kFace, kCentre, kCentre);

    // Pointer, clockwise from the top; black on a light face, white on a dark one.
    const double turn = double(position % steps) / steps;
    const double a = 2 * std::numbers::pi * turn;
    const int px = kCentre.x + int(std::lround(kPointerLength * std::sin(a)));
    const int py = kCentre.y - int(std::lround(kPointerLength * std::cos(a)));
    const unsigned luma = (redOf(face) * 299 + greenOf(face) * 587 + blueOf(face) * 114) / 1000;
    s.selectPen({PenStyle::Solid, 2, luma >= 128 ? rgb(0, 0, 0) : rgb(255, 255, 255)});
    s.moveTo(kCentre.x, kCentre.y);
    s.lineTo(px, py);
    return 1;
}
