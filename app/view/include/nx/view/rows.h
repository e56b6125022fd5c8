#pragma once
// Which rows of the displayed records fit the waveform area, and where.
#include <nx/model/BusRecord.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace nx::view {

enum class RowKind : std::uint8_t {
    Signal,  // a record with one member (or none)
    Decoded, // the decoded band under a decoder's line
    Bus,     // the value row of a record with two or more members
    Member,  // one member of an expanded bus
    Band,    // the band of a decoder instance that is not a record (see BandPlaces)
};

struct RowSlot {
    RowKind kind = RowKind::Signal;
    int record = 0; // index in the record list
    int member = 0; // index in the record's members (Signal: 0); Band: the band's index
    int number = 0; // row number, decoded rows included
    int top = 0;
    int height = 0;
};

// Whether a record gets a decoded row under its own (its decoder role is
// set and that decoder's output is on). Null: no decoded rows.
using HasDecodedRow = std::function<bool(const BusRecord&)>;

// Bands that are not records: band b follows the rows of record places[b]
// (its members and decoded row too), in band order; a place outside the
// records puts the band after the last record. A Band slot's `record` is
// the record it follows (-1 when there are none).
using BandPlaces = std::vector<int>;

// The rows drawn into [top, bottom): rows numbered below firstVisibleRow
// are skipped, and the layout stops at the first row that does not fit.
std::vector<RowSlot> layoutRows(const std::vector<BusRecord>& records, int firstVisibleRow, int top,
                                int bottom, const HasDecodedRow& hasDecodedRow = {},
                                const BandPlaces& bands = {});

// Rows the vertical scroll bar counts: one per record, plus the members of
// each expanded record with two or more; decoded rows are not counted.
int scrollRowCount(const std::vector<BusRecord>& records);

// Member shown in the k-th sub-row of an expanded record.
int memberOfSubRow(const BusRecord& record, int k);

// Members a record really has (memberCount limited to 0..32).
int membersOf(const BusRecord& record);

} // namespace nx::view
