#pragma once
// Progress and cancelling for a file read on a worker thread.
#include <atomic>
#include <cstdint>

namespace nx::files {

struct LoadControl {
    // Bytes of the file dealt with so far, out of `totalBytes` (set by the
    // reader before it starts). A reader that walks a file twice counts
    // each walk as half.
    std::atomic<std::uint64_t> bytesDone{0};
    std::atomic<std::uint64_t> totalBytes{0};
    // Set by the user-interface thread; the reader then stops with an error.
    std::atomic<bool> cancel{false};

    bool cancelled() const { return cancel.load(std::memory_order_relaxed); }
};

inline constexpr const char* kLoadCancelled = "cancelled";

} // namespace nx::files
