#include "nx/view/rows.h"

#include <algorithm>

namespace nx::view {

int membersOf(const BusRecord& record)
{
    return std::clamp(record.memberCount, 0, 32);
}

int memberOfSubRow(const BusRecord& record, int k)
{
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
        const int number = counter_++;
        if (number < first_) {
            return true;
        }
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
                                int bottom, const HasDecodedRow& hasDecodedRow)
{
    std::vector<RowSlot> rows;
    Placer placer(rows, firstVisibleRow, top, bottom);
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const BusRecord& r = records[i];
        const int members = membersOf(r);
        if (members < 2) {
            if (!placer.place(RowKind::Signal, i, 0, kRowHeight)) {
                break;
            }
            if (hasDecodedRow && members == 1 && hasDecodedRow(r) &&
                !placer.place(RowKind::Decoded, i, 0, kRowHeight)) {
                break;
            }
            continue;
        }
        const int height = r.rowHeight();
        if (!placer.place(RowKind::Bus, i, 0, height)) {
            break;
        }
        if (!r.expanded) {
            continue;
        }
        bool fits = true;
        for (int k = 0; k < members && fits; ++k) {
            fits = placer.place(RowKind::Member, i, memberOfSubRow(r, k), kRowHeight);
        }
        if (!fits) {
            break;
        }
    }
    return rows;
}

} // namespace nx::view
