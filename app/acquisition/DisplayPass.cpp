// The display-preparation thread's pass: take over a new capture, apply the
// display commands, publish.
#include "nx/acquisition/CNXDoc.h"

#include <mutex>
#include <utility>
#include <vector>

int CNXDoc::runDisplayPass()
{
    if (displayStateReplaced_.exchange(0) != 0)
        prepareNeeded_ = 1;
    takeOver();
    for (EngineCommand c = displayQueue_.pop(); c.opcode != nx::op::None; c = displayQueue_.pop())
        applyDisplayCommand(c);
    if (prepareNeeded_ != 0)
        publish();
    return redrawNeeded_;
}

void CNXDoc::offerCapture(CaptureRecord capture)
{
    if (capture.valid == 0)
        return;
    CaptureRecord dropped;
    std::lock_guard lock(offeredMutex_);
    dropped = std::exchange(offered_, std::move(capture));
}

void CNXDoc::takeOver()
{
    // A capture from the instrument goes to the observers whether or not it
    // is shown; one offered (a file, a history entry) is shown before it.
    CaptureRecord arrived;
    const bool taken = slot_.tryTakeOver(arrived) == nx::HandOverSlot::TakeResult::Taken;
    if (taken)
        for (nx::CaptureObserver* observer : observers_)
            observer->captureTaken(arrived);
    CaptureRecord offered;
    {
        std::lock_guard lock(offeredMutex_);
        offered = std::exchange(offered_, CaptureRecord{});
    }
    if (offered.valid != 0 || (taken && followNewest_)) {
        working_ = offered.valid != 0 ? std::move(offered) : std::move(arrived);
        workingFromShown_ = false;
        const std::uint32_t count = working_.sampleCount;
        if (centreSample_ >= count)
            queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, count == 0 ? 0 : count - 1));
        redrawNeeded_ = 1;
        prepareNeeded_ = 1;
        return;
    }
    nx::LockHold hold(displayLock_);
    working_ = shown_;
    workingFromShown_ = true;
    workingGeneration_ = shownGeneration_;
}

void CNXDoc::applyDisplayCommand(const EngineCommand& c)
{
    using namespace nx::op;
    switch (c.opcode) {
    case ZoomIn:
        requestedZoom_ = zoom_ * zoomFactor_;
        prepareNeeded_ = 1;
        break;
    case ZoomOut:
        requestedZoom_ = zoom_ / zoomFactor_;
        prepareNeeded_ = 1;
        break;
    case SetZoom:
        // The record about to be shown: the shown capture, or the capture
        // taken over in this pass.
        requestedZoom_ = c.value;
        centreSample_ = working_.sampleCount >> 1;
        prepareNeeded_ = 1;
        break;
    case SetCentre:
        centreSample_ = c.position;
        if (preparer_ != nullptr) {
            nx::LockHold hold(displayLock_);
            preparer_->recentre(c.position);
        }
        redrawNeeded_ = 1;
        break;
    case ApplyBusList:
        displayQueue_.withLock([&] { stagedBuses_ = pendingBuses_; });
        prepareNeeded_ = 1;
        busListChanged_ = 1;
        break;
    default:
        break; // not a display command: taken and ignored
    }
}

void CNXDoc::publish()
{
    const double zoom = requestedZoom_;

    bool reduced = false;
    if (zoom <= 0.1 && preparer_ != nullptr && working_.hasSamples()) {
        std::vector<std::uint32_t> masks;
        auto collect = [&masks](const CNXSignal& list) {
            for (const BusRecord& r : list.records())
                masks.push_back(r.channelMask);
        };
        if (busListChanged_ != 0) {
            collect(stagedBuses_);
        } else {
            nx::LockHold hold(displayLock_);
            collect(displayedBuses_);
        }
        reduced = preparer_->prepare(working_, zoom, masks);
    }

    CaptureRecord previous; // let go of after the lock
    bool superseded = false;
    {
        nx::LockHold hold(displayLock_);
        // A copy of the shown capture that a run start has cleared since is
        // not put back.
        const bool stale = workingFromShown_ && workingGeneration_ != shownGeneration_;
        if (!stale) {
            previous = std::exchange(shown_, std::move(working_));
            shownSampleCount_ = shown_.sampleCount;
        }
        // A workspace loaded during this pass replaced the records and the
        // zoom: what was prepared for the old ones is not put in, and the
        // next pass rebuilds.
        superseded = displayStateReplaced_ != 0;
        if (superseded) {
            busListChanged_ = 0;
        } else {
            zoom_ = zoom;
            if (busListChanged_ != 0) {
                displayedBuses_ = stagedBuses_;
                post(nx::kMsgRepaintNames, 0, 0);
                busListChanged_ = 0;
            }
            if (reduced)
                preparer_->install(centreSample_, zoom);
        }
    }
    if (reduced && !superseded)
        preparer_->releaseRetired();
    working_ = CaptureRecord{};
    workingFromShown_ = false;
    redrawNeeded_ = 1;
    prepareNeeded_ = 0;
}
