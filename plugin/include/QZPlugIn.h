/* Public interface of the decoder library QZPlugIn.
 *
 * Three drawing functions find I2C, UART and SPI frames in a capture and
 * draw them into a band of the view, inside the given rectangle only. The
 * device context is a drawing surface handle (nx::Surface::handle()); colours
 * are 0x00BBGGRR; list indexes are those of the decoder dialogs. Sample
 * `centre` is drawn at the band's centre x, the others `scale` pixels apart.
 *
 * Frames are found once per capture and settings: the library keeps the
 * frames of the last few (samples, count, settings) it decoded. A drawing
 * call for a capture of more than QZ_PLUGIN_INLINE_SAMPLES samples that was
 * not prepared draws nothing; the caller prepares such captures off the
 * user-interface thread with the QZPlugInPrepare* functions (same settings
 * arguments) and repaints. A caller that may hand over a new capture in an
 * array that held an earlier one calls QZPlugInForgetSamples() (or
 * QZPlugInForget()) for that array first. */
#ifndef QZPLUGIN_H
#define QZPLUGIN_H

#include <stdint.h>

#if defined(QZPLUGIN_BUILD)
#define QZPLUGIN_API __attribute__((visibility("default")))
#else
#define QZPLUGIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NxDC* HDC_NX;

#ifndef QZ_RECT_DEFINED
#define QZ_RECT_DEFINED
typedef struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT;
#endif

/* Captures up to this many samples are decoded inside a drawing call. */
#define QZ_PLUGIN_INLINE_SAMPLES 1048576u

/* dataFormat: 0 ASCII, 1 decimal, 2 hex. */
QZPLUGIN_API void QZDrawPlugInIIC(HDC_NX dc, const RECT* band, uint32_t dataColor,
                                  uint32_t startColor, uint32_t stopColor, uint32_t ackColor,
                                  uint32_t rwColor, const uint32_t* samples, uint32_t count,
                                  uint32_t centre, float scale, int32_t sclChannel,
                                  int32_t sdaChannel, int32_t dataFormat);

/* baudIndex into 300 ... 115200; dataLengthIndex k is k + 5 bits; parity
 * None, Odd, Even, Mark, Space; stopIndex k is k + 1 stop bits; bitOrder 0
 * LSB first, 1 MSB first; samplePeriod in seconds. */
QZPLUGIN_API void QZDrawPlugInUART(HDC_NX dc, const RECT* band, uint32_t dataColor,
                                   uint32_t startColor, uint32_t stopColor, uint32_t parityColor,
                                   const uint32_t* samples, uint32_t count, uint32_t centre,
                                   float scale, uint16_t reverse, uint16_t channel,
                                   int32_t dataFormat, double samplePeriod, uint16_t baudIndex,
                                   uint16_t dataLengthIndex, uint16_t parityIndex,
                                   uint16_t stopIndex, uint16_t bitOrder);

/* csPolarity 0: data valid while chip select is low; csChannel 32: none;
 * spiMode 0..3 = CPOL * 2 + CPHA; frameLengthIndex k is k + 4 bits. */
QZPLUGIN_API void QZDrawPlugInSPI(HDC_NX dc, const RECT* band, uint32_t dataColor,
                                  const uint32_t* samples, uint32_t count, uint32_t centre,
                                  float scale, uint16_t csPolarity, uint16_t csChannel,
                                  uint16_t clockChannel, uint16_t dataChannel, uint16_t spiMode,
                                  int32_t dataFormat, uint16_t frameLengthIndex, uint16_t bitOrder);

/* Decode ahead of drawing (any thread). Returns 1 when the frames are ready,
 * 0 when the settings cannot be decoded or *cancel became non-zero. With
 * *cancel already non-zero it only tells whether the frames are kept. */
QZPLUGIN_API int32_t QZPlugInPrepareIIC(const uint32_t* samples, uint32_t count,
                                        int32_t sclChannel, int32_t sdaChannel,
                                        const volatile int32_t* cancel);
QZPLUGIN_API int32_t QZPlugInPrepareUART(const uint32_t* samples, uint32_t count, uint16_t reverse,
                                         uint16_t channel, double samplePeriod, uint16_t baudIndex,
                                         uint16_t dataLengthIndex, uint16_t parityIndex,
                                         uint16_t stopIndex, uint16_t bitOrder,
                                         const volatile int32_t* cancel);
QZPLUGIN_API int32_t QZPlugInPrepareSPI(const uint32_t* samples, uint32_t count,
                                        uint16_t csPolarity, uint16_t csChannel,
                                        uint16_t clockChannel, uint16_t dataChannel,
                                        uint16_t spiMode, uint16_t frameLengthIndex,
                                        uint16_t bitOrder, const volatile int32_t* cancel);

/* Drops every frame kept, or those found in one sample array. */
QZPLUGIN_API void QZPlugInForget(void);
QZPLUGIN_API void QZPlugInForgetSamples(const uint32_t* samples);

#ifdef __cplusplus
}
#endif

#endif
