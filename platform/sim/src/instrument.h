#pragma once
// One simulated instrument: its firmware's view of the three driver
// requests. Every member locks the instrument, so a device thread and a
// test or user interface may call at once.
#include "capture.h"
#include "nx/clock.h"
#include "nx/sim/simulated_backend.h"
#include "reply.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace nx::sim {

class Instrument {
public:
    // `now` gives the present time on the signal time line in picoseconds;
    // `scene` the signals on the inputs.
    explicit Instrument(std::function<std::int64_t()> now, Scene scene = Scene::Default);

    bool vendorRequest(const std::uint8_t* header, std::size_t headerSize, const void* data, std::size_t dataSize);
    bool bulkWrite(const std::uint8_t* bytes, std::size_t size, std::uint32_t* written);
    bool bulkRead(void* out, std::size_t outSize, std::uint32_t* returned);
    // The many-packet read (nx/packet_reads.h): the packets bulkRead would
    // send one by one, straight into `out`.
    bool bulkReadPackets(const void* in, std::size_t inSize, void* out, std::size_t outSize,
                         std::uint32_t* returned);

    std::optional<Image> lastImage() const;
    std::optional<CaptureInfo> captureInfo() const;
    Counters counters() const;
    void setFaults(const Faults& faults);

    void unplug() { plugged_ = false; }
    bool plugged() const { return plugged_; }

private:
    void frame(const Image& image);
    std::array<std::uint32_t, 256> statusBlock(std::int64_t now);

    std::function<std::int64_t()> now_;
    Scene scene_;
    std::atomic<bool> plugged_{true};
    mutable std::mutex mutex_;
    std::optional<Image> image_;
    std::optional<Configuration> config_;
    std::unique_ptr<Capture> capture_;
    std::optional<Reply> reply_;
    Faults faults_;
    Counters counters_;
};

} // namespace nx::sim
