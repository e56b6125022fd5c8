#pragma once
// The hook through which the view layer builds and owns the reduced display
// data (three words per pixel column when 10 or more samples fall on one).
//
// When the display must be rebuilt at a requested zoom of 0.1 pixels per
// sample or less, the display-preparation thread of CNXDoc calls, in order:
//   1. prepare(), with no lock held, for the capture about to be shown and
//      the channel masks of the records about to be shown (stagedBuses when
//      a bus-list change is being applied, else displayedBuses);
//   2. if prepare() returned true: install(), while it holds the
//      display-data lock, in the same critical section that makes the
//      capture the shown capture, applies the bus-list change and sets zoom;
//   3. releaseRetired(), with no lock held, to free what install() replaced.
// Set Centre (display command 18) calls recentre() under the display-data
// lock. The paint reads the reduced data under the same lock.
// Without a preparer, or when prepare() returns false (no samples, zoom 0,
// column length 0), the capture is published without reduction and the
// reduced data is left as it was. All calls but recordsReplaced() come from
// the display-preparation thread.
#include "nx/acquisition/CaptureRecord.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace nx {

class DisplayPreparer {
public:
    virtual ~DisplayPreparer() = default;
    virtual bool prepare(const CaptureRecord& capture, double requestedZoom,
                         std::span<const std::uint32_t> channelMasks) = 0;
    virtual void install(std::uint32_t centreSample, double zoom) = 0;
    virtual void releaseRetired() = 0;
    virtual void recentre(std::uint32_t centreSample) = 0;
    // A workspace load replaced displayedBuses and the zoom (called on the
    // user-interface thread, under the display-data lock): the reduced data
    // no longer fits them. Keep `recordCount` empty per-record entries and
    // draw nothing reduced until the next rebuild.
    virtual void recordsReplaced(std::size_t recordCount) { (void)recordCount; }
};

} // namespace nx
