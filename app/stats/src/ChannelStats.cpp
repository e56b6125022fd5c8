#include "nx/stats/ChannelStats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NX_STATS_AVX2 1
#endif

namespace nx::stats {

double WidthSet::mean() const
{
    return count == 0 ? std::numeric_limits<double>::quiet_NaN()
                      : static_cast<double>(sum) / static_cast<double>(count);
}

double WidthSet::stddev() const
{
    if (count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // n * sum(w^2) - sum(w)^2 in 128 bits: exact, and never negative.
    const unsigned __int128 n = count;
    const unsigned __int128 spread = n * sumSquares - static_cast<unsigned __int128>(sum) * sum;
    return std::sqrt(static_cast<double>(spread)) / static_cast<double>(count);
}

double PeriodSet::mean() const
{
    return count == 0 ? std::numeric_limits<double>::quiet_NaN()
                      : static_cast<double>(sum) / static_cast<double>(count);
}

double ChannelStats::duty() const
{
    return high.mean() / period.mean(); // NaN when either is
}

namespace {

// Levels of one channel for 64 samples from `w`, bit i = sample i: the
// channel's bit is shifted to the top of each word and the tops gathered.
inline std::uint64_t levelsPlain(const std::uint32_t* w, unsigned channel, unsigned n)
{
    std::uint64_t m = 0;
    for (unsigned i = 0; i < n; ++i)
        m |= static_cast<std::uint64_t>((w[i] >> channel) & 1u) << i;
    return m;
}

#if defined(__SSE2__)
inline std::uint64_t levels64Sse2(const std::uint32_t* w, unsigned channel)
{
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(31 - channel));
    std::uint64_t m = 0;
    for (unsigned k = 0; k < 16; ++k) {
        const __m128i v = _mm_sll_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * k)), shift);
        m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(v)))) << (4 * k);
    }
    return m;
}
#endif

#if defined(NX_STATS_AVX2)
__attribute__((target("avx2"))) inline std::uint64_t levels64Avx2(const std::uint32_t* w, unsigned channel)
{
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(31 - channel));
    std::uint64_t m = 0;
    for (unsigned k = 0; k < 8; ++k) {
        const __m256i v = _mm256_sll_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 8 * k)), shift);
        m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(v)))) << (8 * k);
    }
    return m;
}
#endif

// The walk over the edges. Up to the first rising edge the edges are taken
// one at a time; from there on they come in pairs, a falling edge ending a
// high pulse and a rising edge ending a low one and a period (their sum).
// Widths go to a count per width (the widths of a busy channel are few and
// small) or, when wide, to a list.
struct Walk {
    std::uint32_t direct = 0;           // widths below this are counted in `table`
    std::vector<std::uint32_t> table;   // [level * direct + width]
    std::vector<std::uint32_t> wide[2]; // widths of `direct` or more, per level
    bool started = false;               // an edge was seen
    bool paired = false;                // a rising edge was seen: pairs from here
    std::uint32_t last = 0;             // the last edge taken
    std::uint32_t firstRise = 0;
    std::uint64_t edges = 0;
    std::uint64_t pairs = 0;
    std::uint64_t periodMin = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t periodMax = 0;
    bool fallPending = false;           // a falling edge waits for its rising edge
    std::uint32_t pendingFall = 0;

    void addWidth(unsigned level, std::uint32_t w)
    {
        if (w < direct)
            ++table[level * direct + w];
        else
            wide[level].push_back(w);
    }

    // Takes edges of `e` one at a time until the first rising edge; returns the rest.
    std::uint64_t untilFirstRise(std::uint64_t e, std::uint32_t base, const std::uint32_t* words, unsigned channel)
    {
        while (e != 0 && !paired) {
            const std::uint32_t pos = base + static_cast<std::uint32_t>(std::countr_zero(e));
            e &= e - 1;
            if (started) // the edge after a falling one rises, ending a low pulse
                addWidth(0, pos - last);
            paired = started || ((words[pos] >> channel) & 1u) != 0;
            started = true;
            last = pos;
            firstRise = pos;
        }
        return e;
    }

    // The edges of one block: bit i of `e` is an edge at base + i.
    [[gnu::always_inline]] void edgesOf(std::uint64_t e, std::uint32_t base, const std::uint32_t* words,
                                        unsigned channel)
    {
        if (e == 0)
            return;
        edges += static_cast<std::uint64_t>(std::popcount(e));
        if (!paired) {
            e = untilFirstRise(e, base, words, channel);
            if (e == 0)
                return;
        }
        std::uint32_t* const high = table.data() + direct;
        std::uint32_t* const low = table.data();
        std::uint64_t minP = periodMin;
        std::uint64_t maxP = periodMax;
        std::uint32_t at = last;
        std::uint64_t taken = 0;
        auto pair = [&](std::uint32_t fall, std::uint32_t rise) {
            const std::uint32_t wh = fall - at;
            const std::uint32_t wl = rise - fall;
            at = rise;
            if (wh < direct) [[likely]]
                ++high[wh];
            else
                wide[1].push_back(wh);
            if (wl < direct) [[likely]]
                ++low[wl];
            else
                wide[0].push_back(wl);
            const std::uint64_t p = static_cast<std::uint64_t>(wh) + wl;
            minP = std::min(minP, p);
            maxP = std::max(maxP, p);
            ++taken;
        };
        auto next = [&e, base] {
            const std::uint32_t pos = base + static_cast<std::uint32_t>(std::countr_zero(e));
            e &= e - 1;
            return pos;
        };
        if (fallPending) {
            fallPending = false;
            pair(pendingFall, next());
        } else if ((e & (e - 1)) != 0) {
            const std::uint32_t fall = next();
            pair(fall, next());
        }
        // Every later width lies within this block of 64 samples: when the
        // table holds all those, no width needs the check for a wide one.
        if (direct >= 64) {
            while ((e & (e - 1)) != 0) {
                const std::uint32_t fall = next();
                const std::uint32_t rise = next();
                const std::uint32_t wh = fall - at;
                const std::uint32_t wl = rise - fall;
                at = rise;
                ++high[wh];
                ++low[wl];
                const std::uint64_t p = static_cast<std::uint64_t>(wh) + wl;
                minP = std::min(minP, p);
                maxP = std::max(maxP, p);
                ++taken;
            }
        }
        while ((e & (e - 1)) != 0) { // two edges or more
            const std::uint32_t fall = next();
            pair(fall, next());
        }
        if (e != 0) {
            fallPending = true;
            pendingFall = next();
        }
        pairs += taken;
        periodMin = minP;
        periodMax = maxP;
        last = at;
    }

    // The falling edge left over ends a high pulse.
    void finish()
    {
        if (fallPending)
            addWidth(1, pendingFall - last);
        fallPending = false;
    }

    WidthSet widths(unsigned level) const
    {
        WidthSet s;
        const std::uint32_t* counts = table.data() + level * direct;
        auto add = [&s](std::uint64_t w, std::uint64_t c) {
            if (s.count == 0)
                s.min = w;
            s.count += c;
            s.sum += c * w;
            s.sumSquares += c * w * w;
            s.max = std::max(s.max, w);
            s.min = std::min(s.min, w);
        };
        for (std::uint32_t w = 1; w < direct; ++w)
            if (counts[w] != 0)
                add(w, counts[w]);
        for (std::uint32_t w : wide[level])
            add(w, 1);
        return s;
    }

    WidthHistogram histogram(const WidthSet& high, const WidthSet& low, int bins) const
    {
        WidthHistogram h;
        if (high.count == 0 && low.count == 0)
            return h;
        const std::uint64_t lo = high.count == 0 ? low.min : low.count == 0 ? high.min : std::min(high.min, low.min);
        const std::uint64_t hi = std::max(high.max, low.max);
        const std::uint64_t span = hi - lo + 1;
        const auto most = static_cast<std::uint64_t>(std::max(bins, 1));
        h.first = lo;
        h.binWidth = (span + most - 1) / most;
        const std::uint64_t n = (span + h.binWidth - 1) / h.binWidth;
        h.high.assign(n, 0);
        h.low.assign(n, 0);
        std::vector<std::uint64_t>* out[2] = {&h.low, &h.high};
        for (unsigned level = 0; level < 2; ++level) {
            const std::uint32_t* counts = table.data() + level * direct;
            for (std::uint64_t w = lo; w <= hi && w < direct; ++w)
                (*out[level])[(w - lo) / h.binWidth] += counts[w];
            for (std::uint32_t w : wide[level])
                ++(*out[level])[(w - lo) / h.binWidth];
        }
        return h;
    }
};

using Levels64 = std::uint64_t (*)(const std::uint32_t*, unsigned);

Levels64 pickLevels64()
{
#if defined(NX_STATS_AVX2)
    if (__builtin_cpu_supports("avx2"))
        return [](const std::uint32_t* w, unsigned channel) { return levels64Avx2(w, channel); };
#endif
#if defined(__SSE2__)
    return [](const std::uint32_t* w, unsigned channel) { return levels64Sse2(w, channel); };
#else
    return [](const std::uint32_t* w, unsigned channel) { return levelsPlain(w, channel, 64); };
#endif
}

// One pass over the range, 64 samples a step.
template <typename Levels>
[[gnu::always_inline]] inline void scan(Walk& walk, const std::uint32_t* words, unsigned channel,
                                        std::uint32_t from, std::uint32_t to, Levels levels64)
{
    // Samples from + 1 .. to - 1 can be edges; prev holds the level before each block.
    std::uint64_t prev = (words[from] >> channel) & 1u;
    std::uint32_t base = from + 1;
    while (to - base >= 64) {
        const std::uint64_t l = levels64(words + base, channel);
        walk.edgesOf(l ^ ((l << 1) | prev), base, words, channel);
        prev = l >> 63;
        base += 64;
    }
    if (base < to) {
        const unsigned n = to - base;
        const std::uint64_t l = levelsPlain(words + base, channel, n);
        const std::uint64_t keep = (std::uint64_t{1} << n) - 1; // n < 64
        walk.edgesOf((l ^ ((l << 1) | prev)) & keep, base, words, channel);
    }
}

#if defined(NX_STATS_AVX2)
// The same pass built for processors with AVX2 and the bit instructions that
// come with it: one instruction each to find and to clear the lowest edge.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) void scanAvx2(Walk& walk, const std::uint32_t* words,
                                                              unsigned channel, std::uint32_t from,
                                                              std::uint32_t to)
{
    scan(walk, words, channel, from, to,
         [](const std::uint32_t* w, unsigned c) { return levels64Avx2(w, c); });
}

bool haveAvx2Bmi()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")
           && __builtin_cpu_supports("popcnt");
}
#endif

} // namespace

ChannelStats channelStats(std::span<const std::uint32_t> words, int channel, std::uint32_t from, std::uint32_t to,
                          int bins)
{
    ChannelStats r;
    r.channel = channel;
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(words.size(), 0xFFFFFFFFu));
    r.to = std::min(to, size);
    r.from = std::min(from, r.to);
    if (channel < 0 || channel > 31 || r.to - r.from < 2)
        return r;

    Walk walk;
    // A width is below to - from, so a short range needs a short table.
    walk.direct = std::min<std::uint32_t>(r.to - r.from, 1u << 16);
    walk.table.assign(2 * static_cast<std::size_t>(walk.direct), 0);
    const auto c = static_cast<unsigned>(channel);
#if defined(NX_STATS_AVX2)
    static const bool avx2Bmi = haveAvx2Bmi();
    if (avx2Bmi) {
        scanAvx2(walk, words.data(), c, r.from, r.to);
    } else
#endif
    {
        static const Levels64 levels64 = pickLevels64();
        scan(walk, words.data(), c, r.from, r.to, levels64);
    }

    const std::uint32_t lastRise = walk.last;
    walk.finish();
    r.edges = walk.edges;
    r.risingEdges = walk.paired ? walk.pairs + 1 : 0;
    r.high = walk.widths(1);
    r.low = walk.widths(0);
    if (walk.pairs != 0) {
        r.period.count = walk.pairs;
        r.period.min = walk.periodMin;
        r.period.max = walk.periodMax;
        r.period.sum = lastRise - walk.firstRise;
    }
    r.histogram = walk.histogram(r.high, r.low, bins);
    return r;
}

} // namespace nx::stats
