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

#ifdef __cplusplus
}
#endif

#endif
