#pragma once
// Clocked protocols (debug ports, management interfaces): the levels of all
// lines at each chosen edge of a clock line, found a block at a time so a
// decoder can look a few bits ahead and step back when a pattern fails.
// A decoder that frames its bits with another line (a chip select) has
// that line's changes found in the same pass.
#include "bits.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <span>
#include <vector>

namespace nx::protocols::detail {

class ClockEdges {
public:
    // `watch`, when a channel, is a line whose changes watchChanges() reports.
    ClockEdges(std::span<const std::uint32_t> samples, int clock, bool rising, const volatile std::int32_t* cancel,
               int watch = -1)
        : w_(samples.data()), clock_(samples, clock), watch_(samples, watch),
          clockChannel_(clock >= 0 && clock < 32 ? clock : 0), watchChannel_(watch >= 0 && watch < 32 ? watch : -1),
          rising_(rising), cancel_(cancel)
    {
    }

    // Whether the capture has an edge k (counted from the first).
    bool has(std::size_t k)
    {
        while (k - base_ >= count_)
            if (!more())
                return false;
        return true;
    }
    // The edges found so far: those before this one may be read without has().
    std::size_t known() const { return base_ + count_; }
    // The sample of edge k and the levels there; k must have been checked with has().
    std::uint32_t at(std::size_t k) const { return at_[k - base_]; }
    std::uint32_t word(std::size_t k) const { return w_[at_[k - base_]]; }
    bool level(std::size_t k, std::uint32_t bit) const { return (word(k) & bit) != 0; }
    // Edges before k are no longer needed.
    void drop(std::size_t k)
    {
        const std::size_t n = k - base_;
        if (n >= 4096 && n * 2 >= count_) {
            std::copy(at_.begin() + static_cast<std::ptrdiff_t>(n), at_.begin() + static_cast<std::ptrdiff_t>(count_),
                      at_.begin());
            count_ -= n;
            base_ = k;
        }
    }
    bool cancelled() { return cancel_.stop(next_); }
    // How often the watched line changed (a sample's level differing from
    // the one before) after the sample given the last time and at or before
    // `at`, the sample of an edge that has() found; from the capture's start
    // the first time.
    std::size_t watchChanges(std::uint32_t at)
    {
        const std::size_t from = changesTaken_;
        while (changesTaken_ < changes_.size() && changes_[changesTaken_] <= at)
            ++changesTaken_;
        return changesTaken_ - from;
    }
    std::uint32_t size() const { return clock_.size(); }

private:
    bool more() { return watchChannel_ >= 0 ? find<true>() : find<false>(); }

    // Finds the next edges, 16 samples at a time: the clock's levels as a
    // bit mask, edges where a bit differs from the one before it; with
    // Watch, the watched line's changes the same way.
    template <bool Watch>
    bool find()
    {
        if (done_ || cancel_.stop(next_))
            return false;
        const std::size_t had = count_;
        // A batch ends after the block that brings it to kBatch edges; a
        // block adds at most 8 (one kind of edge in 16 samples) and the
        // stores below write up to 3 past the last.
        if (at_.size() < had + kBatch + 16)
            at_.resize(had + kBatch + 16);
        if (Watch && changesTaken_ != 0) {
            changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(changesTaken_));
            changesTaken_ = 0;
        }
        std::uint32_t* out = at_.data();
        std::size_t c = had;
        const std::uint32_t n = clock_.size();
        std::uint32_t i = next_;
        bool prev = n == 0 ? false : clock_.at(i == 0 ? 0 : i - 1);
        bool watchPrev = n == 0 ? false : watch_.at(i == 0 ? 0 : i - 1);
        while (i < n && c - had < kBatch) {
            if (i + 16 <= n) {
                const std::uint32_t m = levels16(i, clockChannel_);
                // Read before the stores below, so the same loads serve both lines.
                const std::uint32_t wm = Watch ? levels16(i, watchChannel_) : 0;
                const std::uint32_t before = (m << 1 | (prev ? 1u : 0u)) & 0xFFFFu;
                std::uint32_t edges = rising_ ? m & ~before : ~m & before & 0xFFFFu;
                // Four stores a round whatever the count: a block seldom
                // holds more, and the count is added without a branch.
                while (edges != 0) {
                    for (int r = 0; r < 4; ++r) {
                        out[c] = i + static_cast<std::uint32_t>(std::countr_zero(edges));
                        c += edges != 0 ? 1 : 0;
                        edges &= edges - 1;
                    }
                }
                prev = (m >> 15) != 0;
                if constexpr (Watch) {
                    std::uint32_t changes = (wm ^ (wm << 1 | (watchPrev ? 1u : 0u))) & 0xFFFFu;
                    for (; changes != 0; changes &= changes - 1)
                        changes_.push_back(i + static_cast<std::uint32_t>(std::countr_zero(changes)));
                    watchPrev = (wm >> 15) != 0;
                }
                i += 16;
            } else {
                const bool level = clock_.at(i);
                if (level != prev && level == rising_)
                    out[c++] = i;
                prev = level;
                if constexpr (Watch) {
                    if (watch_.at(i) != watchPrev)
                        changes_.push_back(i);
                    watchPrev = watch_.at(i);
                }
                ++i;
            }
        }
        count_ = c;
        next_ = i;
        done_ = i >= n;
        return count_ != had;
    }

    // Bit j: the level of `channel` at sample i + j.
    std::uint32_t levels16(std::uint32_t i, int channel) const
    {
#if defined(__SSE2__)
        // The channel shifted to each word's sign, which the two saturating
        // packs keep: sixteen signs in one byte mask.
        const __m128i by = _mm_cvtsi32_si128(31 - channel);
        const auto four = [&](std::uint32_t o) {
            return _mm_sll_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w_ + i + o)), by);
        };
        const __m128i low = _mm_packs_epi32(four(0), four(4)), high = _mm_packs_epi32(four(8), four(12));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
        std::uint32_t m = 0;
        for (std::uint32_t j = 0; j < 16; ++j)
            m |= ((w_[i + j] >> channel) & 1u) << j;
        return m;
#endif
    }

    const std::uint32_t* w_;
    Line clock_;
    Line watch_;
    int clockChannel_;
    int watchChannel_;
    bool rising_;
    CancelCheck cancel_;
    static constexpr std::size_t kBatch = 256;
    std::vector<std::uint32_t> at_; // edges base_ .. base_ + count_ - 1, then room
    std::size_t count_ = 0;
    std::size_t base_ = 0;
    std::uint32_t next_ = 0;
    bool done_ = false;
    std::vector<std::uint32_t> changes_; // the watched line's, from changesTaken_ on not yet reported
    std::size_t changesTaken_ = 0;
};

// A value's bits as hex digits, least significant bit first in `bits`.
inline std::string hexOfBits(const std::vector<bool>& bits)
{
    const std::size_t digits = bits.empty() ? 1 : (bits.size() + 3) / 4;
    std::string out(digits, '0');
    for (std::size_t d = 0; d < digits; ++d) {
        unsigned v = 0;
        for (std::size_t b = 0; b < 4; ++b)
            if (d * 4 + b < bits.size() && bits[d * 4 + b])
                v |= 1u << b;
        out[digits - 1 - d] = "0123456789ABCDEF"[v];
    }
    return "0x" + out;
}

} // namespace nx::protocols::detail
