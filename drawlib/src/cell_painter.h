#pragma once
// Draws the value cells of a bus row: outline with open or pointed ends and
// the value as text when it fits.
#include "draw_common.h"

namespace nx::draw {

enum class End { Open, Pointed };

class CellPainter {
public:
    CellPainter(Surface& s, const RECT& row, ColorRef color, uint32_t mask, uint16_t format);
    ~CellPainter();
    CellPainter(const CellPainter&) = delete;
    CellPainter& operator=(const CellPainter&) = delete;

    // `word` is any sample of the run; its bus value is taken with the mask.
    void draw(int xl, int xr, uint32_t word, End left, End right);

private:
    int formatValue(uint32_t value, char* out) const;

    Surface& s_;
    int top_, bottom_, mid_;
    uint32_t mask_;
    uint16_t format_;
    int members_;
    int avgWidth_;
    Pen oldPen_;
    Font oldFont_;
    ColorRef oldText_;
    BkMode oldMode_;
};

} // namespace nx::draw
