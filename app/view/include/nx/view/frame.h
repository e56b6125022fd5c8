#pragma once
// One frame of the waveform view, drawn into any surface and rectangle: the
// screen paints its off-screen image with it, printing and bitmap export
// call it with their own surface. Layers, in order: button-face fill,
// ruler, background, difference marks and rows (under the display-data
// lock), grid, trigger line, etched line and marks.
#include "nx/view/geometry.h"
#include "nx/view/reduction.h"
#include "nx/view/rows.h"

#include <nx/acquisition/CaptureRecord.h>
#include <nx/measure/MarkRecord.h>
#include <nx/model/BusRecord.h>
#include <nx/surface.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace nx::view {

struct DifferenceMarks;

// View options stored in the workspace file.
struct ViewOptions {
    nx::ColorRef backgroundColor = 0;
    bool showGrid = true;
    bool showMarks = true;
    bool showTrigger = true;
};

// What the rows are drawn from; every pointer stays valid while the
// display-data lock is held.
struct FrameData {
    const CaptureRecord* capture = nullptr;      // the shown capture
    const ReducedDisplay* reduced = nullptr;     // null: never draw reduced
    const std::vector<BusRecord>* records = nullptr; // displayedBuses
    std::uint32_t centreSample = 1024;
    double zoom = 1.0;
};

// Gives the frame the document's data under its display-data lock.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Calls `use` once, holding the display-data lock meanwhile.
    virtual void withData(const std::function<void(const FrameData&)>& use) = 0;
};

// The data a row is drawn from: samples or reduced words.
struct RowData {
    const std::uint32_t* words = nullptr;
    std::uint32_t count = 0;
    std::uint32_t centre = 0;
    double step = 1.0;
    const CaptureRecord* capture = nullptr; // the shown capture the data comes from
};

// Decoded bands under decoder lines.
class DecodedRowPainter {
public:
    virtual ~DecodedRowPainter() = default;
    // The record carries a decoder role whose output is switched on.
    virtual bool hasDecodedRow(const BusRecord& record) const = 0;
    // `data` is always the shown capture's samples with centreSample and
    // zoom: frames cannot be found in reduced words. So a band is drawn also
    // while the rows are drawn reduced and the record has no reduced entry
    // yet (a decoder switched on since the last rebuild).
    virtual void draw(nx::Surface& surface, const nx::Rect& row, const BusRecord& record,
                      const RowData& data) = 0;

    // Bands of decoder instances that are not records, and where they go
    // among the records (see rows.h); none by default.
    virtual BandPlaces bandPlaces(const std::vector<BusRecord>& /*records*/) const { return {}; }
    // Draws band `band` of bandPlaces() from the shown capture's samples.
    virtual void drawBand(nx::Surface& /*surface*/, const nx::Rect& /*row*/, int /*band*/, const RowData& /*data*/) {}
};

struct FrameInput {
    FrameSource* source = nullptr;
    int firstVisibleRow = 0;
    ViewOptions options;
    // Marks beyond the capture are drawn on its last sample; their
    // positions are left as they are.
    const std::vector<MarkRecord>* marks = nullptr;
    DecodedRowPainter* decoded = nullptr; // null: no decoded rows
    // Where the shown capture differs from one it was compared with (see
    // difference_marks.h); null, or marks of another capture: none drawn.
    const DifferenceMarks* differences = nullptr;
};

struct FrameResult {
    ViewAreas areas;
    // Set when rows were drawn from a capture: the scroll bars follow then.
    bool hadData = false;
    std::uint32_t sampleCount = 0;   // horizontal range is 0 .. sampleCount - 1
    std::uint32_t centreSample = 0;  // horizontal position
    int scrollRows = 0;              // vertical range is 0 .. scrollRows - 1
    std::vector<RowSlot> rows;       // rows drawn, top to bottom
};

FrameResult paintFrame(nx::Surface& surface, const Rect& r, const FrameInput& input);

// Colour of a selected row: every colour byte replaced by 255 minus itself.
inline nx::ColorRef invertedColor(nx::ColorRef c) { return c ^ 0x00FFFFFFu; }

} // namespace nx::view
