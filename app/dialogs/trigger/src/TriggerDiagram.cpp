/*
 * Draws the small picture for a trigger type into a rectangle of a drawing surface.
 * paintTriggerDiagram saves the surface state, clips to the rectangle, fills it and makes text
 * backgrounds transparent. It then hands a Canvas to draw, which picks one of eight fixed scenes
 * by type; any other type leaves only the background. Canvas maps grid units (u across 0..100, v
 * down 0..60) to pixels and scales its stroke width to the rectangle. Its helpers put back the
 * brush, font and text colour they select, but the pen they select stays until the state is
 * restored.
 */
#include "nx/dialogs/trigger/TriggerDiagram.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace nx::dialogs::trigger {
namespace {

// Pictures are laid out on a 100 × 60 grid mapped onto the rectangle.
class Canvas {
public:
    // The stroke is one pixel per 60 of width or per 36 of height, whichever gives less, and never
    // below 1: a 250 × 150 rectangle gives min(4, 4) = 4, and a 200 × 120 one gives min(3, 3) = 3.
    Canvas(nx::Surface& s, const nx::Rect& r)
        : s_(s), r_(r), stroke_(std::max(1, std::min(r.width() / 60, r.height() / 36)))
    {
    }

    // Scales first and then truncates toward zero: with left 10 and width 250, u = 50 gives 10 +
    // 125 = 135.
    int x(double u) const { return r_.left + static_cast<int>(u * r_.width() / 100.0); }
    int y(double v) const { return r_.top + static_cast<int>(v * r_.height() / 60.0); }

    void pen(nx::ColorRef c, nx::PenStyle style = nx::PenStyle::Solid)
    {
        // Only solid lines get the scaled stroke; any other style, such as the dotted trigger
        // line, is drawn 1 pixel wide.
        s_.selectPen(nx::Pen{style, style == nx::PenStyle::Solid ? stroke_ : 1, c});
    }

    // A line through the points, the last one included.
    void polyline(std::initializer_list<std::pair<double, double>> pts)
    {
        bool first = true;
        for (const auto& [u, v] : pts) {
            if (first)
                s_.moveTo(x(u), y(v));
            else
                s_.lineTo(x(u), y(v));
            first = false;
        }
        // pts must not be empty, because the last point is read from end() - 1.
        const auto last = *(pts.end() - 1);
        s_.lineTo(x(last.first) + 1, y(last.second));
    }

    // A one-bit signal between the levels `high` and `low` (grid rows),
    // starting at `level` and toggling at each x of `edges`.
    void square(double x0, double x1, double high, double low, bool level, std::initializer_list<double> edges)
    {
        pen(kDiagramSignal);
        // Each edge first runs level to x(e) at the current row, then toggles and draws the
        // vertical step. With level false and edges {50}, the line runs along row 46 to u 50,
        // rises to row 18 and continues to u 95.
        s_.moveTo(x(x0), y(level ? high : low));
        for (double e : edges) {
            s_.lineTo(x(e), y(level ? high : low));
            level = !level;
            s_.lineTo(x(e), y(level ? high : low));
        }
        // As in polyline, the final segment runs one pixel past x1 so that the end point is
        // painted.
        s_.lineTo(x(x1) + 1, y(level ? high : low));
    }

    // One value of a bus drawn as a band with slanted ends.
    void busValue(double x0, double x1, double mid, double half, const char* text, bool highlight)
    {
        // The band is a hexagon whose points sit 2 grid units in from each end. busValue(5, 32,
        // 32, 9, ...) has tips at u 5 and 32, flat edges from u 7 to 30, and spans rows 23 to 41.
        const double slant = 2.0;
        const nx::Point pts[] = {{x(x0), y(mid)},           {x(x0 + slant), y(mid - half)},
                                 {x(x1 - slant), y(mid - half)}, {x(x1), y(mid)},
                                 {x(x1 - slant), y(mid + half)}, {x(x0 + slant), y(mid + half)}};
        pen(kDiagramBus);
        // selectBrush returns the brush it replaces so that it can be restored after the polygon;
        // the Null brush leaves an unhighlighted band unfilled.
        const nx::Brush oldBrush =
            s_.selectBrush(highlight ? nx::Brush{nx::BrushStyle::Solid, kDiagramHighlight}
                                     : nx::Brush{nx::BrushStyle::Null, 0});
        s_.polygon(pts, 6);
        s_.selectBrush(oldBrush);
        // The bold font is as tall in pixels as the band (2 × half rows), and at least 6. With
        // half 9 on a 150-pixel-high rectangle, y(18) - y(0) = 45.
        const nx::Font oldFont = s_.selectFont(nx::Font{QStringLiteral("Arial"), std::max(6, y(2 * half) - y(0)), 700});
        const nx::ColorRef oldColor = s_.setTextColor(kDiagramBus);
        s_.drawText(QString::fromLatin1(text), nx::Rect{x(x0), y(mid - half), x(x1), y(mid + half)},
                    nx::text::Center | nx::text::VCenter | nx::text::SingleLine);
        s_.setTextColor(oldColor);
        s_.selectFont(oldFont);
    }

    // A small filled triangle (arrow head).
    void arrow(std::initializer_list<std::pair<double, double>> corners, nx::ColorRef c)
    {
        std::vector<nx::Point> pts;
        for (const auto& [u, v] : corners)
            pts.push_back({x(u), y(v)});
        // Selects a 1-pixel pen in the fill colour directly rather than through pen(), so the
        // outline of a head does not grow with the stroke width.
        s_.selectPen(nx::Pen{nx::PenStyle::Solid, 1, c});
        const nx::Brush old = s_.selectBrush(nx::Brush{nx::BrushStyle::Solid, c});
        s_.polygon(pts.data(), static_cast<int>(pts.size()));
        s_.selectBrush(old);
    }

    // The trigger point: a dotted line over the whole height under a marker.
    void triggerAt(double u)
    {
        // The dotted line runs from row 6, the tip of the marker triangle, down to row 58. The
        // marker's base lies at row 0.5 and reaches 3 units to each side.
        pen(kDiagramTrigger, nx::PenStyle::Dot);
        s_.moveTo(x(u), y(6));
        s_.lineTo(x(u), y(58));
        arrow({{u - 3, 0.5}, {u + 3, 0.5}, {u, 6}}, kDiagramTrigger);
    }

    // A horizontal span with arrow heads at both ends (a duration).
    void span(double x0, double x1, double v)
    {
        pen(kDiagramTrigger);
        s_.moveTo(x(x0), y(v));
        s_.lineTo(x(x1), y(v));
        // Each head has its tip on the span's end and its base 3 units inward and 4 rows tall, so
        // both heads point outward.
        arrow({{x0, v}, {x0 + 3, v - 2}, {x0 + 3, v + 2}}, kDiagramTrigger);
        arrow({{x1, v}, {x1 - 3, v - 2}, {x1 - 3, v + 2}}, kDiagramTrigger);
    }

private:
    nx::Surface& s_;
    nx::Rect r_;
    int stroke_;
};

// The marker sits just right of the edge, from u + 2 to u + 6, centred on row mid; `up` puts its
// tip 3 rows above mid, otherwise 3 rows below.
void edgeArrow(Canvas& c, double u, double mid, bool up)
{
    if (up)
        c.arrow({{u + 2, mid + 3}, {u + 6, mid + 3}, {u + 4, mid - 3}}, kDiagramTrigger);
    else
        c.arrow({{u + 2, mid - 3}, {u + 6, mid - 3}, {u + 4, mid + 3}}, kDiagramTrigger);
}

// The rows in each case keep the scenes inside the 60-row grid. Case 2 triggers at the first edge
// (35). Case 4 measures the span from the start of value "5" (22) and triggers where the span ends
// (62), while the value lasts until 82. Case 7 triggers at u 12, where the signal starts.
void draw(Canvas& c, int type)
{
    switch (type) {
    case 0: // rising edge
        c.square(5, 95, 18, 46, false, {50});
        edgeArrow(c, 50, 32, true);
        c.triggerAt(50);
        break;
    case 1: // falling edge
        c.square(5, 95, 18, 46, true, {50});
        edgeArrow(c, 50, 32, false);
        c.triggerAt(50);
        break;
    case 2: // either edge
        c.square(5, 95, 18, 46, false, {35, 70});
        edgeArrow(c, 35, 32, true);
        edgeArrow(c, 70, 32, false);
        c.triggerAt(35);
        break;
    case 3: // a value of a bus
        c.busValue(5, 32, 32, 9, "3", false);
        c.busValue(32, 62, 32, 9, "5", true);
        c.busValue(62, 95, 32, 9, "7", false);
        c.triggerAt(32);
        break;
    case 4: // a value held for a number of samples
        c.busValue(5, 22, 26, 9, "3", false);
        c.busValue(22, 82, 26, 9, "5", true);
        c.busValue(82, 95, 26, 9, "7", false);
        c.span(22, 62, 46);
        c.triggerAt(62);
        break;
    case 5: // an edge while a bus holds a value
        c.busValue(5, 30, 20, 8, "3", false);
        c.busValue(30, 80, 20, 8, "5", true);
        c.busValue(80, 95, 20, 8, "7", false);
        c.square(5, 95, 36, 52, false, {12, 22, 55, 88});
        edgeArrow(c, 55, 44, true);
        c.triggerAt(55);
        break;
    case 6: // two conditions combined
        c.square(5, 95, 12, 26, false, {45, 75});
        c.busValue(5, 30, 44, 7, "3", false);
        c.busValue(30, 70, 44, 7, "5", true);
        c.busValue(70, 95, 44, 7, "7", false);
        edgeArrow(c, 45, 19, true);
        c.triggerAt(45);
        break;
    case 7: // at once
        c.square(12, 95, 20, 44, false, {22, 30, 48, 54, 70, 86});
        c.arrow({{20, 50}, {20, 58}, {30, 54}}, kDiagramTrigger);
        c.triggerAt(12);
        break;
    default:
        break;
    }
}

} // namespace

void paintTriggerDiagram(nx::Surface& s, const nx::Rect& r, int type)
{
    // An empty rectangle leaves the surface untouched.
    if (r.isEmpty())
        return;
    // Bracketing the drawing with saveState and restoreState keeps the clip, pen and background
    // mode from reaching the caller's later drawing.
    s.saveState();
    s.setClipRect(r);
    s.fillRect(r, kDiagramBackground);
    s.setBkMode(nx::BkMode::Transparent);
    Canvas c(s, r);
    draw(c, type);
    s.restoreState();
}

} // namespace nx::dialogs::trigger
