#pragma once
// Told of every capture the engine takes from the instrument, on the
// display-preparation thread, whether or not it is shown (the capture
// history keeps them this way). Keep it quick: it runs inside a pass.
#include "nx/acquisition/CaptureRecord.h"

namespace nx {

class CaptureObserver {
public:
    virtual ~CaptureObserver() = default;
    virtual void captureTaken(const CaptureRecord& capture) = 0;
};

} // namespace nx
