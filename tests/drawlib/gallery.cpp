// Renders every oscilloscope-style export of the drawing library onto one
// image: drawlib_gallery <output.png>.
#include "QZDisplayDll.h"

#include <nx/surface.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <numbers>
#include <vector>

using nx::rgb;

namespace {

// The image is tall enough for its last band: the second enlarged strip starts at y 865 and is 4 ×
// 24 = 96 rows high, so it ends at 961 of 985.
constexpr int kWidth = 1120, kHeight = 985;
// kPanel fills the whole image and also each knob's own surface, so the copied knobs blend in;
// kLabel is the colour of every caption.
const nx::ColorRef kPanel = rgb(48, 52, 58), kLabel = rgb(230, 230, 230);
const nx::ColorRef kYellow = rgb(255, 220, 0), kGreen = rgb(60, 230, 90), kMagenta = rgb(240, 80, 220);
const nx::ColorRef kCyan = rgb(0, 230, 255), kOrange = rgb(255, 150, 40);

// Captions go through the library's own text export, which draws in the surface's current text
// colour, so that colour is set first. Transparent mode keeps the panel behind the glyphs, and the
// length comes from strlen, so the text must be NUL-terminated.
void label(nx::Surface& s, int x, int y, const char* text)
{
    s.setTextColor(kLabel);
    QZDrawDefineText(s.handle(), 14, "Arial", QZ_TRANSPARENT, text, int(std::strlen(text)), x, y);
}

// Builds n samples of amplitude · sin(2π · periods · k / n + phase), each rounded to the nearest
// integer. For n = 400, periods = 3 and k = 100 the angle is 1.5π, so an amplitude of 90 gives
// −90. The amplitudes passed here stay well inside the int16_t range, even with noise added.
std::vector<int16_t> wave(int n, double periods, double amplitude, double phase = 0, bool noise = false)
{
    std::vector<int16_t> v(static_cast<std::size_t>(n));
    // The generator restarts from the same seed on every call, so each noisy wave, and with it the
    // saved image, is the same from run to run.
    unsigned seed = 12345;
    for (int k = 0; k < n; ++k) {
        double a = amplitude * std::sin(2 * std::numbers::pi * periods * k / n + phase);
        if (noise) {
            // A linear congruential step; the unsigned arithmetic wraps modulo 2^32.
            seed = seed * 1103515245u + 12345u;
            // (seed >> 16) % 13 lies in 0..12, so the noise added is an integer from −6 to +6.
            a += double((seed >> 16) % 13) - 6;
        }
        v[std::size_t(k)] = int16_t(std::lround(a));
    }
    return v;
}

// k / (period / 2) counts half periods: even counts give high and odd counts give low. With period
// 50, samples 0..24 are high and 25..49 are low. period must be at least 2, or the division is by
// zero.
std::vector<int16_t> square(int n, int period, int16_t high, int16_t low)
{
    std::vector<int16_t> v(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) v[std::size_t(k)] = (k / (period / 2)) % 2 ? low : high;
    return v;
}

// Top band: four panels 260 pixels wide at x 20, 300, 580 and 860, on rows 30..229, each with its
// caption 22 rows above.
void grids(nx::Surface& s)
{
    HDC_NX dc = s.handle();
    label(s, 20, 8, "QZDrawGrid (10 x 8, grey 140, dots)");
    QZDrawGrid(dc, 20, 30, 279, 229, 10, 8, 140, 1);
    label(s, 300, 8, "QZDrawGridNew (dots 50 %)");
    QZDrawGridNew(dc, 300, 30, 559, 229, 0, 0, 50, 1);
    label(s, 580, 8, "QZDrawGridARB (no fill)");
    // The ARB grid is drawn without fill here, so a dark blue area is painted first to make its
    // lines visible. fillRect's right and bottom are exclusive, hence 840 and 230 against the
    // grid's 839 and 229.
    s.fillRect({580, 30, 840, 230}, rgb(0, 0, 90));
    QZDrawGridARB(dc, 580, 30, 839, 229, 8, 6, 200, 0);
    label(s, 860, 8, "QZDrawPrintGrid");
    QZDrawPrintGrid(dc, 860, 30, 1099, 229, 8, 8, 120, 1);
}

void waves(nx::Surface& s)
{
    HDC_NX dc = s.handle();
    // Shared 400-sample signals for the second band, rows 270..469.
    const auto sine = wave(400, 3, 90);
    const auto cosine = wave(400, 3, 90, std::numbers::pi / 2);
    const auto noisy = wave(400, 2, 70, 0, true);
    // A period of 50 gives eight full ±80 periods across 400 samples.
    const auto sq = square(400, 50, 80, -80);

    label(s, 20, 248, "QZDrawWaveInYT: lines, dots (1), roll (2)");
    QZDrawGrid(dc, 20, 270, 279, 469, 10, 8, 140, 0);
    // Three traces share one grid; the next-to-last argument, 0, 1 and 2, selects the draw types
    // named in the caption.
    QZDrawWaveInYT(dc, 20, 270, 279, 469, kYellow, sine.data(), 400, 200, 0.65, 0, 1.0, 128, 0, 1);
    QZDrawWaveInYT(dc, 20, 270, 279, 469, kGreen, noisy.data(), 400, 200, 0.65, 0, 1.5, 160, 1, 1);
    // This variant takes the colour as separate red, green and blue values, here those of
    // kMagenta, and draws only the first 150 samples.
    QZDrawWaveInYTVB(dc, 20, 270, 279, 469, 240, 80, 220, cosine.data(), 150, 0, 1.0, 0, 2.0, 90, 2, 2);

    label(s, 300, 248, "QZDrawSquareWaveInYT; Backup roll");
    QZDrawGrid(dc, 300, 270, 559, 469, 10, 8, 140, 0);
    // The square wave is drawn both by the square-wave export and by the plain trace export on one
    // grid, so the two renderings can be compared.
    QZDrawSquareWaveInYT(dc, 300, 270, 559, 469, kCyan, sq.data(), 400, 200, 0.65, 0, 1.0, 180, 0, 1);
    QZDrawWaveInYT(dc, 300, 270, 559, 469, kOrange, sq.data(), 400, 200, 0.65, 0, 1.0, 70, 0, 1);
    Backup_QZDrawWaveInRoll(dc, 300, 270, 559, 469, kMagenta, sine.data(), 400, 0, 0, 2.0,
                            120);

    label(s, 580, 248, "YTNew, CursorLine, CursorTraceLine");
    QZDrawGridNew(dc, 580, 270, 839, 469, 0, 0, 60, 1);
    QZDrawWaveInYTNew(dc, 580, 270, 839, 469, kYellow, sine.data(), 400, 200, 0.7, 1.2, 0, 0, 128, 2);
    // Cursor type 1 draws both the vertical and the horizontal pair. All positions lie inside the
    // panel, since cursors outside the rectangle are not drawn.
    QZDrawCursorLine(dc, 580, 270, 839, 469, 1, 640, 760, 320, 420);
    QZDrawCursorTraceLine(dc, 580, 270, 839, 469, 700, 360);

    label(s, 860, 248, "QZDrawWaveInXY, XYNew");
    QZDrawGrid(dc, 860, 270, 1099, 469, 8, 8, 140, 0);
    // Two periods on x against three on y trace a Lissajous figure; both arrays hold the 400
    // samples the calls are given.
    const auto lx = wave(400, 2, 100), ly = wave(400, 3, 100, 0.3);
    QZDrawWaveInXYNew(dc, 860, 270, 1099, 469, kGreen, lx.data(), ly.data(), 400, 128, 128);
    QZDrawWaveInXY(dc, 860, 270, 1099, 469, kYellow, lx.data(), ly.data(), 400, 128, 128);
}

void frames(nx::Surface& s)
{
    HDC_NX dc = s.handle();
    label(s, 20, 488, "QZDrawMeasLine (white, red)");
    QZDrawGeneratorRect(dc, 20, 510, 279, 629);
    const RECT r{20, 510, 279, 629};
    QZDrawMeasLine(dc, &r, 100, 530, 610, 9, 6, 1);
    // This line asks for y up to 700, below the frame's bottom of 629; the library moves that end
    // onto the edge.
    QZDrawMeasLine(dc, &r, 180, 560, 700, 9, 6, 0);
    label(s, 300, 488, "GeneratorRect, GridBorder");
    QZDrawGeneratorRect(dc, 300, 510, 420, 629);
    s.fillRect({440, 510, 560, 630}, rgb(20, 60, 20));
    QZDrawGridBorder(dc, 440, 510, 559, 629);
    label(s, 580, 488, "PrintGridBorder");
    // White paper behind the print border, which is inset 5 pixels from the paper.
    s.fillRect({580, 510, 700, 630}, rgb(255, 255, 255));
    QZDrawPrintGridBorder(dc, 585, 515, 694, 624, 90);

    // The knob draws at the origin: draw it on its own surface and copy it.
    label(s, 720, 488, "QZDrawKnob, 12 steps: 0, 2, 7");
    const struct {
        uint16_t position;
        nx::ColorRef face;
    } knobs[] = {{0, rgb(70, 90, 140)}, {2, rgb(200, 60, 60)}, {7, rgb(230, 230, 120)}};
    int x = 720;
    for (const auto& k : knobs) {
        // Each knob gets a fresh 88 × 86 surface, exactly the area the knob inks, prefilled with
        // the panel colour. It is then copied to x 720, 816 and 912 on row 520.
        nx::Surface knob(88, 86);
        knob.fillRect({0, 0, 88, 86}, kPanel);
        QZDrawKnob(knob.handle(), 12, k.face, k.position);
        s.bitBlt(x, 520, 88, 86, knob, 0, 0);
        x += 96;
    }
}

void glyphs(nx::Surface& s)
{
    HDC_NX dc = s.handle();
    label(s, 20, 656, "Pentagons: right, left, top, bottom; CouplingImage 0, 1, 2; EdgeSlope 0, 1; "
                      "PulseWidth 0, 1; AcquireMode 0, 1, 3; Level 0, 1");
    // The 17 × 11 horizontal pentagons start at y 690 and the 11 × 17 vertical ones at 684, so all
    // four end on row 700.
    QZDrawRightPentagon(dc, 20, 690, kYellow);
    QZDrawLeftPentagon(dc, 44, 690, kGreen);
    QZDrawTopPentagon(dc, 68, 684, kCyan);
    QZDrawBottomPentagon(dc, 86, 684, kMagenta);
    for (int t = 0; t < 3; ++t) QZDrawCouplingImage(dc, 120 + 24 * t, 690, t, kLabel);
    QZDrawEdgeSlope(dc, 200, 688, 0, kYellow);
    QZDrawEdgeSlope(dc, 224, 688, 1, kYellow);
    QZDrawPulseWidth(dc, 252, 688, 0, kGreen);
    QZDrawPulseWidth(dc, 276, 688, 1, kGreen);
    // Mode 2 is left out: the library returns 0 and draws nothing for it.
    QZDrawAcquireMode(dc, 304, 688, 0, kCyan);
    QZDrawAcquireMode(dc, 340, 688, 1, kCyan);
    QZDrawAcquireMode(dc, 376, 688, 3, kCyan);
    QZDrawLevel(dc, 416, 690, 0, kOrange);
    QZDrawLevel(dc, 436, 690, 1, kOrange);
    label(s, 600, 680, "QZDrawDefineText:");
    // The text export draws in the surface's text colour, so yellow is selected first; 9 is the
    // length of the string.
    s.setTextColor(kYellow);
    QZDrawDefineText(dc, 20, "Arial", QZ_TRANSPARENT, "CH1 500mV", 9, 740, 677);
}

} // namespace

int main(int argc, char** argv)
{
    // The program takes exactly one argument, the output path. It exits with 2 for bad usage and 1
    // when the image cannot be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawlib_gallery <output.png>\n");
        return 2;
    }
    // The application object is created before any surface, since rendering text with Qt fonts
    // needs a QGuiApplication.
    QGuiApplication app(argc, argv);
    nx::Surface s(kWidth, kHeight);
    s.fillRect({0, 0, kWidth, kHeight}, kPanel);
    grids(s);
    waves(s);
    frames(s);
    glyphs(s);
    // The glyphs enlarged, so that their pixels can be seen.
    label(s, 20, 720, "The same glyphs, enlarged");
    nx::Surface copy(kWidth, kHeight);
    // The stretches read from this snapshot rather than from the surface they write into.
    copy.bitBlt(0, 0, kWidth, kHeight, s, 0, 0);
    // Source x 16..250, rows 682..706, holds the pentagons, coupling symbols and edge slopes; it
    // is scaled four times to 936 × 96 at (20, 745).
    s.stretchBlt({20, 745, 20 + 4 * 234, 745 + 4 * 24}, copy, {16, 682, 16 + 234, 682 + 24});
    // Source x 250..456 holds the pulse, acquire-mode and level glyphs; it becomes 824 × 96 at
    // (20, 865).
    s.stretchBlt({20, 865, 20 + 4 * 206, 865 + 4 * 24}, copy, {250, 682, 250 + 206, 682 + 24});
    // QImage::save picks the file format from the file's extension.
    if (!s.image()->save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "drawlib_gallery: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
