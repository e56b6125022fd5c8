/*
 * Passes one capture from the device thread to the display thread through a single slot guarded by
 * a binary lock; released captures are freed outside the lock.
 */
#include "nx/acquisition/HandOverSlot.h"

#include <utility>

namespace nx {

// A capture nobody took yet is replaced, so only the newest waits.
void HandOverSlot::handOver(CaptureRecord capture)
{
    CaptureRecord dropped;
    {
        LockHold hold(lock_);
        dropped = std::exchange(slot_, std::move(capture));
        captureReady_ = 1;
    }
    // `dropped` releases a capture nobody took, outside the lock.
}

// Raises the flag without a capture. tryTakeOver needs both the flag and a valid record, so this
// alone gives Nothing.
void HandOverSlot::markReady()
{
    LockHold hold(lock_);
    captureReady_ = 1;
}

// This never waits. If the lock is held, it returns Busy, and the caller tries again on its next
// pass.
HandOverSlot::TakeResult HandOverSlot::tryTakeOver(CaptureRecord& into)
{
    if (!lock_.tryAcquire())
        return TakeResult::Busy;
    CaptureRecord taken;
    const bool moved = captureReady_ == 1 && slot_.valid != 0;
    if (moved) {
        taken = std::exchange(slot_, CaptureRecord{});
        captureReady_ = 0;
    }
    lock_.release();
    if (!moved)
        return TakeResult::Nothing;
    into = std::move(taken); // whatever `into` held is let go outside the lock
    return TakeResult::Taken;
}

bool HandOverSlot::captureReady()
{
    LockHold hold(lock_);
    return captureReady_ != 0;
}

bool HandOverSlot::holdsCapture()
{
    LockHold hold(lock_);
    return slot_.valid != 0;
}

} // namespace nx
