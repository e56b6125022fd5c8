#include "nx/measure/TransitionCount.h"

#include <algorithm>

namespace nx::measure {

// A capture holds fewer than 2^32 words, so a 32-bit sum cannot overflow;
// the loop is one load, XOR, shift, AND and add per word, which the compiler
// turns into vector code (this file is built with -O3).
std::uint32_t countBitChanges(const std::uint32_t* words, std::size_t pairs, int channel)
{
    if (channel < 0 || channel > 31)
        return 0;
    const unsigned c = static_cast<unsigned>(channel);
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < pairs; ++i)
        n += ((words[i] ^ words[i + 1]) >> c) & 1u;
    return n;
}

std::int64_t countTransitions(std::span<const std::uint32_t> words, int channel, std::int64_t a,
                              std::int64_t b)
{
    if (channel < 0 || channel > 31)
        return 0;
    const std::int64_t lo = std::min(a, b);
    const std::int64_t hi = std::max(a, b);
    const auto count = static_cast<std::int64_t>(words.size());
    // Pairs (i, i + 1) for lo <= i <= hi - 2.
    const std::int64_t first = lo;
    const std::int64_t last = hi - 2;
    std::int64_t t = 0;
    if (count > 0 && first <= last) {
        auto bit = [&](std::int64_t i) { return static_cast<std::int64_t>((words[static_cast<std::size_t>(i)] >> channel) & 1u); };
        // Both ends inside the capture: i in [max(first, 0), min(last, count - 2)].
        const std::int64_t from = std::max<std::int64_t>(first, 0);
        const std::int64_t to = std::min<std::int64_t>(last, count - 2);
        if (from <= to)
            t += countBitChanges(words.data() + from, static_cast<std::size_t>(to - from + 1), channel);
        // (-1, 0): nothing before the capture, so a high first sample is a change.
        if (first <= -1 && -1 <= last)
            t += bit(0);
        // (count - 1, count): the same after the last sample.
        if (first <= count - 1 && count - 1 <= last)
            t += bit(count - 1);
    }
    return a > b ? -t : t;
}

} // namespace nx::measure
