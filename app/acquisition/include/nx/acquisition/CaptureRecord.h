#pragma once
// One capture as the store passes it on: the sample words (one 32-bit word
// per sample, bit n = channel n) are shared, never copied.
#include <cstdint>
#include <memory>

using SampleArray = std::shared_ptr<const std::uint32_t[]>;

struct CaptureRecord {
    std::int32_t valid = 0;            // 1 when the record holds a capture
    SampleArray samples;               // none until a capture arrives
    std::uint32_t sampleCount = 2048;  // words in the array (depth at capture time)
    std::int32_t rateIndex = 17;       // rate the capture was taken with
    std::uint32_t triggerSample = 1024;

    bool hasSamples() const { return valid != 0 && samples != nullptr; }
    // Sample word s; the caller checks hasSamples() and s < sampleCount.
    std::uint32_t word(std::uint32_t s) const { return samples[s]; }
};
