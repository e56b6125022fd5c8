#pragma once
// One line of a capture packed a bit a sample, 64 samples a word, for the
// decoders that step through a line bit time by bit time: the level at a
// sample is one shift and the next change a count of trailing zeros, where
// reading the samples one by one would cost a load and a branch each. The
// packing reads the capture once, four samples an instruction.
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bits.h"

namespace nx::protocols::detail {

// Bits of a deep capture, in memory that asks for large pages: in fresh
// small pages the faults cost more than reading the capture.
using BitWords = std::vector<std::uint64_t, nx::decode::FrameAllocator<std::uint64_t>>;

// Bit i of the words edgeWord(i >> 6) marks an edge at sample i (none at 0
// or past n). Returns the first edge at or after `from` followed by another
// edge less than `minSamples` (>= 2) later; n when none.
template <typename EdgeWord>
std::uint32_t firstClose(EdgeWord edgeWord, std::uint32_t n, std::uint32_t from, std::uint32_t minSamples)
{
    if (from >= n)
        return n;
    const std::size_t last = (n - 1) >> 6;
    std::size_t k = from >> 6;
    std::uint64_t e = edgeWord(k) & (~std::uint64_t{0} << (from & 63));
    if (minSamples > 64) {
        // Wide filters: edge by edge, each against the next one.
        std::uint32_t prev = n;
        for (;;) {
            while (e == 0) {
                if (k >= last)
                    return n;
                e = edgeWord(++k);
            }
            const auto i = static_cast<std::uint32_t>((k << 6) + static_cast<unsigned>(__builtin_ctzll(e)));
            e &= e - 1;
            if (i >= n)
                return n;
            if (prev < n && i - prev < minSamples)
                return prev;
            prev = i;
        }
    }
    // An edge at j is close when one of the edges at j + 1 .. j + m
    // (m = minSamples - 1 <= 63) is set: the OR of the edge words shifted
    // down by 1 .. m, with the next word's edges behind them.
    const unsigned m = minSamples - 1;
    std::uint64_t next = edgeWord(k + 1);
    for (;;) {
        if (e != 0) {
            const unsigned __int128 both = static_cast<unsigned __int128>(next) << 64 | e;
            unsigned __int128 s = both >> 1; // shifts 1 .. c
            unsigned c = 1;
            while (2 * c <= m) {
                s |= s >> c;
                c *= 2;
            }
            if (c < m)
                s |= s >> (m - c);
            const std::uint64_t close = e & static_cast<std::uint64_t>(s);
            if (close != 0) {
                const auto i = static_cast<std::uint32_t>((k << 6) + static_cast<unsigned>(__builtin_ctzll(close)));
                return i < n ? i : n;
            }
        }
        if (k >= last)
            return n;
        ++k;
        e = next;
        next = edgeWord(k + 1);
    }
}

class LineBits {
public:
    // With `changes` (samples.size() / 64 + 2 words, zero), also sets its
    // bit i where a channel of changeMask differs between samples i - 1 and
    // i, in the same reading of the capture.
    LineBits(std::span<const std::uint32_t> samples, int channel, std::uint32_t changeMask = 0,
             std::uint64_t* changes = nullptr)
        : n_(static_cast<std::uint32_t>(samples.size())), words_(samples.size() / 64 + 2, 0)
    {
        if (channel < 0 || channel >= 32 || n_ == 0) {
            if (changes != nullptr)
                markChanges(samples.data(), 1, n_, changeMask, changes);
            return;
        }
        const std::uint32_t* w = samples.data();
        std::uint32_t i = 0;
#if defined(__x86_64__)
        if (haveAvx2())
            i = changes != nullptr ? packAvx2<true>(w, channel, n_, words_.data(), changeMask, changes)
                                   : packAvx2<false>(w, channel, n_, words_.data(), 0, nullptr);
#endif
        if (changes != nullptr)
            markChanges(w, i == 0 ? 1 : i, n_, changeMask, changes);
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
    // Bit j: the level at sample from + j (past the end, the last level);
    // from < size().
    std::uint64_t window(std::uint32_t from) const
    {
        const std::size_t k = from >> 6;
        const unsigned r = from & 63;
        return r == 0 ? words_[k] : words_[k] >> r | words_[k + 1] << (64 - r);
    }
    // First edge at or after `from` (from >= 1): a sample whose level
    // differs from the one before it; size() when none.
    std::uint32_t nextEdge(std::uint32_t from) const
    {
        if (from == 0)
            from = 1;
        if (from >= n_)
            return n_;
        return nextChange(from, at(from - 1));
    }

    // Removes every pulse narrower than `minSamples` that ends inside the
    // capture: the line keeps its level from before it. Runs are taken in
    // order, each against the level the line settled at last, so of short
    // runs in a row every other one goes. Only the stretches where two
    // edges come closer than minSamples are walked edge by edge; the rest is
    // looked at 64 samples a step.
    void removeGlitches(std::uint32_t minSamples) { removeGlitches(minSamples, nullptr); }
    // The same, noting each pulse removed as the samples [first, second).
    void removeGlitches(std::uint32_t minSamples, std::vector<std::pair<std::uint32_t, std::uint32_t>>* removed)
    {
        if (n_ < 2 || minSamples < 2)
            return;
        std::uint32_t from = 1;
        for (;;) {
            std::uint32_t k = firstCloseEdge(from, minSamples);
            if (k >= n_)
                return;
            // Every run before k lasts minSamples or more (or is the first),
            // so the line has settled at the level before k.
            const bool settled = at(k - 1);
            for (;;) {
                const std::uint32_t limit = n_ - k > minSamples ? k + minSamples : n_;
                const std::uint32_t back = nextChange(k, limit, !settled);
                if (back >= limit)
                    break; // a run long enough (or one the capture cuts): the line settles there
                fill(k, back, settled);
                if (removed != nullptr)
                    removed->emplace_back(k, back);
                k = nextChange(back, settled);
                if (k >= n_)
                    return;
            }
            from = k + 1;
        }
    }

    // Calls visit(i) for every rising (rise) and/or falling (fall) edge, in
    // order; stops when cancel says so.
    template <typename Visit>
    void forEachEdge(bool rise, bool fall, CancelCheck& cancel, Visit&& visit) const
    {
        const std::uint64_t riseMask = rise ? ~std::uint64_t{0} : 0;
        const std::uint64_t fallMask = fall ? ~std::uint64_t{0} : 0;
        const std::size_t words = (static_cast<std::size_t>(n_) + 63) >> 6;
        for (std::size_t k = 0; k < words; ++k) {
            if ((k & 1023) == 0 && cancel.stop(static_cast<std::uint32_t>(k << 6)))
                return;
            const std::uint64_t x = words_[k];
            const std::uint64_t before = x << 1 | (k == 0 ? x & 1u : words_[k - 1] >> 63);
            std::uint64_t e = (x & ~before & riseMask) | (~x & before & fallMask);
            while (e != 0) {
                visit(static_cast<std::uint32_t>((k << 6) + static_cast<unsigned>(__builtin_ctzll(e))));
                e &= e - 1;
            }
        }
    }

    // The number of rising (rise) and/or falling (fall) edges.
    std::size_t countEdges(bool rise, bool fall) const
    {
        std::size_t count = 0;
        const std::size_t words = (static_cast<std::size_t>(n_) + 63) >> 6;
        for (std::size_t k = 0; k < words; ++k) {
            const std::uint64_t x = words_[k];
            const std::uint64_t before = x << 1 | (k == 0 ? x & 1u : words_[k - 1] >> 63);
            count += static_cast<std::size_t>(
                __builtin_popcountll((rise ? x & ~before : 0) | (fall ? ~x & before : 0)));
        }
        return count;
    }

private:
    // Bit j: whether sample 64k + j differs from the one before it (never
    // at sample 0).
    std::uint64_t edgeWord(std::size_t k) const
    {
        const std::uint64_t x = words_[k];
        return x ^ (x << 1 | (k == 0 ? x & 1u : words_[k - 1] >> 63));
    }

    std::uint32_t firstCloseEdge(std::uint32_t from, std::uint32_t minSamples) const
    {
        return firstClose([this](std::size_t k) { return edgeWord(k); }, n_, from, minSamples);
    }

    // Sets samples [from, to) to `level`.
    void fill(std::uint32_t from, std::uint32_t to, bool level)
    {
        while (from < to) {
            const std::size_t k = from >> 6;
            const unsigned lo = from & 63;
            const unsigned hi = to - (from - lo) >= 64 ? 64 : to - (from - lo);
            const std::uint64_t bits = (hi == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1) &
                                       (~std::uint64_t{0} << lo);
            words_[k] = level ? words_[k] | bits : words_[k] & ~bits;
            from = static_cast<std::uint32_t>((k << 6) + hi);
        }
    }

#if defined(__x86_64__)
    static bool haveAvx2()
    {
        static const bool yes = __builtin_cpu_supports("avx2");
        return yes;
    }

    // Packs whole words of 64 samples, eight samples an instruction, and
    // with Changes marks the changes of those samples (the first word's one
    // by one); returns the samples packed.
    template <bool Changes>
    __attribute__((target("avx2"))) static std::uint32_t packAvx2(const std::uint32_t* w, int channel,
                                                                   std::uint32_t n, std::uint64_t* out,
                                                                   std::uint32_t changeMask, std::uint64_t* changes)
    {
        const __m128i by = _mm_cvtsi32_si128(31 - channel);
        const __m256i lanes = _mm256_set1_epi32(static_cast<int>(changeMask));
        const __m256i zero = _mm256_setzero_si256();
        std::uint32_t i = 0;
        for (; n - i >= 64; i += 64) {
            std::uint64_t m = 0;
            std::uint64_t quiet = 0;
            for (int q = 0; q < 8; ++q) {
                const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i + 8 * q));
                const int levels = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sll_epi32(cur, by)));
                m |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(levels)) << (8 * q);
                if (Changes && i != 0) {
                    const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i + 8 * q - 1));
                    const __m256i same = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_xor_si256(cur, prev), lanes), zero);
                    const int flat = _mm256_movemask_ps(_mm256_castsi256_ps(same));
                    quiet |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(flat)) << (8 * q);
                }
            }
            out[i >> 6] = m;
            if (Changes) {
                if (i == 0)
                    markChanges(w, 1, 64, changeMask, changes);
                else
                    changes[i >> 6] = ~quiet;
            }
        }
        return i;
    }
#endif

    static void markChanges(const std::uint32_t* w, std::uint32_t from, std::uint32_t to, std::uint32_t mask,
                            std::uint64_t* changes)
    {
        for (std::uint32_t i = from; i < to; ++i)
            if (((w[i] ^ w[i - 1]) & mask) != 0)
                changes[i >> 6] |= std::uint64_t{1} << (i & 63);
    }

    std::uint32_t n_;
    BitWords words_;
};

// What a clocked decoder reads through the input filter: the chosen edges
// of its clock with the clock's short pulses removed, and at each edge the
// sample with its data channels as the filter leaves them. A data channel
// can differ from the capture only where edges of the data channels (any of
// them) come closer than the filter's width; such a stretch is walked on
// its own when an edge falls into it, the rest is read as captured. With a
// width under 2 samples nothing is filtered: the edges and samples are the
// capture's.
class FilteredClock {
public:
    FilteredClock(std::span<const std::uint32_t> samples, int clock, std::uint32_t dataMask,
                  std::uint32_t minSamples)
        : w_(samples.data()), n_(static_cast<std::uint32_t>(samples.size())), data_(dataMask),
          min_(minSamples < 2 ? 2 : minSamples),
          changes_(minSamples >= 2 && dataMask != 0 ? samples.size() / 64 + 2 : 0, 0),
          clock_(samples, clock, dataMask, minSamples >= 2 && dataMask != 0 ? changes_.data() : nullptr)
    {
        clock_.removeGlitches(minSamples);
    }

    std::uint32_t size() const { return n_; }
    std::size_t countEdges(bool rise, bool fall) const { return clock_.countEdges(rise, fall); }

    // Calls visit(i, word) for each chosen edge i of the filtered clock with
    // the filtered sample there.
    template <typename Visit>
    void forEachEdge(bool rise, bool fall, CancelCheck& cancel, Visit&& visit)
    {
        clock_.forEachEdge(rise, fall, cancel, [&](std::uint32_t i) { visit(i, wordAt(i)); });
    }

private:
    // The filtered sample at i; calls come in increasing order of i.
    std::uint32_t wordAt(std::uint32_t i)
    {
        if (changes_.empty())
            return w_[i];
        while (i > stretchEnd_ && stretchFrom_ < n_)
            nextStretch();
        if (i < stretchStart_ || i > stretchEnd_)
            return w_[i];
        if (!walked_)
            walkStretch();
        return (w_[i] & ~data_) | (filtered_[i - stretchStart_] & data_);
    }

    // The next stretch at or after stretchFrom_: from an edge followed by
    // another one closer than the width, on as long as each edge is.
    void nextStretch()
    {
        const auto word = [this](std::size_t k) { return changes_[k]; };
        const std::uint32_t p = firstClose(word, n_, stretchFrom_, min_);
        if (p >= n_) {
            stretchStart_ = stretchEnd_ = n_;
            stretchFrom_ = n_;
            return;
        }
        std::uint32_t at = p;
        for (;;) {
            const std::uint32_t next = nextMark(at + 1);
            if (next >= n_ || next - at >= min_)
                break;
            at = next;
        }
        stretchStart_ = p;
        stretchEnd_ = at;
        stretchFrom_ = at + 1;
        walked_ = false;
    }

    std::uint32_t nextMark(std::uint32_t from) const
    {
        if (from >= n_)
            return n_;
        std::size_t k = from >> 6;
        std::uint64_t x = changes_[k] & (~std::uint64_t{0} << (from & 63));
        const std::size_t last = (n_ - 1) >> 6;
        while (x == 0) {
            if (k >= last)
                return n_;
            x = changes_[++k];
        }
        const auto i = static_cast<std::uint32_t>((k << 6) + static_cast<unsigned>(__builtin_ctzll(x)));
        return i < n_ ? i : n_;
    }

    // Filters the stretch's samples channel by channel. Before the stretch
    // every data channel has held its level for the width or longer, so the
    // filter has settled there; a pulse removed in the stretch ends in it.
    void walkStretch()
    {
        const std::uint32_t s = stretchStart_, e = stretchEnd_;
        filtered_.assign(w_ + s, w_ + e + 1);
        for (std::uint32_t rest = data_; rest != 0; rest &= rest - 1) {
            const std::uint32_t bit = rest & (~rest + 1);
            std::uint32_t settled = w_[s - 1] & bit;
            for (std::uint32_t k = s; k <= e;) {
                if ((w_[k] & bit) == settled) {
                    ++k;
                    continue;
                }
                const std::uint32_t limit = n_ - k > min_ ? k + min_ : n_;
                std::uint32_t back = k + 1;
                while (back < limit && (w_[back] & bit) != settled)
                    ++back;
                if (back < limit) {
                    for (std::uint32_t i = k; i < back && i <= e; ++i)
                        filtered_[i - s] = (filtered_[i - s] & ~bit) | settled;
                    k = back;
                } else {
                    settled = w_[k] & bit;
                    ++k;
                }
            }
        }
        walked_ = true;
    }

    const std::uint32_t* w_;
    std::uint32_t n_;
    std::uint32_t data_;
    std::uint32_t min_;
    BitWords changes_; // bit i: a data channel differs between samples i - 1 and i
    LineBits clock_;
    // The stretch edges may fall into next: [stretchStart_, stretchEnd_],
    // and where to look for the one after it.
    std::uint32_t stretchStart_ = 1, stretchEnd_ = 0, stretchFrom_ = 1;
    bool walked_ = false;
    std::vector<std::uint32_t> filtered_; // the stretch's samples once walked
};

// One line of the capture as the filter leaves it, for decoders that look
// at a few samples a bit and step from edge to edge close by: the samples
// are read as captured, and in the pulses the filter removes (few, as a
// rule) the level is the other one.
class PatchedLine {
public:
    PatchedLine(std::span<const std::uint32_t> samples, int channel, std::uint32_t minSamples)
        : raw_(samples, channel), w_(samples.data()), bit_(channel >= 0 && channel < 32 ? 1u << channel : 0u)
    {
        LineBits bits(samples, channel);
        bits.removeGlitches(minSamples, &removed_);
    }

    std::uint32_t size() const { return raw_.size(); }
    bool at(std::uint32_t i) const { return raw_.at(i) != inside(i); }
    bool atTime(double t) const
    {
        if (t < 0)
            t = 0;
        return at(static_cast<std::uint32_t>(std::min<double>(t + 0.5, size() - 1.0)));
    }
    // First sample at or after `from` whose level is not `level`; size() when none.
    std::uint32_t nextChange(std::uint32_t from, bool level) const
    {
        const std::uint32_t n = size();
        std::uint32_t i = from;
        while (i < n) {
            if (inside(i)) {
                // In a removed pulse the line keeps the level from before
                // it, the other one than captured, all the way.
                if (raw_.at(i) == level)
                    return i;
                i = removed_[cursor_].second;
                continue;
            }
            const std::uint32_t limit = cleanTo_; // inside() left i's stretch
            const std::uint32_t j = findChange(w_, i, limit, bit_, level ? bit_ : 0u);
            if (j < limit)
                return j;
            i = limit;
        }
        return n;
    }
    std::uint32_t nextEdge(std::uint32_t from) const
    {
        if (from == 0)
            from = 1;
        if (from >= size())
            return size();
        return nextChange(from, at(from - 1));
    }

private:
    bool inside(std::uint32_t i) const
    {
        if (i >= cleanFrom_ && i < cleanTo_)
            return false;
        const std::size_t k = spanAfter(i);
        if (k < removed_.size() && removed_[k].first <= i)
            return true;
        // Between two removed pulses: remember the stretch.
        cleanFrom_ = k == 0 ? 0 : removed_[k - 1].second;
        cleanTo_ = k < removed_.size() ? removed_[k].first : size();
        return false;
    }

    // The index of the first removed pulse that ends after i. Decoders read
    // forward, so the answer is looked for from the last one.
    std::size_t spanAfter(std::uint32_t i) const
    {
        std::size_t k = cursor_;
        while (k < removed_.size() && removed_[k].second <= i)
            ++k;
        while (k > 0 && removed_[k - 1].second > i)
            --k;
        cursor_ = k;
        return k;
    }

    Line raw_;
    const std::uint32_t* w_;
    std::uint32_t bit_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> removed_; // in order, apart
    mutable std::size_t cursor_ = 0;
    mutable std::uint32_t cleanFrom_ = 0, cleanTo_ = 0; // a stretch with no removed pulse
};

} // namespace nx::protocols::detail
