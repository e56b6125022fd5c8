#pragma once
// Decoders that walk a capture as bit planes, a chunk at a time, so that
// several lines can share one pass over the samples.
#include "nx/decode/decoders.h"

#include "planes.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace nx::decode::detail {

class PlaneWalk {
public:
    virtual ~PlaneWalk() = default;
    // The channels whose planes the walk reads, in the order chunk() gets them.
    virtual std::span<const int> channels() const = 0;
    // Samples [base, base + 64 words) as planes[c][0..words) for the walk's
    // channel c; the first call has base 0.
    virtual void chunk(std::uint32_t base, std::uint32_t words, const std::uint64_t* const* planes) = 0;
    // The capture ended after `count` samples (not called when cancelled).
    virtual void finish(std::uint32_t count) = 0;
};

// With `take`, the frames are handed on a batch at a time instead of kept.
std::unique_ptr<PlaneWalk> i2cWalk(const I2cSettings& s, Frames& out,
                                   const std::function<void(const Frames&)>* take = nullptr);
std::unique_ptr<PlaneWalk> uartWalk(const UartSettings& s, std::uint32_t count, Frames& out);
// Up to four data lines of one bus; out[m] gets the frames of data[m].
std::unique_ptr<PlaneWalk> spiWalk(const SpiSettings& s, std::span<const int> data, Frames* const* out);
// The walks for every usable one of a bus's data lines (reserving room in
// out[l] for dataChannels[l]); lines it cannot decode are left empty.
void addSpiWalks(const SpiSettings& s, std::span<const int> dataChannels, Frames* const* out, std::uint32_t count,
                 std::vector<std::unique_ptr<PlaneWalk>>& walks);

// One pass over the samples for all the walks, each chunk's planes taken
// once for every channel any of them reads. False when cancelled.
bool walkPlanes(Samples samples, std::span<PlaneWalk* const> walks, DecodeControl control);

} // namespace nx::decode::detail
