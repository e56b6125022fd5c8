#include "nx/view/reducing_preparer.h"

namespace nx::view {

bool ReducingPreparer::prepare(const CaptureRecord& capture, double requestedZoom,
                               std::span<const std::uint32_t> channelMasks)
{
    pending_.reset();
    if (!capture.hasSamples()) {
        return false;
    }
    pending_ = prepareReduction(capture.samples.get(), capture.sampleCount, requestedZoom,
                                channelMasks);
    return pending_ != nullptr;
}

void ReducingPreparer::install(std::uint32_t centreSample, double zoom)
{
    if (!pending_) {
        return;
    }
    installReduction(display_, *pending_, centreSample, zoom);
    retired_ = std::move(pending_); // now holds the arrays that were replaced
}

void ReducingPreparer::releaseRetired()
{
    retired_.reset();
}

void ReducingPreparer::appendEmptyBusEntry()
{
    display_.reducedBusWords.emplace_back();
}

void ReducingPreparer::eraseBusEntry(std::size_t index)
{
    auto& entries = display_.reducedBusWords;
    if (index < entries.size()) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void ReducingPreparer::recentre(std::uint32_t centreSample)
{
    recentreReduction(display_, centreSample);
}

void ReducingPreparer::recordsReplaced(std::size_t recordCount)
{
    // Nothing reduced is drawn until the next rebuild; the arrays let go of
    // here are small next to a capture.
    display_.samplesPerPixel = 1;
    display_.reducedBusWords.clear();
    display_.reducedBusWords.resize(recordCount);
}

} // namespace nx::view
