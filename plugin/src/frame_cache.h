#pragma once
// The frames of the last few captures and settings decoded. The drawing
// functions are called at every paint; decoding is done once per key.
#include <nx/decode/frame.h>

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace nx::plugin {

struct CacheKey {
    int kind = 0;                      // 0 I2C, 1 UART, 2 SPI
    const std::uint32_t* samples = nullptr;
    std::uint32_t count = 0;
    std::array<std::int64_t, 8> settings{};
    bool operator==(const CacheKey&) const = default;
};

using SharedFrames = std::shared_ptr<const nx::decode::Frames>;

class FrameCache {
public:
    // The frames kept for `key`, or null.
    SharedFrames find(const CacheKey& key);
    // Decodes (outside the lock) unless kept, keeps and returns the frames;
    // null when `decode` gave up (cancelled).
    SharedFrames obtain(const CacheKey& key, const std::function<SharedFrames()>& decode);
    void clear();
    // Drops the frames found in one sample array.
    void forget(const std::uint32_t* samples);

private:
    static constexpr std::size_t kKept = 16;
    std::mutex mutex_;
    std::list<std::pair<CacheKey, SharedFrames>> entries_; // most recent first
};

// The library's one cache: the C functions keep no other state.
FrameCache& frameCache();

} // namespace nx::plugin
