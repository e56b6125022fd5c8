/* Public interface of the drawing library QZDisplayDll.
 *
 * Stateless drawing functions. Each call creates the pens and fonts it
 * needs, draws into the given device context and restores what it selected.
 * The device context is a drawing surface handle (nx::Surface::handle()).
 * Colours are 0x00BBGGRR; rectangles follow GDI: a line drawn to a point
 * stops just before it. Pixel positions computed from doubles are truncated
 * toward zero. */
#ifndef QZDISPLAYDLL_H
#define QZDISPLAYDLL_H

#include <stdint.h>

#if defined(QZDISPLAYDLL_BUILD)
#define QZDISPLAY_API __attribute__((visibility("default")))
#else
#define QZDISPLAY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NxDC* HDC_NX;
typedef uint32_t COLORREF_NX;

#ifndef QZ_RECT_DEFINED
#define QZ_RECT_DEFINED
typedef struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT;
#endif

/* Background modes of QZDrawDefineText. */
#define QZ_TRANSPARENT 1
#define QZ_OPAQUE 2

/* Square waveform of channel `bit` (taken modulo 32): high at top + 1, low at
 * bottom - 2. Sample `centre` is drawn at the rectangle's centre x, the
 * others `step` pixels apart. 0 without drawing when samples is null. */
QZDISPLAY_API int32_t QZDrawNXSquareSignal(HDC_NX dc, const RECT* rect, COLORREF_NX color,
                                           const uint32_t* samples, uint32_t count, uint32_t centre,
                                           double step, uint32_t bit);

/* Bus of the channels in `mask`: style 0 a line graph, any other value cells
 * with the value as text (format 0 binary, 1 decimal, other hexadecimal).
 * 0 without drawing when samples is null. */
QZDISPLAY_API int32_t QZDrawNXBusSignal(HDC_NX dc, const RECT* rect, COLORREF_NX color,
                                        const uint32_t* samples, uint32_t count, uint32_t centre,
                                        double step, uint32_t mask, uint16_t style, uint16_t format);

/* The bits of `word` selected by `mask` packed into a value: even positions
 * 0, 2, ... 30 first, then odd positions 1, 3, ... 31. */
QZDISPLAY_API uint32_t QZGetBusData(uint32_t word, uint32_t mask);

/* Vertical dotted grid every 100 pixels from the centre x. */
QZDISPLAY_API void QZDrawGridNX(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                uint16_t grey, uint16_t show);

/* Tick strip along the bottom 8 pixels: a tick every 20 pixels from the
 * centre, every fifth one long. */
QZDISPLAY_API int32_t QZDrawAxisNX(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom);

/* Horizontal grey lines every 20 pixels from the top. */
QZDISPLAY_API int32_t QZDrawGroupGridNX(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                        int32_t bottom, int32_t unused1, int32_t unused2, uint16_t grey,
                                        int32_t unused3);

/* Trigger line with the label "T". */
QZDISPLAY_API void QZDrawNXTrigLine(HDC_NX dc, const RECT* rect, uint32_t total, int32_t position,
                                    uint16_t percent, COLORREF_NX color);

/* The two functions above with the rectangle and colour given piecewise;
 * maskHalves points to {low 16 bits, high 16 bits} of the channel mask. */
QZDISPLAY_API uint16_t QZDrawNXSquareSignalVB(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, int32_t red, int32_t green, int32_t blue,
                                              const uint32_t* samples, uint32_t count, uint32_t centre,
                                              double step, uint32_t bit);
QZDISPLAY_API uint16_t QZDrawNXBusSignalVB(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                           int32_t bottom, int32_t red, int32_t green, int32_t blue,
                                           const uint32_t* samples, uint32_t count, uint32_t centre,
                                           double step, const uint32_t* maskHalves, uint16_t style,
                                           uint16_t format);

/* Rounds half away from zero. */
QZDISPLAY_API int64_t UserRound(double value);

/* Text at (x, y) (top left) in a font of the given cell height and face
 * (UTF-8), with the given background mode; `length` bytes of `text`. */
QZDISPLAY_API void QZDrawDefineText(HDC_NX dc, uint16_t height, const char* face, int32_t bkMode,
                                    const char* text, int32_t length, int32_t x, int32_t y);

/* ---------------------------------------------------------------------------
 * Oscilloscope-style functions.
 *
 * Their rectangles are four values left, top, right, bottom that include the
 * right column and the bottom row. They return 1 when done and 0, without
 * drawing, for a null device context or pointer or an argument outside what
 * the function accepts. Glyphs are placed with the top left of their
 * bounding box at (x, y). Grey levels above 255 are taken as 255.
 *
 * 256-level scale: a sample v is placed at level
 *     trunc(v / scale) + (255 - level), limited to 0 ... 255,
 * and drawn at y = top + trunc((bottom - top) / 255.0 * (255 - level)), so
 * level 255 lies on the top row and level 0 on the bottom row. Waveforms are
 * limited to their rectangle.
 * ------------------------------------------------------------------------- */

/* Fills the rectangle black and draws a division grid in the grey: a centre
 * cross and ticks along the four edges and the centre lines, one tick per
 * fifth of a division (1 ... 1000 divisions each way), every fifth tick long.
 * dots = 1 adds dotted lines at the divisions. Then the etched two-part frame
 * in the two pixels around the rectangle. */
QZDISPLAY_API int32_t QZDrawGrid(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t hDivisions, int32_t vDivisions, uint16_t grey, int32_t dots);
/* QZDrawGrid with 10 x 10 divisions: cross and ticks in RGB(200, 200, 200),
 * dots in a grey given as a percentage (above 100 taken as 100). The two
 * division arguments are ignored. */
QZDISPLAY_API int32_t QZDrawGridNew(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                    int32_t unused1, int32_t unused2, uint16_t percent, int32_t dots);
/* QZDrawGrid without filling the rectangle. */
QZDISPLAY_API int32_t QZDrawGridARB(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                    int32_t hDivisions, int32_t vDivisions, uint16_t grey, int32_t dots);
/* Only the frame of QZDrawGrid. */
QZDISPLAY_API int32_t QZDrawGridBorder(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
/* For printing: fills the rectangle white, draws the grid without dots and a
 * 1-pixel rectangle in the grey around it. `unused` is ignored. */
QZDISPLAY_API int32_t QZDrawPrintGrid(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      int32_t hDivisions, int32_t vDivisions, uint16_t grey, int32_t unused);
/* The 1-pixel grey rectangle from (x - 1, y - 1) to (right + 1, bottom + 1). */
QZDISPLAY_API int32_t QZDrawPrintGridBorder(HDC_NX dc, int32_t x, int32_t y, int32_t right, int32_t bottom,
                                            uint16_t grey);
/* A knob 88 x 86 pixels at the origin: grey rim, face in the colour and a
 * 2-pixel pointer turned clockwise from the top by position / steps of a full
 * turn (steps 1 ... 65535). */
QZDISPLAY_API int32_t QZDrawKnob(HDC_NX dc, uint16_t steps, COLORREF_NX color, uint16_t position);

/* Filled pentagon markers, 17 x 11 pixels (11 x 17 for up and down). */
QZDISPLAY_API int32_t QZDrawRightPentagon(HDC_NX dc, int32_t x, int32_t y, COLORREF_NX color);
QZDISPLAY_API int32_t QZDrawLeftPentagon(HDC_NX dc, int32_t x, int32_t y, COLORREF_NX color);
QZDISPLAY_API int32_t QZDrawTopPentagon(HDC_NX dc, int32_t x, int32_t y, COLORREF_NX color);
QZDISPLAY_API int32_t QZDrawBottomPentagon(HDC_NX dc, int32_t x, int32_t y, COLORREF_NX color);
/* Coupling symbols, 16 x 10: type 0 a dotted line over a bar, type 1 a
 * zig-zag, any other type a cross-bar (ground) symbol. */
QZDISPLAY_API int32_t QZDrawCouplingImage(HDC_NX dc, int32_t x, int32_t y, int32_t type, COLORREF_NX color);
/* Trigger edge, 17 x 12: a rising step with an arrow head; flag 1 falling. */
QZDISPLAY_API int32_t QZDrawEdgeSlope(HDC_NX dc, int32_t x, int32_t y, uint16_t flag, COLORREF_NX color);
/* Pulse, 17 x 12: a positive pulse; flag 1 the inverted pulse. */
QZDISPLAY_API int32_t QZDrawPulseWidth(HDC_NX dc, int32_t x, int32_t y, uint16_t flag, COLORREF_NX color);
/* Acquisition mode, 30 x 12: type 0 a noisy pulse, 1 the same with a marker
 * line, 3 a clean pulse; other types draw nothing and give 0. */
QZDISPLAY_API int32_t QZDrawAcquireMode(HDC_NX dc, int32_t x, int32_t y, int32_t type, COLORREF_NX color);
/* Level marker, 13 x 7: a raised step; flag 1 a lowered one. */
QZDISPLAY_API int32_t QZDrawLevel(HDC_NX dc, int32_t x, int32_t y, uint16_t flag, COLORREF_NX color);
/* Fills the rectangle black and draws the frame of QZDrawGrid around it. */
QZDISPLAY_API int32_t QZDrawGeneratorRect(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                          int32_t bottom);

/* Waveform over time on the 256-level scale. Sample `centre` (< count) is
 * drawn at x = left + (right - left) / 2 + xOffset, the others `step` (> 0)
 * pixels apart, positions accumulated outward from it and truncated. Type 1
 * draws a dot per sample, type 2 a roll display (the last sample at the right
 * edge, earlier ones leftward; centre and xOffset ignored), any other type
 * joins the samples with lines. penWidth is limited to 1 ... 8. */
QZDISPLAY_API int32_t QZDrawWaveInYT(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     COLORREF_NX color, const int16_t* samples, uint32_t count,
                                     uint32_t centre, double step, double xOffset, double scale,
                                     int32_t level, int32_t type, int32_t penWidth);
/* QZDrawWaveInYT with the colour as red, green and blue (low 8 bits each). */
QZDISPLAY_API int32_t QZDrawWaveInYTVB(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       int32_t red, int32_t green, int32_t blue, const int16_t* samples,
                                       uint32_t count, uint32_t centre, double step, double xOffset,
                                       double scale, int32_t level, int32_t type, int32_t penWidth);
/* QZDrawWaveInYT drawn as steps: each sample level runs to the next sample's
 * x. Type 2 rolls as above; other types draw the steps. */
QZDISPLAY_API int32_t QZDrawSquareWaveInYT(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                           int32_t bottom, COLORREF_NX color, const int16_t* samples,
                                           uint32_t count, uint32_t centre, double step, double xOffset,
                                           double scale, int32_t level, int32_t type, int32_t penWidth);
/* Connected points with scale factors: sample k at
 * x = trunc(left + (right - left) / 2 + xOffset + (k - centre) * xScale)
 * (xScale > 0) and level trunc(v * yScale + yOffset) + (255 - level). */
QZDISPLAY_API int32_t QZDrawWaveInYTNew(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        COLORREF_NX color, const int16_t* samples, uint32_t count,
                                        uint32_t centre, double xScale, double yScale, double xOffset,
                                        double yOffset, int32_t level, int32_t penWidth);
/* Checks its arguments as QZDrawWaveInYT does and scales the samples into a
 * buffer of its own; draws nothing. */
QZDISPLAY_API int32_t Backup1_QZDrawWaveInYT(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                             int32_t bottom, COLORREF_NX color, const int16_t* samples,
                                             uint32_t count, uint32_t centre, double step, double scale,
                                             int32_t level);
/* Roll display: the last sample at the right edge, the samples
 * (right - left) * 0.0001 pixels apart, joined by lines; centre and step are
 * ignored. */
QZDISPLAY_API int32_t Backup_QZDrawWaveInRoll(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, COLORREF_NX color, const int16_t* samples,
                                              uint32_t count, uint32_t centre, double step, double scale,
                                              int32_t level);
/* X-Y plots, one pixel per point: levels v + (255 - level) of xs across and
 * of ys up. QZDrawWaveInXY keeps a margin of (right - left) / 10 on each
 * side; QZDrawWaveInXYNew uses the full width. */
QZDISPLAY_API int32_t QZDrawWaveInXY(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     COLORREF_NX color, const int16_t* xs, const int16_t* ys, uint32_t count,
                                     int32_t levelX, int32_t levelY);
QZDISPLAY_API int32_t QZDrawWaveInXYNew(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        COLORREF_NX color, const int16_t* xs, const int16_t* ys,
                                        uint32_t count, int32_t levelX, int32_t levelY);

/* Cursor lines across the rectangle in light blue, RGB(0, 200, 255): type 1
 * the vertical cursors x1, x2 and horizontal cursors y1, y2, type 3 the
 * vertical pair, type 4 the horizontal pair; the second of each pair dotted.
 * Types 0 and 2 draw nothing (1); other types give 0. A cursor outside the
 * rectangle is not drawn. */
QZDISPLAY_API int32_t QZDrawCursorLine(HDC_NX dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       int32_t type, int32_t x1, int32_t x2, int32_t y1, int32_t y2);
/* A light-blue cross-hair box centred on (x, y) moved into the rectangle. */
QZDISPLAY_API int32_t QZDrawCursorTraceLine(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                            int32_t bottom, int32_t x, int32_t y);
/* A vertical dash-dot-dot line at x from y1 to y2 (each moved into the
 * rectangle), with filled triangles arrowWidth wide and arrowHeight high
 * (0 ... 64) pointing at both ends; white when `white` is 1, red otherwise.
 * Nothing is drawn when x lies outside the rectangle. */
QZDISPLAY_API int32_t QZDrawMeasLine(HDC_NX dc, const RECT* rect, int32_t x, int32_t y1, int32_t y2,
                                     int32_t arrowWidth, int32_t arrowHeight, int32_t white);

#ifdef __cplusplus
}
#endif

#endif
