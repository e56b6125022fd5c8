/*
 * Lays out the waveform's rows. Each record takes a single row, or a bus row followed by one row
 * per member when it is expanded, plus an optional decoded row and the band rows placed after
 * given records. layoutRows numbers every row from zero in that order, skips those before the
 * first visible row, and stacks the rest downward until one would pass the bottom. scrollRowCount
 * counts only the record and member rows, not the decoded or band rows.
 */
#include "nx/view/rows.h"

#include <algorithm>

namespace nx::view {

int membersOf(const BusRecord& record)
{
    // Member counts are clamped to 0..32: -3 gives 0 and 40 gives 32.
    return std::clamp(record.memberCount, 0, 32);
}

int memberOfSubRow(const BusRecord& record, int k)
{
    // Display order 1 reverses the members: with 4 members, sub-row 0 shows member 3.
    return record.displayOrder == 1 ? membersOf(record) - 1 - k : k;
}

int scrollRowCount(const std::vector<BusRecord>& records)
{
    int rows = 0;
    for (const BusRecord& r : records) {
        rows += 1;
        if (membersOf(r) >= 2 && r.expanded) {
            rows += membersOf(r);
        }
    }
    return rows;
}

namespace {

// Walks the rows in order, placing the visible ones; returns false once a
// row does not fit, which ends the layout.
class Placer {
public:
    Placer(std::vector<RowSlot>& out, int firstVisibleRow, int top, int bottom)
        : out_(out), first_(firstVisibleRow), y_(top), bottom_(bottom)
    {
    }

    bool place(RowKind kind, int record, int member, int height)
    {
        // Skipped rows still take a number, so row numbers match the vertical scroll positions.
        const int number = counter_++;
        if (number < first_) {
            return true;
        }
        // The first row that does not fit ends the layout, even if smaller rows after it would
        // fit. A row ending exactly on the bottom fits: with top 0 and bottom 40, two rows of 20
        // are placed.
        if (y_ + height > bottom_) {
            return false;
        }
        out_.push_back(RowSlot{kind, record, member, number, y_, height});
        y_ += height;
        return true;
    }

private:
    std::vector<RowSlot>& out_;
    int first_;
    int y_;
    int bottom_;
    int counter_ = 0;
};

} // namespace

std::vector<RowSlot> layoutRows(const std::vector<BusRecord>& records, int firstVisibleRow, int top,
                                int bottom, const HasDecodedRow& hasDecodedRow, const BandPlaces& bands)
{
    std::vector<RowSlot> rows;
    Placer placer(rows, firstVisibleRow, top, bottom);
    const int count = static_cast<int>(records.size());
    // The bands after record `place` (after the last record: every place
    // outside the records too).
    auto placeBands = [&](int place) {
        // Bands whose place is negative or at least count are placed after the last record, or
        // alone when there are no records, in band order and given the record count-1.
        const bool last = place == count - 1 || count == 0;
        for (int b = 0; b < static_cast<int>(bands.size()); ++b) {
            const int at = bands[b];
            const bool outside = at < 0 || at >= count;
            if ((at == place && !outside) || (last && outside)) {
                // The member field of a band row carries the band's index b.
                if (!placer.place(RowKind::Band, outside ? count - 1 : at, b, kRowHeight)) {
                    return false;
                }
            }
        }
        return true;
    };
    for (int i = 0; i < count; ++i) {
        const BusRecord& r = records[i];
        const int members = membersOf(r);
        if (members < 2) {
            if (!placer.place(RowKind::Signal, i, 0, kRowHeight)) {
                return rows;
            }
            // A decoded row follows only single-member records that the callback accepts, and only
            // when a callback is set.
            if (hasDecodedRow && members == 1 && hasDecodedRow(r) &&
                !placer.place(RowKind::Decoded, i, 0, kRowHeight)) {
                return rows;
            }
        } else {
            const int height = r.rowHeight();
            if (!placer.place(RowKind::Bus, i, 0, height)) {
                return rows;
            }
            if (r.expanded) {
                for (int k = 0; k < members; ++k) {
                    if (!placer.place(RowKind::Member, i, memberOfSubRow(r, k), kRowHeight)) {
                        return rows;
                    }
                }
            }
        }
        if (!bands.empty() && !placeBands(i)) {
            return rows;
        }
    }
    // With no records, only the bands outside the records are placed, with record -1; nothing
    // follows, so the result is ignored.
    if (count == 0) {
        placeBands(-1);
    }
    return rows;
}

} // namespace nx::view
