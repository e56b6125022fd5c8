#pragma once
// The inner loop every decoder shares: find the next sample where some
// masked bits differ from a reference value.
#include <cstddef>
#include <cstdint>

namespace nx::decode::detail {

// First index in [from, count) whose word differs from `ref` in the bits of
// `mask`; count when there is none. Looks at a few words one by one (busy
// lines change often), then at blocks of 32 at a time.
inline std::uint32_t findChange(const std::uint32_t* w, std::uint32_t from, std::uint32_t count,
                                std::uint32_t mask, std::uint32_t ref)
{
    if (from >= count) {
        return count;
    }
    ref &= mask;
    std::uint32_t i = from;
    const std::uint32_t near = count - from > 8 ? from + 8 : count;
    for (; i < near; ++i) {
        if ((w[i] & mask) != ref) {
            return i;
        }
    }
    constexpr std::uint32_t kBlock = 32;
    while (count - i >= kBlock) {
        std::uint32_t any = 0;
        for (std::uint32_t k = 0; k < kBlock; ++k) {
            any |= (w[i + k] ^ ref) & mask;
        }
        if (any != 0) {
            break;
        }
        i += kBlock;
    }
    for (; i < count; ++i) {
        if ((w[i] & mask) != ref) {
            return i;
        }
    }
    return count;
}

// Checks the cancel flag once per stretch of samples.
class CancelCheck {
public:
    explicit CancelCheck(const volatile std::int32_t* flag) : flag_(flag) {}
    bool stop(std::uint32_t position)
    {
        if (flag_ == nullptr || position < next_) {
            return false;
        }
        next_ = position + (1u << 20);
        // Another thread sets the flag: an atomic read of the plain word.
        return __atomic_load_n(flag_, __ATOMIC_RELAXED) != 0;
    }

private:
    const volatile std::int32_t* flag_;
    std::uint32_t next_ = 0;
};

inline bool validChannel(int c) { return c >= 0 && c < 32; }

// Room for the frames of busy traffic (a frame every 32 samples): address
// space only, pages are touched as frames arrive, and the list does not move.
inline std::size_t frameReserve(std::uint32_t count) { return count / 32 + 16; }

} // namespace nx::decode::detail

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nx::decode::detail {

// Calls visit(i) for every sample i in [from, count), from >= 1, where the
// detector sees an event between word i - 1 and word i. Detectors have
//   bool scalar(std::uint32_t cur, std::uint32_t prev) const;
// and, with SSE2, a four-lane form that leaves a lane non-zero on an event:
//   __m128i lanes(__m128i cur, __m128i prev) const;
// Blocks of 64 samples become a bit mask first; only its set bits are
// visited, so quiet stretches and changes nobody cares about cost little.
template <typename Detector, typename Visit>
void forEachEvent(const std::uint32_t* w, std::uint32_t from, std::uint32_t count,
                  const Detector& detector, CancelCheck& cancel, Visit&& visit)
{
    std::uint32_t i = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (i < count && count - i >= 64) {
        if (cancel.stop(i)) {
            return;
        }
        std::uint64_t events = 0;
        for (std::uint32_t k = 0; k < 64; k += 4) {
            const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i + k));
            const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i + k - 1));
            const __m128i quiet = _mm_cmpeq_epi32(detector.lanes(cur, prev), zero);
            const auto mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(quiet)));
            events |= static_cast<std::uint64_t>(~mask & 0xFu) << k;
        }
        while (events != 0) {
            const int k = __builtin_ctzll(events);
            events &= events - 1;
            visit(i + static_cast<std::uint32_t>(k));
        }
        i += 64;
    }
#endif
    for (; i < count; ++i) {
        if (cancel.stop(i)) {
            return;
        }
        if (detector.scalar(w[i], w[i - 1])) {
            visit(i);
        }
    }
}

} // namespace nx::decode::detail
