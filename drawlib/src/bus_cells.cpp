// A bus drawn as value cells: one cell per run of equal values.
#include "cell_painter.h"

namespace nx::draw {

namespace {

// Walks right from sample `start`, whose run begins at x = startX with the
// given left end; acc is the position of sample `start`.
void walkRight(CellPainter& cells, const RECT& r, const uint32_t* samples, uint32_t count,
               uint32_t mask, uint32_t start, int startX, End startEnd, double acc, double step)
{
    if (count < 2) return;
    int runX = startX;
    uint32_t runWord = samples[start];
    End runEnd = startEnd;
    for (uint32_t k = start + 1; k < count; ++k) {
        acc += step;
        const int x = truncToInt(acc);
        if (x > r.right) {
            cells.draw(runX, r.right, runWord, runEnd, End::Open);
            return;
        }
        if ((samples[k] ^ runWord) & mask) {
            cells.draw(runX, x, runWord, runEnd, End::Pointed);
            runX = x;
            runWord = samples[k];
            runEnd = End::Pointed;
        }
        if (k == count - 1) cells.draw(runX, x, runWord, runEnd, End::Open);
    }
}

// Walks left from the last sample, drawn at centre x.
void walkLeft(CellPainter& cells, const RECT& r, const uint32_t* samples, uint32_t centre,
              uint32_t mask, int cx, double step)
{
    uint32_t runWord = samples[centre];
    int runX = cx; // right x of the run
    End runEnd = End::Open;
    double acc = cx;
    for (uint32_t i = centre; i-- > 0;) {
        const int b = truncToInt(acc); // boundary between samples i and i + 1
        if (b < r.left) {
            cells.draw(r.left, runX, runWord, End::Open, runEnd);
            return;
        }
        if ((samples[i] ^ runWord) & mask) {
            cells.draw(b, runX, runWord, End::Pointed, runEnd);
            runWord = samples[i];
            runX = b;
            runEnd = End::Pointed;
        }
        if (i == 0) cells.draw(b, runX, runWord, End::Open, runEnd);
        acc -= step;
    }
}

} // namespace

void drawBusCells(Surface& s, const RECT& r, ColorRef color, const uint32_t* samples, uint32_t count,
                  uint32_t centre, double step, uint32_t mask, uint16_t format)
{
    CellPainter cells(s, r, color, mask, format);
    const int cx = centreX(r.left, r.right);
    if (centre == 0) {
        walkRight(cells, r, samples, count, mask, 0, cx, End::Open, cx, step);
        return;
    }
    if (centre == count - 1) {
        walkLeft(cells, r, samples, centre, mask, cx, step);
        return;
    }
    const int x0 = truncToInt(cx - centre * step);
    if (x0 >= r.left) {
        walkRight(cells, r, samples, count, mask, 0, x0, End::Open, x0, step);
        return;
    }
    // Step back to the sample whose span holds the left edge.
    double acc = cx;
    for (uint32_t i = centre; i-- > 0;) {
        acc -= step;
        if (truncToInt(acc) < r.left) {
            walkRight(cells, r, samples, count, mask, i, r.left, End::Open, acc, step);
            return;
        }
    }
}

} // namespace nx::draw
