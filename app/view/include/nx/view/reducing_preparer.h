#pragma once
// The view's side of the display-preparation thread: it builds the reduced
// data for the document (see nx::DisplayPreparer) and owns it. The paint
// reads display() under the document's display-data lock.
#include "nx/view/reduction.h"

#include <nx/acquisition/DisplayPreparer.h>

#include <memory>

namespace nx::view {

class ReducingPreparer final : public nx::DisplayPreparer {
public:
    bool prepare(const CaptureRecord& capture, double requestedZoom,
                 std::span<const std::uint32_t> channelMasks) override;
    void install(std::uint32_t centreSample, double zoom) override;
    void releaseRetired() override;
    void recentre(std::uint32_t centreSample) override;
    void recordsReplaced(std::size_t recordCount) override;

    // Read under the display-data lock.
    const ReducedDisplay& display() const { return display_; }

    // A record was appended to or removed from displayedBuses outside a
    // rebuild (the decoders' records): the per-record reduced entries follow,
    // so they stay parallel to the list. Called under the display-data lock.
    void appendEmptyBusEntry();
    void eraseBusEntry(std::size_t index);

private:
    ReducedDisplay display_;
    std::unique_ptr<PreparedReduction> pending_; // built, not yet swapped in
    std::unique_ptr<PreparedReduction> retired_; // swapped out, not yet released
};

} // namespace nx::view
