// The sample search against a plain reference on seeded random data, and
// the edge cases of its ends.
#include "nx/find/SampleSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace nx::find;

namespace {

// The condition as written: levels of the mask, and a change into the
// edge's direction from the sample before.
bool reference(const std::vector<std::uint32_t>& w, std::size_t s, const Condition& c)
{
    if ((w[s] & c.mask) != (c.value & c.mask))
        return false;
    if (c.edgeChannel < 0)
        return c.mask != 0;
    if (s == 0)
        return false;
    const bool before = (w[s - 1] >> c.edgeChannel) & 1u;
    const bool now = (w[s] >> c.edgeChannel) & 1u;
    switch (c.edge) {
    case Edge::Rise:
        return !before && now;
    case Edge::Fall:
        return before && !now;
    case Edge::Either:
        return before != now;
    }
    return false;
}

std::optional<std::uint32_t> nextRef(const std::vector<std::uint32_t>& w, std::uint32_t from, const Condition& c)
{
    for (std::size_t s = std::size_t{from} + 1; s < w.size(); ++s)
        if (reference(w, s, c))
            return static_cast<std::uint32_t>(s);
    return std::nullopt;
}

std::optional<std::uint32_t> previousRef(const std::vector<std::uint32_t>& w, std::uint32_t from, const Condition& c)
{
    for (std::size_t s = std::min<std::size_t>(from, w.size()); s-- > 0;)
        if (reference(w, s, c))
            return static_cast<std::uint32_t>(s);
    return std::nullopt;
}

// Slowly changing words, so that patterns of several channels are rare and
// some searches cross many blocks without a match.
std::vector<std::uint32_t> capture(std::size_t n, std::mt19937& rng)
{
    std::vector<std::uint32_t> w(n);
    std::uint32_t cur = rng();
    for (auto& x : w) {
        if (rng() % 8 == 0)
            cur ^= 1u << (rng() % 32);
        x = cur;
    }
    return w;
}

} // namespace

TEST(SampleSearch, MatchesThePlainReferenceOnSeededRandomData)
{
    std::mt19937 rng(2024);
    const auto w = capture(50000, rng);
    for (int round = 0; round < 400; ++round) {
        Condition c;
        const int kind = round % 4; // pattern, edge, pattern and edge, wide pattern
        if (kind != 1) {
            const int bits = kind == 3 ? 12 : 1 + static_cast<int>(rng() % 4);
            for (int b = 0; b < bits; ++b)
                c.mask |= 1u << (rng() % 32);
            c.value = rng();
        }
        if (kind == 1 || kind == 2) {
            c.edgeChannel = static_cast<int>(rng() % 32);
            c.edge = static_cast<Edge>(rng() % 3);
        }
        const auto from = static_cast<std::uint32_t>(rng() % (w.size() + 10));
        ASSERT_EQ(findNext(w, from, c), nextRef(w, from, c)) << "round " << round << " from " << from;
        ASSERT_EQ(findPrevious(w, from, c), previousRef(w, from, c)) << "round " << round << " from " << from;
    }
}

TEST(SampleSearch, EndsEdgesAndNoMatch)
{
    const std::vector<std::uint32_t> w = {0x1, 0x0, 0x2, 0x3, 0x1, 0x1};
    const Condition a0High{0x1, 0x1};
    EXPECT_EQ(findNext(w, 0, a0High), 3u);          // strictly after `from`
    EXPECT_EQ(findPrevious(w, 3, a0High), 0u);      // strictly before, down to sample 0
    EXPECT_EQ(findPrevious(w, 100, a0High), 5u);    // from past the end: the last sample
    EXPECT_EQ(findNext(w, 5, a0High), std::nullopt); // nothing after the last
    EXPECT_EQ(findPrevious(w, 0, a0High), std::nullopt);

    const Condition riseA0{0, 0, 0, Edge::Rise};
    EXPECT_EQ(findPrevious(w, 3, riseA0), std::nullopt); // sample 0 is high but has no edge
    EXPECT_EQ(findNext(w, 0, riseA0), 3u);
    const Condition fallB0{0, 0, 1, Edge::Fall};
    EXPECT_EQ(findNext(w, 0, fallB0), 4u);
    // A pattern that contradicts the edge never holds; one that agrees narrows it.
    EXPECT_EQ(findNext(w, 0, Condition{0x1, 0x0, 0, Edge::Rise}), std::nullopt);
    EXPECT_EQ(findNext(w, 0, Condition{0x3, 0x3, 0, Edge::Rise}), 3u);
    EXPECT_EQ(findNext(w, 0, Condition{}), std::nullopt); // no part: no match
    EXPECT_EQ(findNext({}, 0, a0High), std::nullopt);
    EXPECT_EQ(findNext(w, 0xFFFFFFFFu, a0High), std::nullopt);
}

TEST(SampleSearch, BusValueFollowsTheMembersValueOrder)
{
    BusRecord bus;
    bus.SetMembers((1u << 3) | (1u << 4) | (1u << 6)); // members: 4, 6 (even first), then 3
    const Condition c = busValueCondition(bus, 0b101);  // member 0 (ch 4) and member 2 (ch 3) high
    EXPECT_EQ(c.mask, (1u << 3) | (1u << 4) | (1u << 6));
    EXPECT_EQ(c.value, (1u << 3) | (1u << 4));
    const std::vector<std::uint32_t> w = {0, 1u << 4, (1u << 3) | (1u << 4) | (1u << 6), (1u << 3) | (1u << 4)};
    EXPECT_EQ(findNext(w, 0, c), 3u);
}

TEST(SampleSearch, TypedNumbers)
{
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {{"1010b", 10u}, {"1Fh", 31u}, {"0x1f", 31u}, {" 42 ", 42u}, {"FFFFFFFFh", 0xFFFFFFFFu},
                 {"100000000h", std::nullopt}, {"12b", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt},
                 {"0b", 0u}, {"abc", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}
