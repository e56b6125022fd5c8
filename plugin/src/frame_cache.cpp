/*
 * Keeps up to 16 decoded frame sets in a list ordered most recent first, with every access to the
 * list under one mutex. A lookup moves a hit to the front, and an insert goes at the front and
 * drops entries from the back past the limit. Decoding runs without the lock held, and removed
 * entries are released only after the lock is let go.
 */
#include "frame_cache.h"

namespace nx::plugin {

SharedFrames FrameCache::find(const CacheKey& key)
{
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second;
        }
    }
    return nullptr;
}

SharedFrames FrameCache::obtain(const CacheKey& key, const std::function<SharedFrames()>& decode)
{
    if (SharedFrames kept = find(key)) {
        return kept;
    }
    SharedFrames frames = decode();
    if (!frames) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    entries_.emplace_front(key, frames);
    while (entries_.size() > kKept) {
        entries_.pop_back();
    }
    return frames;
}

void FrameCache::clear()
{
    std::list<std::pair<CacheKey, SharedFrames>> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(entries_);
    }
}

void FrameCache::forget(const std::uint32_t* samples)
{
    // Declared before the lock so that the spliced-out frames are destroyed after the mutex is
    // released.
    std::list<std::pair<CacheKey, SharedFrames>> old;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto next = std::next(it);
        if (it->first.samples == samples) {
            old.splice(old.end(), entries_, it);
        }
        it = next;
    }
}

FrameCache& frameCache()
{
    static FrameCache cache;
    return cache;
}

} // namespace nx::plugin
