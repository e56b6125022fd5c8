/*
 * Hit tests and mouse edits of the name pane, working only from the rowRect, rowTop and onScreen
 * values that the last drawNameRows left behind, so they reflect the last paint. Records are
 * scanned in list order and the first match wins.
 */
#include "nx/namepane/pane_hits.h"

#include <nx/view/rows.h>

#include <algorithm>
#include <cstdlib>

namespace nx::namepane {

namespace {

bool contains(const NXRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

int rowEdgeAt(const std::vector<BusRecord>& records, int y)
{
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const BusRecord& r = records[i];
        // Matches within two pixels either side of the bottom edge; for example, bottom 64 matches
        // y from 62 to 66.
        if (r.onScreen && std::abs(r.rowRect.bottom - y) < 3) {
            return i;
        }
    }
    return -1;
}

int recordAt(const std::vector<BusRecord>& records, int x, int y)
{
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        if (records[i].onScreen && contains(records[i].rowRect, x, y)) {
            return i;
        }
    }
    return -1;
}

void selectAt(std::vector<BusRecord>& records, int x, int y)
{
    for (BusRecord& r : records) {
        // Every record's flag is rewritten, so a click also clears all earlier record selections.
        r.selected = r.onScreen && contains(r.rowRect, x, y) ? 1 : 0;
        const int members = nx::view::membersOf(r);
        // Members of records with fewer than two members keep their selected flag unchanged.
        if (members < 2) {
            continue;
        }
        for (int k = 0; k < members; ++k) {
            CNXPin& pin = r.members[k];
            pin.selected = pin.onScreen && y >= pin.rowTop + 1 && y <= pin.rowTop + 19 ? 1 : 0;
        }
    }
}

bool dragRowHeight(BusRecord& record, int y)
{
    // Only records with displayStyle 0 and two or more members are resized.
    if (record.displayStyle != 0 || nx::view::membersOf(record) < 2) {
        return false;
    }
    // For example, top 100 and y 160 give 60; a y above top + kRowHeight gives kRowHeight.
    record.analogHeight = std::max(y - record.rowRect.top, kRowHeight);
    return true;
}

int toggleExpandedAt(std::vector<BusRecord>& records, int x, int y)
{
    // Uses recordAt, so the same first-match and on-screen rules apply.
    const int i = recordAt(records, x, y);
    if (i >= 0) {
        records[i].expanded = records[i].expanded ? 0 : 1;
    }
    return i;
}

} // namespace nx::namepane
