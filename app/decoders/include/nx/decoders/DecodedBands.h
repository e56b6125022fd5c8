#pragma once
// The view's decoded bands: under each data line whose decoder line is on,
// the matching QZPlugIn function draws the band from the shown capture.
//
// Frames are found once per capture and settings. Captures small enough are
// decoded inside the first paint that shows them (by the plug-in); deeper
// ones are prepared on a worker thread while the band reads "Decoding...",
// and the view is repainted when they are ready. A new capture cancels a
// preparation in flight and drops the frames kept for the previous one.
#include "nx/decoders/DecoderLineInfo.h"
#include "nx/decoders/DecoderSettings.h"
#include "nx/decoders/ProtocolBands.h"

#include <nx/acquisition/CaptureRecord.h>
#include <nx/view/frame.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace nx::decoders {

// One band's call into QZPlugIn: which function and every setting it takes.
struct BandCall {
    DecoderRole role = DecoderRole::None;
    std::array<std::int64_t, 10> settings{}; // the decoding settings, as a key
    std::uint32_t dataColor = 0;
};

class DecodedBands final : public nx::view::DecodedRowPainter {
public:
    // `repaint` asks for the view to be repainted; it is called from the
    // worker thread, so it must only post.
    DecodedBands(const DecoderSettings& settings, std::function<void()> repaint);
    ~DecodedBands() override;
    DecodedBands(const DecodedBands&) = delete;
    DecodedBands& operator=(const DecodedBands&) = delete;

    bool hasDecodedRow(const BusRecord& record) const override;
    void draw(nx::Surface& surface, const nx::Rect& row, const BusRecord& record,
              const nx::view::RowData& data) override;
    // The bands of the decoder framework's instances (ProtocolBands).
    nx::view::BandPlaces bandPlaces(const std::vector<BusRecord>& records) const override;
    void drawBand(nx::Surface& surface, const nx::Rect& row, int band, const nx::view::RowData& data) override;

    // A preparation is queued or running.
    bool preparing() const;
    // Waits until no preparation is left (tests, shutdown).
    void waitIdle();

private:
    struct Job {
        BandCall call;
        SampleArray samples; // kept alive while it is decoded
        std::uint32_t count = 0;
    };

    void followCapture(const CaptureRecord& capture);
    void stopWorker();
    // Queues the preparation unless it is queued, running, or failed.
    void queue(Job job);
    void work();

    const DecoderSettings& settings_;
    std::function<void()> repaint_;

    std::weak_ptr<const std::uint32_t[]> capture_; // the capture the frames belong to
    const std::uint32_t* captureWords_ = nullptr;
    std::uint32_t captureCount_ = 0;

    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    using Key = std::pair<int, std::array<std::int64_t, 10>>;
    std::set<Key> queued_; // queued or running
    std::set<Key> failed_; // settings that cannot be decoded
    bool running_ = false;
    volatile std::int32_t cancel_ = 0;
    std::jthread worker_;
    ProtocolBands protocols_;
};

// The call for a line role from the settings and the capture's rate index.
BandCall bandCall(const DecoderSettings& settings, DecoderRole role, std::int32_t rateIndex);

} // namespace nx::decoders
