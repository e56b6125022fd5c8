/*
 * Paints one frame of the waveform view into r. It splits the areas with computeAreas and draws,
 * in order, the strips above the waveforms, the ruler, the wave background, the difference marks
 * and rows, the grid, an optional trigger line, the header edge and the marks. The source is
 * queried twice: first only for scalars so the ruler can be drawn, then for the full data. The
 * scalars from the second query feed the trigger line and marks. The result carries the areas, the
 * laid-out rows and counts for the caller.
 */
#include "nx/view/frame.h"

#include "layers.h"

#include <algorithm>

#include <QZDisplayDll.h>

namespace nx::view {

namespace {

detail::Scalars scalarsOf(const FrameData& d)
{
    detail::Scalars v;
    // Without a capture, the sample fields keep the defaults of Scalars.
    if (d.capture != nullptr) {
        v.sampleCount = d.capture->sampleCount;
        v.triggerSample = d.capture->triggerSample;
        v.rateIndex = d.capture->rateIndex;
    }
    v.centreSample = d.centreSample;
    v.zoom = d.zoom;
    return v;
}

} // namespace

FrameResult paintFrame(nx::Surface& s, const Rect& r, const FrameInput& input)
{
    FrameResult out;
    out.areas = computeAreas(r);
    const ViewAreas& a = out.areas;
    // The strips above the waveform area; the area itself gets its
    // background below, so its pixels are written once.
    s.fillRect(detail::toSurface(Rect{r.left, r.top, r.right, std::min(r.bottom, a.wave.top)}), nx::sys::btnFace);

    detail::Scalars v;
    if (input.source != nullptr) {
        input.source->withData([&](const FrameData& d) { v = scalarsOf(d); });
    }
    detail::drawRuler(s, a.ruler, v);
    s.fillRect(detail::toSurface(a.wave), input.options.backgroundColor);

    if (input.source != nullptr) {
        input.source->withData([&](const FrameData& d) {
            // The scalars are refreshed even when the data turns out empty and the callback
            // returns early.
            v = scalarsOf(d);
            if (d.capture == nullptr || !d.capture->hasSamples() || d.records == nullptr) {
                return;
            }
            // hadData stays false unless there is a capture with samples and a record list.
            out.hadData = true;
            out.sampleCount = d.capture->sampleCount;
            out.centreSample = d.centreSample;
            out.scrollRows = scrollRowCount(*d.records);
            out.rows = detail::layoutFrameRows(a.wave, d, input.firstVisibleRow, input.decoded);
            // The differences are drawn before the rows, so they sit underneath them.
            if (input.differences != nullptr) {
                detail::drawDifferences(s, a.wave, d, out.rows, *input.differences);
            }
            detail::drawRows(s, a.wave, d, input.decoded, out.rows);
        });
    }

    // The grid is drawn through the surface's native handle after the rows. Its last argument
    // switches the grid on or off.
    const HDC_NX dc = reinterpret_cast<HDC_NX>(s.handle());
    QZDrawGridNX(dc, a.wave.left, a.wave.top, a.wave.right, a.wave.bottom, 200,
                 input.options.showGrid ? 1 : 0);
    if (input.options.showTrigger) {
        detail::drawTriggerLine(s, a, v);
    }
    s.etchedEdge(detail::toSurface(a.header), nx::edge::Bottom);
    if (input.options.showMarks && input.marks != nullptr) {
        detail::drawMarks(s, a, v, *input.marks);
    }
    return out;
}

} // namespace nx::view
