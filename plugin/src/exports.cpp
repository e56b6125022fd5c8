// The C functions of QZPlugIn: settings from the list indexes, frames from
// the cache (decoded once per capture and settings), drawn into the band.
#include "QZPlugIn.h"

#include "band_painter.h"
#include "frame_cache.h"

#include <nx/decode/decoders.h>
#include <nx/decode/list_settings.h>

#include <cstring>

namespace {

using namespace nx::plugin;
using nx::decode::DecodeControl;
using nx::decode::i2cSettings;
using nx::decode::spiSettings;
using nx::decode::uartSettings;
using nx::decode::Frames;

// Returns the frames kept for the key, and decodes them first only when mayDecode is set. With it
// clear this is a lookup alone, so a draw of a capture above QZ_PLUGIN_INLINE_SAMPLES shows
// nothing until a Prepare call for the same key has filled the cache.
template <typename Settings, typename Decode>
SharedFrames framesFor(const CacheKey& key, const std::uint32_t* samples, std::uint32_t count,
                       const Settings& settings, Decode decode, bool mayDecode,
                       const volatile std::int32_t* cancel)
{
    FrameCache& cache = frameCache();
    if (!mayDecode) {
        return cache.find(key);
    }
    // The lambda runs only on a miss and outside the cache's lock. A null from it is not kept, so
    // a cancelled decode leaves no partial frames behind and a later call decodes again.
    return cache.obtain(key, [&]() -> SharedFrames {
        Frames frames = decode(nx::decode::Samples(samples, count), settings, DecodeControl{cancel});
        // The flag is read after decode returns, so the frames of a run cut short by the cancel
        // are thrown away even when some were produced.
        if (cancel != nullptr && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0) {
            return nullptr;
        }
        return std::make_shared<const Frames>(std::move(frames));
    });
}

// Rejects null pointers, an empty capture, and a band of zero or negative width or height, e.g.
// left 10 and right 10.
bool drawable(HDC_NX dc, const RECT* band, const std::uint32_t* samples, std::uint32_t count)
{
    return dc != nullptr && band != nullptr && samples != nullptr && count > 0 &&
           band->right > band->left && band->bottom > band->top;
}

nx::Rect rectOf(const RECT* r) { return {r->left, r->top, r->right, r->bottom}; }

// Keys match on the sample pointer and count, not on the sample contents. A buffer rewritten in
// place at the same address and length still finds the old frames until QZPlugInForgetSamples or
// QZPlugInForget drops them. I2C fills two of the eight settings slots and the rest stay zero.
CacheKey iicKey(const std::uint32_t* samples, std::uint32_t count, std::int32_t scl, std::int32_t sda)
{
    return {0, samples, count, {scl, sda}};
}

CacheKey uartKey(const std::uint32_t* samples, std::uint32_t count, const nx::decode::UartSettings& u)
{
    // The double's bit pattern is stored in an int64 slot, so keys compare samples-per-bit
    // exactly; a value differing only in its last bit makes another key.
    std::int64_t period = 0;
    static_assert(sizeof(double) == sizeof(std::int64_t));
    std::memcpy(&period, &u.samplesPerBit, sizeof period);
    return {1, samples, count, {u.channel, period, u.dataBits, static_cast<int>(u.parity), u.stopBits, u.msbFirst, u.inverted}};
}

CacheKey spiKey(const std::uint32_t* samples, std::uint32_t count, const nx::decode::SpiSettings& s)
{
    return {2, samples, count, {s.clock, s.data, s.chipSelect, s.mode, s.frameBits, s.msbFirst, s.csActiveHigh}};
}

// Captures up to this many samples are decoded during painting. Larger ones must be prepared
// first, because framesFor then only looks them up.
bool inline_(std::uint32_t count) { return count <= QZ_PLUGIN_INLINE_SAMPLES; }

} // namespace

extern "C" {

QZPLUGIN_API void QZDrawPlugInIIC(HDC_NX dc, const RECT* band, uint32_t dataColor, uint32_t startColor,
                                  uint32_t stopColor, uint32_t ackColor, uint32_t rwColor,
                                  const uint32_t* samples, uint32_t count, uint32_t centre, float scale,
                                  int32_t sclChannel, int32_t sdaChannel, int32_t dataFormat)
{
    if (!drawable(dc, band, samples, count)) {
        return;
    }
    // Channel numbers become decoder settings, and settings the decoder cannot use draw nothing.
    const auto settings = i2cSettings(sclChannel, sdaChannel);
    if (!nx::decode::usable(settings)) {
        return;
    }
    const SharedFrames frames = framesFor(iicKey(samples, count, sclChannel, sdaChannel), samples, count,
                                          settings, nx::decode::decodeI2c, inline_(count), nullptr);
    // Null here means a large capture that has not been prepared for these settings, or a prepare
    // that was cancelled.
    if (!frames) {
        return;
    }
    // I2C passes a fixed 8 where the UART and SPI bands pass their configured data and frame bit
    // counts.
    BandStyle style{BandKind::I2c, dataColor, startColor, stopColor, ackColor, rwColor, dataFormat, 8};
    drawBand(*nx::Surface::fromHandle(dc), rectOf(band), *frames, centre, scale, style);
}

QZPLUGIN_API void QZDrawPlugInUART(HDC_NX dc, const RECT* band, uint32_t dataColor, uint32_t startColor,
                                   uint32_t stopColor, uint32_t parityColor, const uint32_t* samples,
                                   uint32_t count, uint32_t centre, float scale, uint16_t reverse,
                                   uint16_t channel, int32_t dataFormat, double samplePeriod,
                                   uint16_t baudIndex, uint16_t dataLengthIndex, uint16_t parityIndex,
                                   uint16_t stopIndex, uint16_t bitOrder)
{
    if (!drawable(dc, band, samples, count)) {
        return;
    }
    // The host's list indexes and the sample period become settings, and the key is built from
    // those settings. Two index sets that give the same settings therefore share frames.
    const auto settings = uartSettings(reverse, channel, samplePeriod, baudIndex, dataLengthIndex,
                                       parityIndex, stopIndex, bitOrder);
    if (!nx::decode::usable(settings)) {
        return;
    }
    const SharedFrames frames = framesFor(uartKey(samples, count, settings), samples, count, settings,
                                          nx::decode::decodeUart, inline_(count), nullptr);
    if (!frames) {
        return;
    }
    BandStyle style{BandKind::Uart, dataColor, startColor, stopColor, parityColor, 0, dataFormat, settings.dataBits};
    drawBand(*nx::Surface::fromHandle(dc), rectOf(band), *frames, centre, scale, style);
}

QZPLUGIN_API void QZDrawPlugInSPI(HDC_NX dc, const RECT* band, uint32_t dataColor, const uint32_t* samples,
                                  uint32_t count, uint32_t centre, float scale, uint16_t csPolarity,
                                  uint16_t csChannel, uint16_t clockChannel, uint16_t dataChannel,
                                  uint16_t spiMode, int32_t dataFormat, uint16_t frameLengthIndex,
                                  uint16_t bitOrder)
{
    if (!drawable(dc, band, samples, count)) {
        return;
    }
    const auto settings = spiSettings(csPolarity, csChannel, clockChannel, dataChannel, spiMode,
                                      frameLengthIndex, bitOrder);
    if (!nx::decode::usable(settings)) {
        return;
    }
    const SharedFrames frames = framesFor(spiKey(samples, count, settings), samples, count, settings,
                                          nx::decode::decodeSpi, inline_(count), nullptr);
    if (!frames) {
        return;
    }
    // SPI has one colour, so the other colour slots are zero.
    BandStyle style{BandKind::Spi, dataColor, 0, 0, 0, 0, dataFormat, settings.frameBits};
    drawBand(*nx::Surface::fromHandle(dc), rectOf(band), *frames, centre, scale, style);
}

// Decodes ahead of drawing and can be cancelled through `cancel`. Returns 1 when frames for these
// settings are in the cache afterwards, whether just decoded or already kept. Returns 0 for bad
// input, unusable settings or a cancel.
QZPLUGIN_API int32_t QZPlugInPrepareIIC(const uint32_t* samples, uint32_t count, int32_t sclChannel,
                                        int32_t sdaChannel, const volatile int32_t* cancel)
{
    const auto settings = i2cSettings(sclChannel, sdaChannel);
    // No device context or band is involved here, so only the samples are checked.
    if (samples == nullptr || count == 0 || !nx::decode::usable(settings)) {
        return 0;
    }
    return framesFor(iicKey(samples, count, sclChannel, sdaChannel), samples, count, settings,
                     nx::decode::decodeI2c, true, cancel) != nullptr;
}

QZPLUGIN_API int32_t QZPlugInPrepareUART(const uint32_t* samples, uint32_t count, uint16_t reverse,
                                         uint16_t channel, double samplePeriod, uint16_t baudIndex,
                                         uint16_t dataLengthIndex, uint16_t parityIndex, uint16_t stopIndex,
                                         uint16_t bitOrder, const volatile int32_t* cancel)
{
    const auto settings = uartSettings(reverse, channel, samplePeriod, baudIndex, dataLengthIndex,
                                       parityIndex, stopIndex, bitOrder);
    if (samples == nullptr || count == 0 || !nx::decode::usable(settings)) {
        return 0;
    }
    return framesFor(uartKey(samples, count, settings), samples, count, settings, nx::decode::decodeUart,
                     true, cancel) != nullptr;
}

QZPLUGIN_API int32_t QZPlugInPrepareSPI(const uint32_t* samples, uint32_t count, uint16_t csPolarity,
                                        uint16_t csChannel, uint16_t clockChannel, uint16_t dataChannel,
                                        uint16_t spiMode, uint16_t frameLengthIndex, uint16_t bitOrder,
                                        const volatile int32_t* cancel)
{
    const auto settings = spiSettings(csPolarity, csChannel, clockChannel, dataChannel, spiMode,
                                      frameLengthIndex, bitOrder);
    if (samples == nullptr || count == 0 || !nx::decode::usable(settings)) {
        return 0;
    }
    return framesFor(spiKey(samples, count, settings), samples, count, settings, nx::decode::decodeSpi,
                     true, cancel) != nullptr;
}

// A draw already holding a frame set keeps it alive through its shared pointer after this.
QZPLUGIN_API void QZPlugInForget(void)
{
    frameCache().clear();
}

// Removes every entry keyed by this exact pointer, whatever its count or settings.
QZPLUGIN_API void QZPlugInForgetSamples(const uint32_t* samples)
{
    frameCache().forget(samples);
}

} // extern "C"
