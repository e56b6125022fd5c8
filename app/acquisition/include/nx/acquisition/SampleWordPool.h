#pragma once
// Arrays of sample words for captures.
//
// Large arrays are anonymous mappings on huge pages where the system allows
// it. Filling a fresh mapping costs a page fault and a kernel page clear per
// page, which for the largest capture takes longer than the fetch itself; so
// the pool keeps the most recently released large array and hands it out
// again for the next capture of the same size. For the first capture (or
// one of another size) prepare() maps the array and faults its pages in
// while the instrument is still capturing, so the fetch finds it ready.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace nx {

class SampleWordPool : public std::enable_shared_from_this<SampleWordPool> {
public:
    SampleWordPool() = default;
    ~SampleWordPool();
    SampleWordPool(const SampleWordPool&) = delete;
    SampleWordPool& operator=(const SampleWordPool&) = delete;

    // An array of `count` words (at least one) for a fetch to fill; null
    // when memory runs out. A fresh array is all zeros; a recycled one holds
    // the words of an earlier capture, which the fetch overwrites entirely
    // (a fetch that fails drops the array).
    std::shared_ptr<std::uint32_t[]> allocate(std::size_t count);

    // Makes a spare array of `count` words ready for the next allocate() of
    // that size: mapped, its pages faulted in and cleared. Nothing to do when
    // the spare has that size already; a spare of another size is released.
    // Small arrays are not prepared. Takes as long as the kernel needs to
    // clear the pages (tens of milliseconds for the deepest capture).
    void prepare(std::size_t count);

    // Bytes held as a spare right now (for tests and diagnostics).
    std::size_t spareBytes();

private:
    struct Recycle;
    void giveBack(void* words, std::size_t bytes);

    std::mutex mutex_; // guards the spare only; never held with another lock
    void* spare_ = nullptr;
    std::size_t spareBytes_ = 0;
};

} // namespace nx
