#pragma once
// What a mouse action in the name pane does to the records, from the row
// rectangles and on-screen flags of the last paint. A point is in a row when
// left <= x < right and top <= y < bottom.
#include <nx/model/BusRecord.h>

#include <vector>

namespace nx::namepane {

// Index of the first on-screen record whose row bottom is less than 3 pixels
// from y; -1 when none.
int rowEdgeAt(const std::vector<BusRecord>& records, int y);

// Index of the first on-screen record whose row contains the point; -1 when none.
int recordAt(const std::vector<BusRecord>& records, int x, int y);

// Selects what lies under the point and deselects everything else: a record
// whose row contains it, or a member of a bus (two or more members) whose
// sub-row holds y (rowTop + 1 to rowTop + 19; x is not tested).
void selectAt(std::vector<BusRecord>& records, int x, int y);

// Row-height drag to y: an Analog record with two or more members gets
// analogHeight = max(y - rowRect.top, 20). Returns false (and changes
// nothing) for any other record.
bool dragRowHeight(BusRecord& record, int y);

// Toggles `expanded` of the first on-screen record whose row contains the
// point; returns its index or -1.
int toggleExpandedAt(std::vector<BusRecord>& records, int x, int y);

} // namespace nx::namepane
