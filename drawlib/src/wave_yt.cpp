// The time-domain waveform exports on the 256-level scale.
#include "wave_walk.h"

#include <new>
#include <vector>

using namespace nx;
using namespace nx::draw;

namespace {

// A null dc or arguments that validWave rejects return 0 without drawing.
int32_t drawYT(HDC_NX dc, const WaveArgs& a, Join join)
{
    if (!dc || !validWave(a)) return 0;
    drawWave(*surfaceOf(dc), a, join);
    return 1;
}

} // namespace

extern "C" QZDISPLAY_API int32_t QZDrawWaveInYT(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                int32_t bottom, COLORREF_NX color, const int16_t* samples,
                                                uint32_t count, uint32_t centre, double step, double xOffset,
                                                double scale, int32_t level, int32_t type, int32_t penWidth)
{
    // Type 2 selects roll mode, with the last sample at the right edge. Type 1 draws dots, and
    // every other type, including 2, joins the samples with lines.
    const WaveArgs a{{left, top, right, bottom}, color & 0xFFFFFFu, samples, count, centre, step, xOffset,
                     scale, level, type == 2, penWidthOf(penWidth)};
    return drawYT(dc, a, type == 1 ? Join::Dots : Join::Lines);
}

extern "C" QZDISPLAY_API int32_t QZDrawWaveInYTVB(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                  int32_t bottom, int32_t red, int32_t green, int32_t blue,
                                                  const int16_t* samples, uint32_t count, uint32_t centre,
                                                  double step, double xOffset, double scale, int32_t level,
                                                  int32_t type, int32_t penWidth)
{
    // The three components are converted to unsigned and passed to rgb, and everything else goes
    // straight to QZDrawWaveInYT.
    return QZDrawWaveInYT(dc, left, top, right, bottom, rgb(unsigned(red), unsigned(green), unsigned(blue)),
                          samples, count, centre, step, xOffset, scale, level, type, penWidth);
}

extern "C" QZDISPLAY_API int32_t QZDrawSquareWaveInYT(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                      int32_t bottom, COLORREF_NX color, const int16_t* samples,
                                                      uint32_t count, uint32_t centre, double step,
                                                      double xOffset, double scale, int32_t level, int32_t type,
                                                      int32_t penWidth)
{
    const WaveArgs a{{left, top, right, bottom}, color & 0xFFFFFFu, samples, count, centre, step, xOffset,
                     scale, level, type == 2, penWidthOf(penWidth)};
    // Type still selects roll mode when it is 2, but the join is always steps.
    return drawYT(dc, a, Join::Steps);
}

extern "C" QZDISPLAY_API int32_t Backup1_QZDrawWaveInYT(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                        int32_t bottom, COLORREF_NX color,
                                                        const int16_t* samples, uint32_t count, uint32_t centre,
                                                        double step, double scale, int32_t level)
{
    // There is no x offset, roll is off and the pen is 1 pixel wide.
    const WaveArgs a{{left, top, right, bottom}, color & 0xFFFFFFu, samples, count, centre, step, 0.0,
                     scale, level, false, 1};
    // A null dc or invalid arguments give 0.
    if (!dc || !validWave(a)) return 0;
    // The old version's first half: the levels of every sample, not drawn.
    try {
        std::vector<std::uint8_t> levels(count);
        for (uint32_t k = 0; k < count; ++k)
            levels[k] = std::uint8_t(LevelScale::levelOf(samples[k] / scale, level));
    } catch (const std::bad_alloc&) {
        // A failed allocation of the level buffer gives 0; otherwise the result is 1.
        return 0;
    }
    return 1;
}

// The centre and step arguments are ignored. Roll mode anchors the last sample at the right edge,
// so validWave does not need a centre.
extern "C" QZDISPLAY_API int32_t Backup_QZDrawWaveInRoll(HDC_NX dc, int32_t left, int32_t top, int32_t right,
                                                         int32_t bottom, COLORREF_NX color,
                                                         const int16_t* samples, uint32_t count, uint32_t,
                                                         double, double scale, int32_t level)
{
    // The trace grows by a ten-thousandth of the width per sample.
    const double step = (double(right) - double(left)) * 0.0001;
    // For example, a box 1000 pixels wide gives a step of 0.1 pixel per sample.
    const WaveArgs a{{left, top, right, bottom}, color & 0xFFFFFFu, samples, count, 0, step, 0.0,
                     scale, level, true, 1};
    return drawYT(dc, a, Join::Lines);
}
