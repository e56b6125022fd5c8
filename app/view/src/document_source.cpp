/*
 * Hands the callback a FrameData whose pointers refer to the capture and records reached through
 * the DisplayDataAccess, which exists only for the duration of the call.
 */
#include "nx/view/document_source.h"

#include <nx/acquisition/CNXDoc.h>

namespace nx::view {

void DocumentFrameSource::withData(const std::function<void(const FrameData&)>& use)
{
    DisplayDataAccess access = doc_.lockDisplayData();
    FrameData d;
    d.capture = &access.shownCapture();
    d.reduced = preparer_ != nullptr ? &preparer_->display() : nullptr;
    d.records = &access.displayedBuses().records();
    d.centreSample = doc_.centreSample();
    d.zoom = doc_.zoom();
    use(d);
}

} // namespace nx::view
