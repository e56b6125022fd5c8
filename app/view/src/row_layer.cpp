// The rows of the displayed records, drawn by the drawing library from the
// samples or, when dense, from the reduced data.
#include "layers.h"

#include <QZDisplayDll.h>

#include <algorithm>

namespace nx::view::detail {

namespace {

// Decides once per frame whether single-channel rows draw from the samples or from the reduced
// words. It holds references to the surface and the frame data, so it lives only for one drawRows
// call.
class RowDrawer {
public:
    RowDrawer(nx::Surface& s, const FrameData& data) : s_(s), data_(data)
    {
        const CaptureRecord& c = *data.capture;
        // Drawing is reduced only when a reduced display exists and drawsReduced accepts the
        // frame's zoom.
        reduced_ = data.reduced != nullptr && drawsReduced(*data.reduced, data.zoom);
        // An empty capture leaves raw_ default-constructed, and square and bus return early on
        // null words or a zero count.
        if (c.sampleCount > 0) {
            // The centre is clamped to the last sample, and the step is the frame's zoom.
            raw_ = RowData{c.samples.get(), c.sampleCount,
                           std::min(data.centreSample, c.sampleCount - 1), data.zoom, &c};
        }
        // An empty reduction leaves squareReduced_ default-constructed while reduced_ stays true,
        // so single-channel rows then draw nothing rather than falling back to the samples.
        if (reduced_ && data.reduced->reducedCount > 0) {
            const ReducedDisplay& r = *data.reduced;
            squareReduced_ = RowData{r.reducedWords.get(), r.reducedCount,
                                     std::min(r.reducedCentre, r.reducedCount - 1), r.reducedStep,
                                     data.capture};
        }
    }

    // Data of single-channel rows (signals, members, decoded bands).
    const RowData& channelData() const { return reduced_ ? squareReduced_ : raw_; }

    // Data of the decoded bands: the samples themselves, also while the
    // rows are drawn reduced.
    const RowData* bandData() const { return raw_.words != nullptr ? &raw_ : nullptr; }

    // Data of the value row of record i.
    RowData busData(int i) const
    {
        if (!reduced_) {
            return raw_;
        }
        // Value rows share the reduced count, centre and step, and take the masked array made for
        // their record. A record index with no array gets null words and draws nothing.
        RowData d = squareReduced_;
        const auto& perRecord = data_.reduced->reducedBusWords;
        d.words = static_cast<std::size_t>(i) < perRecord.size() ? perRecord[i].get() : nullptr;
        return d;
    }

    void square(const RowSlot& row, const Rect& wave, nx::ColorRef color, int channel)
    {
        const RowData& d = channelData();
        if (d.words == nullptr || d.count == 0) {
            return;
        }
        // The rectangle spans the waveform area's full width over the row's own height.
        const RECT rc = rowRect(row, wave);
        QZDrawNXSquareSignal(dc(), &rc, color, d.words, d.count, d.centre, d.step,
                             static_cast<std::uint32_t>(channel));
    }

    void bus(const RowSlot& row, const Rect& wave, nx::ColorRef color, const BusRecord& r)
    {
        // The row's record picks the masked array when the rows are drawn reduced.
        const RowData d = busData(row.record);
        if (d.words == nullptr || d.count == 0) {
            return;
        }
        const RECT rc = rowRect(row, wave);
        QZDrawNXBusSignal(dc(), &rc, color, d.words, d.count, d.centre, d.step, r.channelMask,
                          static_cast<std::uint16_t>(r.displayStyle),
                          static_cast<std::uint16_t>(r.displayFormat));
    }

private:
    // The surface's handle is reinterpreted as the drawing library's device-context type.
    HDC_NX dc() { return reinterpret_cast<HDC_NX>(s_.handle()); }
    static RECT rowRect(const RowSlot& row, const Rect& wave)
    {
        return RECT{wave.left, row.top, wave.right, row.top + row.height};
    }

    nx::Surface& s_;
    const FrameData& data_;
    bool reduced_ = false;
    RowData raw_;
    RowData squareReduced_;
};

nx::ColorRef rowColor(nx::ColorRef color, bool selected)
{
    // Selected rows and members are drawn in the inverted colour.
    return selected ? invertedColor(color) : color;
}

} // namespace

std::vector<RowSlot> layoutFrameRows(const Rect& wave, const FrameData& data, int firstVisibleRow,
                                     const DecodedRowPainter* decoded)
{
    const std::vector<BusRecord>& records = *data.records;
    // Without a painter, hasDecoded stays empty and bands stays empty, so layoutRows places no
    // decoded rows and no band rows.
    HasDecodedRow hasDecoded;
    BandPlaces bands;
    if (decoded != nullptr) {
        hasDecoded = [decoded](const BusRecord& r) { return decoded->hasDecodedRow(r); };
        bands = decoded->bandPlaces(records);
    }
    return layoutRows(records, firstVisibleRow, wave.top, wave.bottom, hasDecoded, bands);
}

void drawRows(nx::Surface& s, const Rect& wave, const FrameData& data, DecodedRowPainter* decoded,
              const std::vector<RowSlot>& drawn)
{
    const std::vector<BusRecord>& records = *data.records;
    RowDrawer drawer(s, data);
    for (const RowSlot& row : drawn) {
        // Band rows are handled before records is indexed, because layoutRows gives bands after an
        // empty record list the record -1.
        if (row.kind == RowKind::Band) {
            if (const RowData* band = drawer.bandData()) {
                decoded->drawBand(s, {wave.left, row.top, wave.right, row.top + row.height}, row.member, *band);
            }
            continue;
        }
        const BusRecord& r = records[row.record];
        switch (row.kind) {
        case RowKind::Signal:
            // A Signal row draws only for exactly one member; a record with no members takes a row
            // that stays blank.
            if (membersOf(r) == 1) {
                drawer.square(row, wave, rowColor(r.color, r.selected), r.members[0].channel);
            }
            break;
        case RowKind::Member: {
            // row.member already holds the member index from memberOfSubRow, and the colour
            // follows the pin's own selection.
            const CNXPin& pin = r.members[row.member];
            drawer.square(row, wave, rowColor(r.color, pin.selected), pin.channel);
            break;
        }
        case RowKind::Bus:
            drawer.bus(row, wave, rowColor(r.color, r.selected), r);
            break;
        case RowKind::Decoded:
            // Decoded rows draw from the samples even while the other rows are drawn reduced, and
            // nothing is drawn for an empty capture.
            if (const RowData* band = drawer.bandData()) {
                decoded->draw(s, {wave.left, row.top, wave.right, row.top + row.height}, r, *band);
            }
            break;
        case RowKind::Band:
            break;
        }
    }
}

} // namespace nx::view::detail
