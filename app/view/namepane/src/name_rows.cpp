/*
 * Paints the name pane's rows onto a Surface and records the hit state that the pane's mouse
 * handlers read. drawNameRows asks nx::view::layoutRows for the slots, passing hasDecodedRow and
 * the decoders' band places so that the rows match the waveform view's. It then clears every
 * onScreen flag and lets RowPainter draw each slot; RowPainter sets onScreen and rowRect, or
 * rowTop for members, only for what it draws. Surface state is saved first and restored last, so
 * the font, text colour and background-mode changes do not reach the caller. drawNameColumn runs
 * the same path on a copy of the records.
 */
#include "nx/namepane/name_rows.h"

#include <nx/model/Channels.h>

namespace nx::namepane {

namespace {

using nx::view::RowKind;
using nx::view::RowSlot;

// Draws one slot at a time across the full width of the rows rectangle. It keeps a reference to
// the input, so it must not outlive the NameRowsInput it was given.
class RowPainter {
public:
    RowPainter(nx::Surface& s, const nx::Rect& rows, const NameRowsInput& input)
        : s_(s), l_(rows.left), r_(rows.right), input_(input)
    {
    }

    // Stores the row rectangle and the on-screen flag before drawing; these are what recordAt,
    // selectAt and rowEdgeAt test. Buses get the expand box, one-member records their channel's
    // level, and records without members neither.
    void record(BusRecord& rec, const RowSlot& row)
    {
        const nx::Rect rc = rect(row);
        rec.rowRect = NXRect{rc.left, rc.top, rc.right, rc.bottom};
        rec.onScreen = 1;
        if (rec.selected) {
            s_.fillRect(rc, kSelectedFill);
        }
        name(rowText(rec, input_.decoders), l_ + kNameX, rc);
        const int m = mid(rc);
        const int members = nx::view::membersOf(rec);
        if (members >= 2) {
            drawExpandBox(s_, l_ + kExpandBoxX, m, rec.expanded != 0);
        } else if (members == 1) {
            drawLevelIndicator(s_, l_ + kLevelX, m, level(rec.members[0].channel));
        }
        s_.etchedEdge(rc, nx::edge::Bottom);
    }

    // A decoded row sets no hit state, so a click on it finds no record. Without decoders, only
    // its bottom edge is drawn.
    void decoded(const BusRecord& rec, const RowSlot& row)
    {
        const nx::Rect rc = rect(row);
        if (input_.decoders != nullptr) {
            s_.drawText(input_.decoders->bandLabel(rec, roleOf(rec)), rc,
                        nx::text::Center | nx::text::VCenter | nx::text::SingleLine);
        }
        s_.etchedEdge(rc, nx::edge::Bottom);
    }

    void band(const RowSlot& row)
    {
        const nx::Rect rc = rect(row);
        if (input_.decoders != nullptr) {
            // For Band slots, the member field carries the band's index.
            s_.drawText(input_.decoders->bandTitle(row.member), rc,
                        nx::text::Center | nx::text::VCenter | nx::text::SingleLine);
        }
        s_.etchedEdge(rc, nx::edge::Bottom);
    }

    void member(CNXPin& pin, const RowSlot& row)
    {
        const nx::Rect rc = rect(row);
        // rowTop is what selectAt tests a click's y against, in the range rowTop + 1 to rowTop +
        // 19.
        pin.onScreen = 1;
        pin.rowTop = rc.top;
        if (pin.selected) {
            s_.fillRect(rc, kSelectedFill);
        }
        name(QString::fromStdU16String(getSignalName(pin.channel)), l_ + kMemberNameX, rc);
        drawTreeConnector(s_, l_ + kConnectorX, rc.top);
        drawLevelIndicator(s_, l_ + kMemberLevelX, mid(rc), level(pin.channel));
        s_.etchedEdge(rc, nx::edge::Bottom);
    }

private:
    nx::Rect rect(const RowSlot& row) const
    {
        return nx::Rect{l_, row.top, r_, row.top + row.height};
    }
    // For example, a row with top 44 and height 20 has bottom 64 and middle 54.
    static int mid(const nx::Rect& rc) { return (rc.top + rc.bottom) / 2; }
    bool level(int channel) const
    {
        // Channels outside 0..kChannelCount-1 read as low, so the shift is only done for valid
        // channel indices.
        return channel >= 0 && channel < kChannelCount && ((input_.liveLevels >> channel) & 1u) != 0;
    }
    void name(const QString& text, int x, const nx::Rect& rc)
    {
        s_.drawText(text, nx::Rect{x, rc.top, rc.right, rc.bottom},
                    nx::text::Left | nx::text::VCenter | nx::text::SingleLine);
    }

    nx::Surface& s_;
    int l_;
    int r_;
    const NameRowsInput& input_;
};

void markAllOffScreen(std::vector<BusRecord>& records)
{
    for (BusRecord& r : records) {
        r.onScreen = 0;
        for (CNXPin& pin : r.members) {
            pin.onScreen = 0;
        }
    }
}

} // namespace

std::vector<RowSlot> drawNameRows(nx::Surface& s, const nx::Rect& rows,
                                  std::vector<BusRecord>& records, const NameRowsInput& input)
{
    s.saveState();
    s.setTextColor(0);
    s.setBkMode(nx::BkMode::Transparent);
    s.selectFont(nx::Font{QStringLiteral("Arial"), 15, 400, false});
    s.etchedEdge(nx::Rect{rows.left, rows.top - 3, rows.right, rows.top}, nx::edge::Bottom);

    const DecoderLines* decoders = input.decoders;
    const std::vector<RowSlot> placed = nx::view::layoutRows(
        records, input.firstVisibleRow, rows.top, rows.bottom,
        [decoders](const BusRecord& r) { return hasDecodedRow(r, decoders); },
        decoders != nullptr ? decoders->bandPlaces(records) : nx::view::BandPlaces{});
    // Clearing happens after layout and before drawing, so anything layoutRows did not place stays
    // off screen and cannot be hit.
    markAllOffScreen(records);
    RowPainter painter(s, rows, input);
    for (const RowSlot& row : placed) {
        // Band slots are handled before indexing records, because their record field can be -1
        // when there are no records.
        if (row.kind == RowKind::Band) {
            painter.band(row);
            continue;
        }
        BusRecord& rec = records[row.record];
        switch (row.kind) {
        case RowKind::Signal:
        case RowKind::Bus:
            painter.record(rec, row);
            break;
        case RowKind::Decoded:
            painter.decoded(rec, row);
            break;
        case RowKind::Member:
            painter.member(rec.members[row.member], row);
            break;
        // Never reached; it only covers the last enumerator in the switch.
        case RowKind::Band:
            break;
        }
    }
    s.restoreState();
    return placed;
}

std::vector<RowSlot> drawNameColumn(nx::Surface& s, const nx::Rect& rows,
                                    const std::vector<BusRecord>& records, const NameRowsInput& input)
{
    // The copy takes the rowRect and onScreen writes, so the pane's own hit state stays that of
    // the screen.
    std::vector<BusRecord> copy = records;
    return drawNameRows(s, rows, copy, input);
}

} // namespace nx::namepane
