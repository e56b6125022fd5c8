#pragma once
// The deepest capture (67108352 samples), built once per benchmark run:
// a 16-bit counter on the low channels and sparse activity on the others.
#include <cstdint>
#include <memory>

namespace nxbench {

inline constexpr std::uint32_t kDeepest = 67108352;

inline std::shared_ptr<const std::uint32_t[]> deepCapture()
{
    static const std::shared_ptr<const std::uint32_t[]> samples = [] {
        std::shared_ptr<std::uint32_t[]> s(new std::uint32_t[kDeepest]);
        std::uint32_t x = 0x7316u;
        for (std::uint32_t i = 0; i < kDeepest; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            s[i] = (i & 0xFFFFu) | ((x & 0x10101u) << 15);
        }
        return std::shared_ptr<const std::uint32_t[]>(s);
    }();
    return samples;
}

} // namespace nxbench
