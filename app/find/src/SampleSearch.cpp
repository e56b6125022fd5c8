#include "nx/find/SampleSearch.h"

#include <algorithm>

namespace nx::find {
namespace {

// A condition as three masks: sample s holds it when
//   (w[s] & m) == v  and  ((w[s] ^ w[s-1]) & e) == e.
// The edge's direction becomes a level the channel must have after it.
struct Masks {
    std::uint32_t m = 0, v = 0, e = 0;
};

Masks masksOf(const Condition& c)
{
    Masks k{c.mask, c.value & c.mask, 0};
    if (c.edgeChannel >= 0 && c.edgeChannel < 32) {
        const std::uint32_t bit = 1u << c.edgeChannel;
        k.e = bit;
        if (c.edge != Edge::Either) {
            const std::uint32_t level = c.edge == Edge::Rise ? bit : 0u;
            if ((k.m & bit) && (k.v & bit) != level)
                return Masks{0, 1, bit}; // the pattern contradicts the edge: (w & 0) == 1 never holds
            k.m |= bit;
            k.v |= level;
        }
    }
    return k;
}

// Samples [first, first + n) with first >= 1: does any hold? One load, two
// ANDs, an XOR and two compares per sample, with no branch, so the compiler
// vectorises it (this file is built with -O3).
bool anyIn(const std::uint32_t* w, std::size_t first, std::size_t n, Masks k)
{
    unsigned any = 0;
    const std::uint32_t* p = w + first;
    for (std::size_t i = 0; i < n; ++i)
        any |= static_cast<unsigned>((p[i] & k.m) == k.v) & static_cast<unsigned>(((p[i] ^ p[i - 1]) & k.e) == k.e);
    return any != 0;
}

bool holds(const std::uint32_t* w, std::size_t s, Masks k)
{
    if (s == 0)
        return k.e == 0 && (w[0] & k.m) == k.v;
    return (w[s] & k.m) == k.v && ((w[s] ^ w[s - 1]) & k.e) == k.e;
}

constexpr std::size_t kBlock = 4096;

} // namespace

Condition busValueCondition(const BusRecord& bus, std::uint64_t value)
{
    Condition c;
    const int n = std::clamp(bus.memberCount, 0, 32);
    for (int k = 0; k < n; ++k) {
        const int ch = bus.members[static_cast<std::size_t>(k)].channel;
        if (ch < 0 || ch > 31)
            continue;
        c.mask |= 1u << ch;
        if ((value >> k) & 1u)
            c.value |= 1u << ch;
    }
    return c;
}

bool holdsAt(std::span<const std::uint32_t> words, std::size_t s, const Condition& c)
{
    return c.any() && s < words.size() && holds(words.data(), s, masksOf(c));
}

std::optional<std::uint32_t> findNext(std::span<const std::uint32_t> words, std::uint32_t from, const Condition& c)
{
    if (!c.any())
        return std::nullopt;
    const Masks k = masksOf(c);
    const std::uint32_t* w = words.data();
    const std::size_t end = words.size();
    std::size_t s = std::size_t{from} + 1;
    // Sample 0 cannot be "after" anything, so s >= 1 and w[s - 1] exists.
    while (s < end) {
        const std::size_t n = std::min(kBlock, end - s);
        if (anyIn(w, s, n, k)) {
            for (std::size_t i = s; i < s + n; ++i)
                if (holds(w, i, k))
                    return static_cast<std::uint32_t>(i);
        }
        s += n;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> findPrevious(std::span<const std::uint32_t> words, std::uint32_t from,
                                          const Condition& c)
{
    if (!c.any() || words.empty() || from == 0)
        return std::nullopt;
    const Masks k = masksOf(c);
    const std::uint32_t* w = words.data();
    std::size_t stop = std::min<std::size_t>(from, words.size()); // samples [0, stop)
    while (stop > 1) {
        const std::size_t n = std::min(kBlock, stop - 1);
        const std::size_t first = stop - n; // >= 1
        if (anyIn(w, first, n, k)) {
            for (std::size_t i = stop; i-- > first;)
                if (holds(w, i, k))
                    return static_cast<std::uint32_t>(i);
        }
        stop = first;
    }
    if (stop == 1 && holds(w, 0, k))
        return 0u;
    return std::nullopt;
}

} // namespace nx::find
