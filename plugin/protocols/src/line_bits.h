#pragma once
// One line of a capture packed a bit a sample, 64 samples a word, for the
// decoders that step through a line bit time by bit time: the level at a
// sample is one shift and the next change a count of trailing zeros, where
// reading the samples one by one would cost a load and a branch each. The
// packing reads the capture once, four samples an instruction.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nx::protocols::detail {

class LineBits {
public:
    LineBits(std::span<const std::uint32_t> samples, int channel)
        : n_(static_cast<std::uint32_t>(samples.size())), words_(samples.size() / 64 + 2, 0)
    {
        if (channel < 0 || channel >= 32 || n_ == 0)
            return;
        const std::uint32_t* w = samples.data();
        std::uint32_t i = 0;
#if defined(__SSE2__)
        // Shifting the channel to the sign bit lets a movemask take four samples.
        const __m128i by = _mm_cvtsi32_si128(31 - channel);
        for (; n_ - i >= 64; i += 64) {
            std::uint64_t m = 0;
            for (int q = 0; q < 16; ++q) {
                const __m128i x = _mm_sll_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i + 4 * q)), by);
                m |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(x))) << (4 * q);
            }
            words_[i >> 6] = m;
        }
#endif
        for (; i < n_; ++i)
            if ((w[i] >> channel) & 1u)
                words_[i >> 6] |= std::uint64_t{1} << (i & 63);
        // Past the end the last level carries on, so nothing changes there.
        if (at(n_ - 1)) {
            if ((n_ & 63) != 0)
                words_[n_ >> 6] |= ~std::uint64_t{0} << (n_ & 63);
            for (std::size_t k = (n_ + 63) >> 6; k < words_.size(); ++k)
                words_[k] = ~std::uint64_t{0};
        }
    }

    std::uint32_t size() const { return n_; }
    bool at(std::uint32_t i) const { return ((words_[i >> 6] >> (i & 63)) & 1u) != 0; }
    // The level at a fractional position (rounded to the nearest sample,
    // kept inside the capture).
    bool atTime(double t) const
    {
        if (t < 0)
            t = 0;
        return at(static_cast<std::uint32_t>(std::min<double>(t + 0.5, n_ - 1.0)));
    }
    // First sample in [from, limit) whose level is not `level`; limit when
    // none. limit <= size().
    std::uint32_t nextChange(std::uint32_t from, std::uint32_t limit, bool level) const
    {
        if (from >= limit)
            return limit;
        const std::uint64_t flip = level ? ~std::uint64_t{0} : 0;
        std::size_t k = from >> 6;
        std::uint64_t x = (words_[k] ^ flip) & (~std::uint64_t{0} << (from & 63));
        const std::size_t last = (limit - 1) >> 6;
        while (x == 0) {
            if (k >= last)
                return limit;
            x = words_[++k] ^ flip;
        }
        const auto i = static_cast<std::uint32_t>((k << 6) + static_cast<unsigned>(__builtin_ctzll(x)));
        return i < limit ? i : limit;
    }
    // First sample at or after `from` whose level is not `level`; size() when none.
    std::uint32_t nextChange(std::uint32_t from, bool level) const { return nextChange(from, n_, level); }

private:
    std::uint32_t n_;
    std::vector<std::uint64_t> words_;
};

} // namespace nx::protocols::detail
