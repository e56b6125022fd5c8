/*
 * Supplies sample buffers. Small ones come from calloc. Large ones are anonymous mappings aligned
 * to a huge page and rounded up to whole 2 MiB units. prepare maps and faults in one spare ahead
 * of a fetch. allocate takes that spare when its size matches exactly. A buffer's deleter gives it
 * back as the new spare and unmaps any older spare.
 */
#include "nx/acquisition/SampleWordPool.h"

#include <sys/mman.h>

#include <cstdlib>
#include <utility>

namespace nx {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct Free {
    void operator()(std::uint32_t* p) const noexcept { std::free(p); }
};

// A huge-page-aligned anonymous mapping of `bytes` (a multiple of kHugePage).
void* mapAligned(std::size_t bytes)
{
    // One extra huge page is mapped so that an aligned run of `bytes` fits, and the head and tail
    // around it are unmapped. Example: 4 MiB from a base 0x1000 past a 2 MiB boundary trims
    // 0xFF000 bytes in front and 0x101000 behind, 2 MiB in all.
    const std::size_t mapped = bytes + kHugePage;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t aligned = (address + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > address)
        munmap(base, aligned - address);
    const std::size_t tail = (address + mapped) - (aligned + bytes);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE); // advice only
    return reinterpret_cast<void*>(aligned);
}

// Faults in every page of a fresh mapping now rather than one trap a page
// during the fetch; on kernels without MADV_POPULATE_WRITE a write to each
// page does the same.
void faultIn(void* words, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (madvise(words, bytes, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    auto* p = static_cast<volatile unsigned char*>(words);
    for (std::size_t at = 0; at < bytes; at += 4096)
        p[at] = 0;
}

// Example: 67108352 words are 268433408 bytes, which round up to 256 MiB. 1048576 words are
// exactly 4 MiB and stay 4 MiB.
std::size_t roundedBytes(std::size_t count)
{
    const std::size_t bytes = count * sizeof(std::uint32_t);
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}
} // namespace

// The pool is held weakly. If it is gone when the last user lets go, the mapping is unmapped
// instead of being given back.
struct SampleWordPool::Recycle {
    std::weak_ptr<SampleWordPool> pool;
    std::size_t bytes;
    void operator()(std::uint32_t* words) const noexcept
    {
        if (auto owner = pool.lock())
            owner->giveBack(words, bytes);
        else
            munmap(words, bytes);
    }
};

SampleWordPool::~SampleWordPool()
{
    if (spare_ != nullptr)
        munmap(spare_, spareBytes_);
}

// Only one spare is kept. The one it replaces is unmapped after the mutex is released.
void SampleWordPool::giveBack(void* words, std::size_t bytes)
{
    void* older = nullptr;
    std::size_t olderBytes = 0;
    {
        std::lock_guard lock(mutex_);
        older = std::exchange(spare_, words);
        olderBytes = std::exchange(spareBytes_, bytes);
    }
    if (older != nullptr)
        munmap(older, olderBytes);
}

// The bound keeps the rounding and the extra page in mapAligned from overflowing. Sizes under 2
// MiB return at once because allocate uses calloc for them. A spare that already has the right
// size is kept.
void SampleWordPool::prepare(std::size_t count)
{
    if (count > (SIZE_MAX - 2 * kHugePage) / sizeof(std::uint32_t) || count * sizeof(std::uint32_t) < kHugePage)
        return;
    const std::size_t rounded = roundedBytes(count);
    {
        std::lock_guard lock(mutex_);
        if (spare_ != nullptr && spareBytes_ == rounded)
            return;
    }
    void* words = mapAligned(rounded);
    if (words == nullptr)
        return; // the fetch tries again and reports it
    faultIn(words, rounded);
    giveBack(words, rounded);
}

std::size_t SampleWordPool::spareBytes()
{
    std::lock_guard lock(mutex_);
    return spareBytes_;
}

// A count of 0 becomes 1, so a small buffer is still returned. weak_from_this is empty unless the
// pool is owned by a shared_ptr, as DeviceSettings does with make_shared; without that, every
// buffer is unmapped instead of recycled.
std::shared_ptr<std::uint32_t[]> SampleWordPool::allocate(std::size_t count)
{
    if (count == 0)
        count = 1;
    if (count > (SIZE_MAX - 2 * kHugePage) / sizeof(std::uint32_t))
        return nullptr;
    const std::size_t bytes = count * sizeof(std::uint32_t);
    if (bytes < kHugePage) {
        auto* p = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
        return p != nullptr ? std::shared_ptr<std::uint32_t[]>(p, Free{}) : nullptr;
    }
    const std::size_t rounded = roundedBytes(count);
    void* words = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (spare_ != nullptr && spareBytes_ == rounded) {
            words = std::exchange(spare_, nullptr);
            spareBytes_ = 0;
        }
    }
    if (words == nullptr)
        words = mapAligned(rounded);
    if (words == nullptr)
        return nullptr;
    try {
        return std::shared_ptr<std::uint32_t[]>(static_cast<std::uint32_t*>(words),
                                                Recycle{weak_from_this(), rounded});
    } catch (...) {
        munmap(words, rounded);
        return nullptr;
    }
}

} // namespace nx
