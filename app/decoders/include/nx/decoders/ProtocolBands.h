#pragma once
// The view's bands of the decoder framework's switched-on instances: one
// band per instance, titled with its name and drawn in its colour. A band
// sits under the row of a single-line record showing the instance's first
// input channel, a stacked instance's band under the band of the instance it
// reads, and the others after the last row. The bands are no records: the
// layout's bus list does not hold them, so the workspace keeps them only
// through the decoder settings.
//
// Frames are found once per capture and set of instances: within the paint
// for small captures, on a worker thread for deeper ones while the bands
// read "Decoding..." (with how far a long decode, a user's script, got). A
// new capture, changed instances or a script read again cancel a decode in
// flight; a long decode the user stopped leaves its band saying so.
#include "nx/decoders/DecoderSettings.h"

#include <nx/acquisition/CaptureRecord.h>
#include <nx/protocols/instance.h>
#include <nx/protocols/run.h>
#include <nx/view/frame.h>

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nx::decoders {

struct BandInstance {
    nx::protocols::Instance instance; // named
    std::uint32_t color = 0;
};

// The switched-on instances that read, named as the table names them; none
// when their names clash (the table says why).
std::vector<BandInstance> bandInstances(const DecoderSettings& settings);

// Where each band goes among the records (nx/view/rows.h).
nx::view::BandPlaces bandPlaces(const std::vector<BandInstance>& bands, const std::vector<BusRecord>& records);

// The band instances of the settings, read again only when the instances
// changed since the last call. For the user-interface thread.
class BandList {
public:
    explicit BandList(const DecoderSettings& settings) : settings_(settings) {}
    const std::vector<BandInstance>& bands() const;

private:
    const DecoderSettings& settings_;
    mutable std::vector<ProtocolDecoderSetting> seen_;
    mutable std::vector<BandInstance> bands_;
    mutable bool read_ = false;
};

// Captures up to this many samples are decoded within the paint.
inline constexpr std::uint32_t kInlineBandSamples = 1u << 20;

class ProtocolBands {
public:
    // `repaint` is called from the worker thread when frames are ready: it
    // must only post.
    ProtocolBands(const DecoderSettings& settings, std::function<void()> repaint);
    ~ProtocolBands();
    ProtocolBands(const ProtocolBands&) = delete;
    ProtocolBands& operator=(const ProtocolBands&) = delete;

    nx::view::BandPlaces places(const std::vector<BusRecord>& records) const;
    QString title(int band) const;
    void draw(nx::Surface& surface, const nx::Rect& row, int band, const nx::view::RowData& data);

    bool preparing() const;
    void waitIdle();

private:
    struct Decoded {
        std::weak_ptr<const std::uint32_t[]> samples;
        std::uint32_t count = 0;
        std::int32_t rateIndex = 0;
        std::uint64_t revision = 0;     // of the decoders' code (a script read again)
        std::vector<std::string> texts; // the instances' text forms
        std::vector<nx::protocols::InstanceFrames> frames;
        std::vector<std::vector<std::uint32_t>> reach;
    };
    bool matches(const Decoded& d, const CaptureRecord& capture, const std::vector<std::string>& texts) const;
    void start(const CaptureRecord& capture, std::vector<nx::protocols::Instance> instances,
               std::vector<std::string> texts);
    void stop();

    BandList list_;
    std::function<void()> repaint_;

    mutable std::mutex mutex_;
    std::shared_ptr<const Decoded> ready_; // the last frames found
    std::shared_ptr<Decoded> pending_;     // the key of the decode in flight (frames empty)
    bool running_ = false;
    volatile std::int32_t cancel_ = 0;
    std::jthread worker_;
};

} // namespace nx::decoders
