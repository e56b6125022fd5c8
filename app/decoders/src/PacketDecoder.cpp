/*
 * Runs PacketTable::decode for the shown capture on one worker thread and hands the result to the
 * ready callback. follow builds a key from the capture, the wanted lines and the decoders'
 * revision, and compares it with the last key. It restarts the decode only when the key changed.
 * stop cancels the decode and joins the worker; forget also drops the key, so the next follow
 * decodes again.
 */
#include "nx/decoders/PacketDecoder.h"

#include <nx/protocols/decode_watch.h>

#include <chrono>

namespace nx::decoders {

PacketDecoder::PacketDecoder(std::function<void(PacketResult)> ready) : ready_(std::move(ready)) {}

PacketDecoder::~PacketDecoder()
{
    stop();
}

// Samples are compared by ownership, not by address. An array that has since been freed never
// matches, unless the shown capture has none either.
bool PacketDecoder::sameAs(const Key& k, const CaptureRecord& shown, const std::vector<PacketLine>& lines) const
{
    if (!k.valid)
        return false;
    const bool sameArray = !k.samples.owner_before(shown.samples) && !shown.samples.owner_before(k.samples);
    const bool hadSamples = !k.samples.expired() || shown.samples == nullptr;
    return sameArray && hadSamples && k.count == shown.sampleCount && k.rateIndex == shown.rateIndex &&
           k.triggerSample == shown.triggerSample && k.revision == nx::protocols::decodersRevision() &&
           k.lines == lines;
}

bool PacketDecoder::follow(const CaptureRecord& shown, const DecoderSettings& settings)
{
    PacketLines wanted = packetLines(settings, shown.rateIndex);
    // A capture without samples is treated as an empty one, so its key matches later empty
    // captures.
    CaptureRecord capture = shown.hasSamples() ? shown : CaptureRecord{};
    if (sameAs(key_, capture, wanted.lines))
        return false;
    stop();
    key_ = Key{capture.samples, capture.sampleCount, capture.rateIndex, capture.triggerSample, wanted.lines,
               nx::protocols::decodersRevision(), true};
    // Without samples the callback runs on the calling thread, with no table and only the
    // settings' problems.
    if (!capture.hasSamples()) {
        if (ready_)
            ready_({nullptr, std::move(wanted.problems)});
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    __atomic_store_n(&cancel_, 0, __ATOMIC_RELAXED);
    // The lambda holds a copy of the capture, which keeps its samples alive until the decode ends.
    // The callback is then called on the worker thread.
    worker_ = std::jthread([this, capture, wanted = std::move(wanted)]() mutable {
        const std::span<const std::uint32_t> words(capture.samples.get(), capture.sampleCount);
        auto table = PacketTable::decode(words, capture.rateIndex, capture.triggerSample, std::move(wanted.lines),
                                         &cancel_);
        const std::weak_ptr<const std::uint32_t[]> samples = capture.samples;
        capture.samples.reset(); // the capture may go as soon as its frames are found
        // The result carries only a weak pointer, so the table does not keep the capture's array
        // alive.
        const bool cancelled = __atomic_load_n(&cancel_, __ATOMIC_RELAXED) != 0;
        // Framework decoders that cannot read this capture (an external clock, say) say why.
        for (const std::string& p : table->problems())
            wanted.problems.push_back(p);
        // A cancelled decode reports nothing, not even its partial table.
        if (!cancelled && ready_)
            ready_({std::move(table), std::move(wanted.problems), samples, capture.sampleCount, capture.rateIndex,
                    capture.triggerSample});
        std::lock_guard lock(mutex_);
        running_ = false;
    });
    return true;
}

void PacketDecoder::forget()
{
    stop();
    key_ = {};
}

void PacketDecoder::stop()
{
    __atomic_store_n(&cancel_, 1, __ATOMIC_RELAXED); // read by the decoders on the worker
    if (worker_.joinable())
        worker_.join();
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool PacketDecoder::busy() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

// Polls busy every millisecond, then joins the finished worker.
void PacketDecoder::waitIdle()
{
    while (busy())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (worker_.joinable())
        worker_.join();
}

} // namespace nx::decoders
