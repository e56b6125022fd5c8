#pragma once
// Keeps the decoded-packet table of the shown capture up to date: follow()
// decodes on a worker thread when the capture or the switched-on lines
// changed since the last table (or a script was read again), cancelling a
// decode in flight that has become stale.
#include "nx/decoders/PacketTable.h"

#include <nx/acquisition/CaptureRecord.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nx::decoders {

struct PacketResult {
    std::shared_ptr<const PacketTable> table; // null: there is no capture
    std::vector<std::string> problems;        // lines that cannot be decoded
    // The capture the table was decoded from, not kept alive by the result
    // (a filter's pulse conditions read its samples while it is shown).
    std::weak_ptr<const std::uint32_t[]> samples;
    std::uint32_t sampleCount = 0;
    std::int32_t rateIndex = 0;
    std::uint32_t triggerSample = 0;
};

class PacketDecoder {
public:
    // `ready` receives every finished result. It is called on the worker
    // thread (or inside follow() when nothing needs decoding): it must only
    // post.
    explicit PacketDecoder(std::function<void(PacketResult)> ready);
    ~PacketDecoder();
    PacketDecoder(const PacketDecoder&) = delete;
    PacketDecoder& operator=(const PacketDecoder&) = delete;

    // Starts decoding `shown` with the switched-on lines of `settings`
    // unless the last table (or the one being made) is of the same capture
    // and lines. True when something new was started.
    bool follow(const CaptureRecord& shown, const DecoderSettings& settings);
    // Drops the table: the next follow() decodes again.
    void forget();

    bool busy() const;
    void waitIdle();

private:
    struct Key {
        std::weak_ptr<const std::uint32_t[]> samples;
        std::uint32_t count = 0;
        std::int32_t rateIndex = 0;
        std::uint32_t triggerSample = 0;
        std::vector<PacketLine> lines;
        std::uint64_t revision = 0; // of the decoders' code (a script read again)
        bool valid = false;
    };
    bool sameAs(const Key& k, const CaptureRecord& shown, const std::vector<PacketLine>& lines) const;
    void stop();

    std::function<void(PacketResult)> ready_;
    Key key_;
    volatile std::int32_t cancel_ = 0;
    mutable std::mutex mutex_;
    bool running_ = false;
    std::jthread worker_;
};

} // namespace nx::decoders
