// The refresh of the result lines, and the transition counts it keeps.
#include "nx/measure/CMeasure.h"
#include "nx/measure/MeasurementLine.h"
#include "nx/measure/TransitionCount.h"

#include "TransitionCache.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/model/Channels.h>

#include <span>
#include <utility>

namespace {

bool sameCapture(const std::weak_ptr<const std::uint32_t[]>& kept, const SampleArray& shown)
{
    // Matches only while the kept capture is alive and shares its owner with the shown one, so a
    // new capture at a reused address never hits.
    return !kept.expired() && !kept.owner_before(shown) && !shown.owner_before(kept);
}

} // namespace

std::int64_t CMeasure::Counts::count(const CaptureRecord& shown, std::int32_t from, std::int32_t to,
                                     std::int32_t channel)
{
    // Looks in this refresh's entries first, then the last refresh's; a hit from the last refresh
    // is copied forward so it survives the next endRefresh.
    for (const std::vector<Entry>* list : {&current, &previous}) {
        for (const Entry& e : *list) {
            if (e.sampleCount == shown.sampleCount && e.from == from && e.to == to && e.channel == channel &&
                sameCapture(e.capture, shown.samples)) {
                const Entry hit = e;
                if (list == &previous)
                    current.push_back(hit);
                return hit.transitions;
            }
        }
    }
    const std::int64_t t = nx::measure::countTransitions(
        std::span<const std::uint32_t>(shown.samples.get(), shown.sampleCount), channel, from, to);
    // A miss counts over the whole span and keeps the result under this refresh.
    current.push_back(Entry{shown.samples, shown.sampleCount, from, to, channel, t});
    return t;
}

void CMeasure::Counts::endRefresh()
{
    // Entries that no measurement asked for during the refresh are dropped here, so the cache
    // holds at most two refreshes' worth.
    previous = std::move(current);
    current.clear();
}

void CMeasure::RefreshMeasurements()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    if (doc_ == nullptr) {
        rebuildLines(nullptr, 0);
    } else {
        // The shown capture, its words and the centre stay as they are for
        // the whole refresh.
        const DisplayDataAccess access = doc_->lockDisplayData();
        rebuildLines(&access.shownCapture(), doc_->centreSample());
    }
    refreshing_ = false;
}

void CMeasure::rebuildLines(const CaptureRecord* shown, std::uint32_t centre)
{
    lines_.clear();
    // Pruning first means every remaining measurement's marks exist, so the position lookup below
    // finds them.
    PruneMeasurements();
    const CaptureRecord none;
    // Without a document a default-constructed capture is measured.
    const CaptureRecord& capture = shown != nullptr ? *shown : none;
    auto position = [&](std::int32_t id) {
        // "T" is the view's centre, read once under the lock by RefreshMeasurements.
        if (id == kPointT)
            return static_cast<std::int32_t>(centre);
        // A mark is measured where it is drawn.
        const int i = markIndexOfId(id);
        return i < 0 ? 0 : shownMarkPosition(marks_[static_cast<std::size_t>(i)].position, capture.sampleCount);
    };
    for (const MeasureRecord& m : measurements_) {
        const std::int32_t from = position(m.fromMarkId);
        const std::int32_t to = position(m.toMarkId);
        std::int64_t t = 0;
        // Only counted types with samples go through the cache; passing &t keeps measurementValue
        // from counting again.
        const bool counted = (m.type == kTransitions || m.type == kCycles) && capture.hasSamples();
        if (counted)
            t = counts_->count(capture, from, to, m.channel);
        lines_.push_back(nx::measure::MeasurementLine(capture, to, from, m.type, m.channel, MarkName(m.fromMarkId),
                                                      MarkName(m.toMarkId), getSignalName(m.channel),
                                                      measureTypeName(m.type), counted ? &t : nullptr));
    }
    // Called after every rebuild, even with no document, so entries unused this time age out.
    counts_->endRefresh();
}
