#pragma once
// The one-place slot between the device thread and the display-preparation
// thread, with its new-data flag and its lock. The device thread waits for
// the lock; the display-preparation thread only tries it.
#include "nx/acquisition/BinaryLock.h"
#include "nx/acquisition/CaptureRecord.h"

namespace nx {

class HandOverSlot {
public:
    enum class TakeResult { Busy, Nothing, Taken };

    // Fills the slot (dropping a capture that was never taken) and sets the
    // new-data flag.
    void handOver(CaptureRecord capture);
    // Sets the new-data flag (a run start does this).
    void markReady();
    // Without waiting: moves a waiting capture into `into` and empties the
    // slot. Busy when the lock is held elsewhere.
    TakeResult tryTakeOver(CaptureRecord& into);
    // Under the lock: the new-data flag and whether the slot holds a capture.
    bool captureReady();
    bool holdsCapture();

private:
    BinaryLock lock_;
    CaptureRecord slot_;
    int captureReady_ = 0;
};

} // namespace nx
