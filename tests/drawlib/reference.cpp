/*
 * Straightforward drawing routines for a single bit line and for bus cells, drawn through the same
 * nx surface as the library so their output can be compared with it. busData packs the masked bits
 * of a sample, cellText formats a packed value, and busCells uses both for its cell labels;
 * squareSignal draws one bit on its own. Both drawers put the sample numbered centre at the
 * horizontal middle of r and place each further sample step pixels on. They convert the running
 * double position to int at each sample and stop at the rectangle's edges.
 */
#include "reference.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace nx;

namespace ref {

// Packs the bits selected by mask into consecutive low bits: first the even positions in rising
// order, then the odd ones. For word 0b1010 and mask 0b1111, bits 0 and 2 are clear and become
// result bits 0 and 1; bits 1 and 3 are set and become bits 2 and 3, giving 12.
std::uint32_t busData(std::uint32_t word, std::uint32_t mask)
{
    std::uint32_t result = 0;
    int k = 0;
    for (int start : {0, 1}) {
        for (int p = start; p < 32; p += 2) {
            if (!(mask >> p & 1u)) continue;
            if (word >> p & 1u) result |= 1u << k;
            ++k;
        }
    }
    return result;
}

// Format 0 gives n binary digits, most significant first; format 1 gives decimal. Any other format
// gives hexadecimal with an h suffix, zero-padded to one digit per four members, so n = 10 and
// value 42 give 02Ah. For n up to 4 the hex is not padded.
std::string cellText(std::uint32_t value, int n, int format)
{
    char buf[64];
    if (format == 0) {
        std::string s;
        for (int i = n - 1; i >= 0; --i) s += (value >> i & 1u) ? '1' : '0';
        return s;
    }
    if (format == 1) {
        std::snprintf(buf, sizeof buf, "%lu", (unsigned long)value);
        return buf;
    }
    const char* f = n <= 4 ? "%Xh" : n <= 8 ? "%.2Xh" : n <= 12 ? "%.3Xh" : n <= 16 ? "%.4Xh"
                  : n <= 20 ? "%.5Xh" : n <= 24 ? "%.6Xh" : n <= 28 ? "%.7Xh" : "%.8Xh";
    std::snprintf(buf, sizeof buf, f, value);
    return buf;
}

void squareSignal(Surface& s, const RECT& r, ColorRef color, const std::uint32_t* samples,
                  std::uint32_t count, std::uint32_t centre, double step, std::uint32_t bit)
{
    const Pen old = s.selectPen({PenStyle::Solid, 1, color});
    // Set samples sit one row below r.top and clear ones two rows above r.bottom; bit % 32 keeps
    // the shift in range.
    auto level = [&](std::uint32_t k) { return (samples[k] >> (bit % 32) & 1u) ? r.top + 1 : r.bottom - 2; };
    const int cx = r.left + (r.right - r.left) / 2;
    // Going right, each new x gets a horizontal segment at the previous sample's level, then a
    // vertical step to the new level. Once x passes r.right, the previous level is carried to the
    // edge and the walk ends.
    if (centre < count - 1) {
        s.moveTo(cx, level(centre));
        double acc = cx;
        for (std::uint32_t k = centre + 1; k <= count - 1; ++k) {
            acc += step;
            const int x = int(acc);
            if (x > r.right) {
                s.lineTo(r.right, level(k - 1));
                break;
            }
            s.lineTo(x, level(k - 1));
            s.lineTo(x, level(k));
        }
    }
    // Going left, the step between samples k + 1 and k stands at prevX, then sample k's level runs
    // on to x. The last partial sample is drawn up to r.left. The signed 64-bit index lets k reach
    // −1 and end the loop.
    if (centre > 0) {
        s.moveTo(cx, level(centre));
        double acc = cx;
        int prevX = cx;
        for (std::int64_t k = std::int64_t(centre) - 1; k >= 0; --k) {
            acc -= step;
            const int x = int(acc);
            if (x < r.left) {
                s.lineTo(prevX, level(std::uint32_t(k)));
                s.lineTo(r.left, level(std::uint32_t(k)));
                break;
            }
            s.lineTo(prevX, level(std::uint32_t(k)));
            s.lineTo(x, level(std::uint32_t(k)));
            prevX = x;
        }
    }
    s.selectPen(old);
}

namespace {

// Open cell ends stay flat; Pointed ends slant into the cell's middle row and form the crossing
// between two values.
enum End { Open, Pointed };

struct Cells {
    Surface& s;
    RECT r;
    std::uint32_t mask;
    int format;

    // Each end shape is drawn twice, once for the top row ct and once for the bottom row cb. The
    // slant is 2 pixels for cells at least 3 wide, 1 for width 2, and the whole width below that.
    void draw(int xl, int xr, std::uint32_t v, End le, End re)
    {
        const int ct = r.top + 2, cb = r.bottom - 3, mid = ct + (cb - ct) / 2;
        const int w = xr - xl;
        const int sl = w >= 3 ? 2 : w == 2 ? 1 : w;
        for (int y : {ct, cb}) {
            if (le == Open && re == Open) {
                s.moveTo(xl, y);
                s.lineTo(xr, y);
            } else if (le == Open) {
                s.moveTo(xl, y);
                if (xr - sl > xl) s.lineTo(xr - sl, y);
                s.lineTo(xr, mid);
            } else if (re == Open) {
                s.moveTo(xl, mid);
                if (xl + sl < xr) s.lineTo(xl + sl, y);
                s.lineTo(xr, y);
            } else {
                s.moveTo(xl, mid);
                s.lineTo(std::min(xl + sl, xr), y);
                s.lineTo(std::max(xr - sl, xl), y);
                s.lineTo(xr, mid);
            }
        }
        const std::string t = cellText(v, __builtin_popcount(mask), format);
        // The label appears only when its characters plus four spare character widths fit inside
        // the cell. A 4-member hex value such as Ah needs 6 average widths.
        if ((int(t.size()) + 4) * s.averageCharWidth() < w)
            s.drawText(QString::fromStdString(t), {xl, ct, xr, cb},
                       text::Center | text::VCenter | text::SingleLine);
    }
};

} // namespace

// State is saved and restored around the whole drawing, so the pen, font, text colour and mode
// changes don't reach the caller. Packed values are computed once per sample, then one of three
// walks is chosen by where centre lies.
void busCells(Surface& s, const RECT& r, ColorRef color, const std::uint32_t* samples, std::uint32_t count,
              std::uint32_t centre, double step, std::uint32_t mask, int format)
{
    s.saveState();
    s.selectPen({PenStyle::Solid, 1, color});
    s.selectFont({QStringLiteral("Arial"), 15, 400, false});
    s.setTextColor(rgb(0, 255, 255));
    s.setBkMode(BkMode::Transparent);
    Cells cells{s, r, mask, format};
    std::vector<std::uint32_t> v(count);
    for (std::uint32_t k = 0; k < count; ++k) v[k] = busData(samples[k], mask);
    const int cx = r.left + (r.right - r.left) / 2;

    // A run extends while the packed value stays equal. A change closes the run with a pointed
    // right end and opens the next with a pointed left end. Passing r.right closes the run open at
    // the edge, and the last sample closes it open at its own x. With fewer than two samples
    // nothing is drawn.
    auto walkRight = [&](std::uint32_t start, int x0, double acc) {
        if (count < 2) return;
        int runX = x0;
        std::uint32_t runV = v[start];
        End le = Open;
        for (std::uint32_t k = start + 1; k <= count - 1; ++k) {
            acc += step;
            const int x = int(acc);
            if (x > r.right) {
                cells.draw(runX, r.right, runV, le, Open);
                return;
            }
            if (v[k] != runV) {
                cells.draw(runX, x, runV, le, Pointed);
                runX = x;
                runV = v[k];
                le = Pointed;
            }
            if (k == count - 1) cells.draw(runX, x, runV, le, Open);
        }
    };

    if (centre == 0) {
        walkRight(0, cx, cx);
    } else if (centre == count - 1) {
        std::uint32_t runV = v[centre];
        int rightX = cx;
        End re = Open;
        double acc = cx;
        for (std::int64_t i = std::int64_t(centre) - 1; i >= 0; --i) {
            const int b = int(acc);
            if (b < r.left) {
                cells.draw(r.left, rightX, runV, Open, re);
                break;
            }
            if (v[i] != runV) {
                cells.draw(b, rightX, runV, Pointed, re);
                runV = v[i];
                rightX = b;
                re = Pointed;
            }
            if (i == 0) cells.draw(b, rightX, runV, Open, re);
            acc -= step;
        }
    } else {
        // Otherwise x0 is where sample 0 would lie. If that is left of r.left, the first sample
        // whose position falls outside is found, and the walk starts there at the edge. For
        // example, cx 100, centre 30, step 5 and r.left 0 give i = 9 at acc −5, so sample 10 lands
        // on x 0.
        const int x0 = int(cx - centre * step);
        if (x0 >= r.left) {
            walkRight(0, x0, x0);
        } else {
            double acc = cx;
            for (std::int64_t i = std::int64_t(centre) - 1; i >= 0; --i) {
                acc -= step;
                if (int(acc) < r.left) {
                    // Run of sample i from the left edge, then on from i + 1.
                    std::uint32_t start = std::uint32_t(i);
                    walkRight(start, r.left, acc);
                    break;
                }
            }
        }
    }
    s.restoreState();
}

} // namespace ref
