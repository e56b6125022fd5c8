#pragma once
// Decodes a capture with the instances of a set-up: each instance on its own
// (glitch-filtered) view of the samples, stacked instances on the frames of
// the instance they name.
#include "nx/protocols/instance.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nx::protocols {

struct InstanceFrames {
    Frames frames;
    std::string error; // why this instance could not decode the capture
};

// Frames of instances[i] at [i]. Instances must be named (nameInstances).
std::vector<InstanceFrames> decodeInstances(const std::vector<Instance>& instances,
                                            std::span<const std::uint32_t> samples, double samplePeriod,
                                            const volatile std::int32_t* cancel = nullptr);

// The samples with every pulse narrower than `minSamples` on a channel of
// `mask` removed (the line keeps its level from before the pulse). Returns
// `samples` itself when nothing needs removing, else a view of `storage`.
std::span<const std::uint32_t> removeGlitches(std::span<const std::uint32_t> samples, std::uint32_t mask,
                                              std::uint32_t minSamples, std::vector<std::uint32_t>& storage);

} // namespace nx::protocols
