/*
 * Holds process-wide state for long-running decodes and a revision counter for decoder changes. A
 * LongDecode marks a decode as running for as long as it lives, and publishes its name and
 * per-mille progress in globals that longDecodeState() reads from any thread. stopLongDecodes()
 * bumps a stop counter, and each LongDecode compares that counter with the value it captured when
 * it was built, so only decodes already running see the request. ProgressListener installs a
 * callback for the current thread, and progress() calls it on that same thread.
 */
#include "nx/protocols/decode_watch.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace nx::protocols {

namespace {

std::atomic<std::uint32_t> g_stops{0};
std::atomic<std::uint64_t> g_revision{0};
std::atomic<int> g_running{0};
std::atomic<int> g_permille{0};
std::mutex g_nameLock;
std::string g_name;
thread_local ProgressListener* t_listener = nullptr;

} // namespace

// Snapshotting the stop counter here means a stop asked before this point is not seen. When
// decodes overlap, the last one built owns the shown name and resets progress, while the running
// count includes them all.
LongDecode::LongDecode(std::string name) : stops_(g_stops.load())
{
    {
        const std::lock_guard hold(g_nameLock);
        g_name = std::move(name);
    }
    g_permille.store(0);
    g_running.fetch_add(1);
}

LongDecode::~LongDecode()
{
    g_running.fetch_sub(1);
}

void LongDecode::progress(std::uint64_t done, std::uint64_t total)
{
    // A total of 0 reads as complete, and done is clamped to total. For example, done 37 of 200
    // gives 185 permille; the listener fires only when the per-cent value (185 / 10 = 18) differs
    // from the previous store's.
    const int permille = total == 0 ? 1000 : static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total);
    // The listener hears of whole per cent steps only: a repaint each.
    if (g_permille.exchange(permille) / 10 != permille / 10 && t_listener != nullptr)
        t_listener->changed_(t_listener->context_);
}

bool LongDecode::stopRequested() const
{
    // Any stopLongDecodes() call after construction makes this true, and it stays true for the
    // rest of this object's life.
    return g_stops.load(std::memory_order_relaxed) != stops_;
}

LongDecodeState longDecodeState()
{
    LongDecodeState s;
    s.running = g_running.load();
    s.permille = g_permille.load();
    const std::lock_guard hold(g_nameLock);
    s.name = g_name;
    return s;
}

void stopLongDecodes()
{
    g_stops.fetch_add(1);
}

// Listeners nest per thread: each remembers the one it covers, so they must be destroyed in
// reverse order and on the thread that built them.
ProgressListener::ProgressListener(void (*changed)(void*), void* context)
    : changed_(changed), context_(context), outer_(t_listener)
{
    t_listener = this;
}

ProgressListener::~ProgressListener()
{
    t_listener = outer_;
}

std::uint64_t decodersRevision()
{
    return g_revision.load();
}

void decodersChanged()
{
    g_revision.fetch_add(1);
}

} // namespace nx::protocols
