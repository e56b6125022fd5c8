#pragma once
// The layers of one frame (see frame.h); each draws into the surface only.
#include "nx/view/frame.h"

#include <QtCore/QString>

namespace nx::view::detail {

// The horizontal state and capture facts the ruler, trigger line and marks use.
struct Scalars {
    std::uint32_t sampleCount = 2048;
    std::uint32_t triggerSample = 1024;
    std::int32_t rateIndex = 17;
    std::uint32_t centreSample = 1024;
    double zoom = 1.0;
};

inline nx::Rect toSurface(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

void drawRuler(nx::Surface& s, const Rect& ruler, const Scalars& v);

// The rows of the records that fit the waveform area.
std::vector<RowSlot> layoutFrameRows(const Rect& wave, const FrameData& data, int firstVisibleRow,
                                     const DecodedRowPainter* decoded);

void drawRows(nx::Surface& s, const Rect& wave, const FrameData& data, DecodedRowPainter* decoded,
              const std::vector<RowSlot>& rows);

// Under the rows: the band of each differing channel's row and the fill
// over its differing stretches (nothing when `marks` is of another capture).
void drawDifferences(nx::Surface& s, const Rect& wave, const FrameData& data, const std::vector<RowSlot>& rows,
                     const DifferenceMarks& marks);

void drawTriggerLine(nx::Surface& s, const ViewAreas& a, const Scalars& v);

void drawMarks(nx::Surface& s, const ViewAreas& a, const Scalars& v, const std::vector<MarkRecord>& marks);

// A label centred on x in the header strip, in the given colour.
void drawHeaderLabel(nx::Surface& s, const Rect& header, int x, const QString& text,
                     nx::ColorRef color);

} // namespace nx::view::detail
