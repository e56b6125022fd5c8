#include "nx/filter/Pulses.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nx::filter {

namespace {

// The levels of `channel` in 64 samples from `w`, bit k = sample k.
inline std::uint64_t levels64(const std::uint32_t* w, int channel)
{
#if defined(__SSE2__)
    const __m128i shift = _mm_cvtsi32_si128(31 - channel);
    std::uint64_t m = 0;
    for (int k = 0; k < 64; k += 4) {
        const __m128i v = _mm_sll_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k)), shift);
        m |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(v))) << k;
    }
    return m;
#else
    std::uint64_t m = 0;
    for (int k = 0; k < 64; ++k)
        m |= static_cast<std::uint64_t>((w[k] >> channel) & 1u) << k;
    return m;
#endif
}

} // namespace

bool samplesHold(double samples, Op op, double seconds, double seconds2, double samplePeriod)
{
    // In samples, with room for the rounding of a time typed in decimal
    // (200ns at 50 ns a sample is 4 samples, not a hair over or under).
    auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); };
    const double limit = seconds / samplePeriod;
    switch (op) {
    case Op::Eq: return near(samples, limit);
    case Op::Ne: return !near(samples, limit);
    case Op::Lt: return samples < limit && !near(samples, limit);
    case Op::Le: return samples < limit || near(samples, limit);
    case Op::Gt: return samples > limit && !near(samples, limit);
    case Op::Ge: return samples > limit || near(samples, limit);
    case Op::In: {
        const double upper = seconds2 / samplePeriod;
        return (samples > limit || near(samples, limit)) && (samples < upper || near(samples, upper));
    }
    default: return false;
    }
}

bool widthHolds(std::uint32_t samples, Op op, double seconds, double samplePeriod)
{
    return samplesHold(static_cast<double>(samples), op, seconds, 0, samplePeriod);
}

Pulses findPulses(std::span<const std::uint32_t> samples, int channel, bool high, Op op, double seconds,
                              double samplePeriod, const std::atomic<bool>* stop)
{
    Pulses out;
    const std::size_t n = samples.size();
    if (n < 2 || channel < 0 || channel > 31 || samplePeriod <= 0)
        return out;
    // The widths that hold form one range minWidth..maxWidth: find its ends
    // near the limit once, so that each pulse costs two integer compares.
    const double limit = seconds / samplePeriod;
    std::uint64_t minWidth = 1, maxWidth = std::numeric_limits<std::uint32_t>::max();
    const double around = std::floor(std::min(std::max(limit, 0.0), 4.3e9));
    const auto base = static_cast<std::uint64_t>(around);
    if (op == Op::Lt || op == Op::Le) {
        maxWidth = 0;
        for (std::uint64_t w = base + 2; w + 3 > base && w > 0; --w)
            if (widthHolds(static_cast<std::uint32_t>(w), op, seconds, samplePeriod)) {
                maxWidth = w;
                break;
            }
    } else {
        minWidth = maxWidth + 1;
        for (std::uint64_t w = base > 2 ? base - 2 : 1; w <= base + 3; ++w)
            if (widthHolds(static_cast<std::uint32_t>(w), op, seconds, samplePeriod)) {
                minWidth = w;
                break;
            }
    }
    if (minWidth > maxWidth)
        return out;

    const std::uint32_t* w = samples.data();
    std::uint64_t previous = (w[0] >> channel) & 1u; // the level before the block
    std::int64_t lastEdge = -1;                      // no edge seen yet: the first run is cut
    const std::uint64_t wanted = high ? 1u : 0u;
    auto edge = [&](std::size_t at, std::uint64_t levelBefore) {
        if (lastEdge >= 0 && levelBefore == wanted) {
            const auto width = static_cast<std::uint64_t>(at) - static_cast<std::uint64_t>(lastEdge);
            if (width >= minWidth && width <= maxWidth)
                out.push_back({static_cast<std::uint32_t>(lastEdge), static_cast<std::uint32_t>(at - 1)});
        }
        lastEdge = static_cast<std::int64_t>(at);
    };
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        if ((i & 0xFFFFF) == 0) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed))
                return out;
            // After the first block of samples, room for as many pulses again
            // at the same rate: a busy channel's millions of pulses then grow
            // the list once instead of a dozen times.
            if (i == 0x100000 && out.size() > 4096)
                out.reserve(out.size() + out.size() / 8 + static_cast<std::size_t>(
                                static_cast<double>(out.size()) * static_cast<double>(n - i) / static_cast<double>(i)));
        }
        const std::uint64_t m = levels64(w + i, channel);
        std::uint64_t changes = m ^ ((m << 1) | previous);
        previous = m >> 63;
        while (changes != 0) {
            const int k = __builtin_ctzll(changes);
            changes &= changes - 1;
            edge(i + static_cast<std::size_t>(k), ((m >> k) & 1u) ^ 1u);
        }
    }
    for (; i < n; ++i) {
        const std::uint64_t level = (w[i] >> channel) & 1u;
        if (level != previous)
            edge(i, previous);
        previous = level;
    }
    if (out.capacity() / 2 > out.size() && out.capacity() > 65536) // the pulses came in a burst
        out.shrink_to_fit();
    return out;
}

} // namespace nx::filter
