// Comparing captures: hand-made cases of the tolerance rule and the
// alignments, and the block-wise comparison against a per-sample reference
// on seeded random captures.
#include <nx/compare/CaptureCompare.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

using namespace nx::compare;

namespace {

Samples view(const std::vector<std::uint32_t>& w, std::uint64_t trigger = 0)
{
    // Fields in order: the words, their count, and the index of the trigger sample.
    return Samples{w.data(), w.size(), trigger};
}

// Words from a string of levels for channel 0 ('0'/'1').
std::vector<std::uint32_t> levels(const std::string& s)
{
    std::vector<std::uint32_t> w;
    // Any character other than '1' gives a 0 word, so only channel 0 is ever set.
    for (char c : s)
        w.push_back(c == '1' ? 1u : 0u);
    return w;
}

// The plain reference: every sample of every channel, stretch by stretch.
Result reference(const Samples& a, const Samples& b, const Settings& settings)
{
    Result r;
    r.shift = shiftFor(a, b, settings.alignment);
    const std::int64_t first = std::max<std::int64_t>(0, -r.shift);
    const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(a.count),
                                                     static_cast<std::int64_t>(b.count) - r.shift);
    if (end <= first || settings.channels == 0) {
        r.first = r.end = static_cast<std::uint64_t>(first);
        return r;
    }
    r.first = static_cast<std::uint64_t>(first);
    r.end = static_cast<std::uint64_t>(end);
    auto levelA = [&](std::int64_t s, int c) { return (a.words[s] >> c) & 1u; };
    auto levelB = [&](std::int64_t s, int c) { return (b.words[s + r.shift] >> c) & 1u; };
    for (int c = 0; c < 32; ++c) {
        if (((settings.channels >> c) & 1u) == 0)
            continue;
        ChannelDifference d;
        d.channel = c;
        std::int64_t s = first;
        // Finds each maximal stretch [x, y) where A and B disagree on channel c. The scan then
        // resumes at y, where they agree again or the range ends.
        while (s < end) {
            if (levelA(s, c) == levelB(s, c)) {
                ++s;
                continue;
            }
            const std::int64_t x = s;
            while (s < end && levelA(s, c) != levelB(s, c))
                ++s;
            const std::int64_t y = s;
            const bool startKnown = x != first;
            const bool endKnown = y != end;
            // aAtStart and aAtEnd tell whether A changes level at the stretch's start or end edge.
            // If A changes at exactly one end, the stretch is an edge of A that B has elsewhere, a
            // moved edge. If A changes at both ends or at neither, a pulse is missing from B or
            // added to it. For example, A 0001100 against B 0000000 gives a stretch [3,5) with
            // edges at both ends, so it is counted even with tolerance 5.
            const bool aAtStart = startKnown && levelA(x, c) != levelA(x - 1, c);
            const bool aAtEnd = endKnown && levelA(y, c) != levelA(y - 1, c);
            // A stretch touching either end of the range counts as moved, since the level outside
            // the range is unknown. This is why "differs at the first sample" is excused with
            // tolerance 1.
            const bool moved = !startKnown || !endKnown || aAtStart != aAtEnd;
            if (static_cast<std::uint64_t>(y - x) <= settings.tolerance && moved)
                continue;
            // firstDifference is the start of the first stretch that is counted, not of the first
            // one excused.
            if (d.differing == 0)
                d.firstDifference = static_cast<std::uint64_t>(x);
            d.differing += static_cast<std::uint64_t>(y - x);
            // Every counted sample adds to differing, but only the first stretchLimit stretches
            // are listed.
            if (d.stretches.size() < settings.stretchLimit)
                d.stretches.push_back({static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)});
        }
        // Channels with nothing counted are left out, so the list stays in rising channel order
        // and an agreement leaves it empty.
        if (d.differing != 0)
            r.channels.push_back(d);
    }
    return r;
}

// Every field must match, including the stretch lists in order. A count mismatch stops the
// comparison before it indexes past the end.
void expectSame(const Result& want, const Result& got)
{
    EXPECT_EQ(want.shift, got.shift);
    EXPECT_EQ(want.first, got.first);
    EXPECT_EQ(want.end, got.end);
    ASSERT_EQ(want.channels.size(), got.channels.size());
    for (std::size_t i = 0; i < want.channels.size(); ++i) {
        const auto& w = want.channels[i];
        const auto& g = got.channels[i];
        EXPECT_EQ(w.channel, g.channel);
        EXPECT_EQ(w.differing, g.differing) << "channel " << w.channel;
        EXPECT_EQ(w.firstDifference, g.firstDifference) << "channel " << w.channel;
        ASSERT_EQ(w.stretches.size(), g.stretches.size()) << "channel " << w.channel;
        for (std::size_t k = 0; k < w.stretches.size(); ++k) {
            EXPECT_EQ(w.stretches[k].first, g.stretches[k].first);
            EXPECT_EQ(w.stretches[k].end, g.stretches[k].end);
        }
    }
}

struct ToleranceCase {
    const char* what;
    const char* a;
    const char* b;
    std::uint64_t tolerance;
    std::uint64_t differing; // channel 0, 0 when the captures agree
    // The expected firstDifference of channel 0. Only read when differing is not 0.
    std::uint64_t first;
};

class Tolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(Tolerance, CountsOnlyTheStretchesItDoesNotExcuse)
{
    const ToleranceCase& c = GetParam();
    const auto a = levels(c.a);
    const auto b = levels(c.b);
    Settings s;
    s.alignment.mode = Align::Start;
    s.tolerance = c.tolerance;
    const Result r = compareCaptures(view(a), view(b), s);
    if (c.differing == 0) {
        EXPECT_TRUE(r.agree());
    } else {
        ASSERT_EQ(r.channels.size(), 1u);
        EXPECT_EQ(r.channels[0].channel, 0);
        EXPECT_EQ(r.channels[0].differing, c.differing);
        EXPECT_EQ(r.channels[0].firstDifference, c.first);
    }
    // Besides the hand-written numbers, each case must also match the reference field by field.
    expectSame(reference(view(a), view(b), s), r);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Tolerance,
    ::testing::Values(
        ToleranceCase{"same", "0011100", "0011100", 0, 0, 0},
        ToleranceCase{"rise later by 2, exact", "0001111", "0000011", 0, 2, 3},
        ToleranceCase{"rise later by 2, tolerance 2", "0001111", "0000011", 2, 0, 0},
        ToleranceCase{"rise later by 2, tolerance 1", "0001111", "0000011", 1, 2, 3},
        ToleranceCase{"rise earlier by 2, tolerance 2", "0000011", "0001111", 2, 0, 0},
        ToleranceCase{"pulse of 2 missing, tolerance 5", "0001100", "0000000", 5, 2, 3},
        ToleranceCase{"pulse of 1 added, tolerance 1", "0000000", "0001000", 1, 1, 3},
        ToleranceCase{"pulse narrowed on both edges", "0111110", "0001100", 2, 0, 0},
        ToleranceCase{"pulse narrowed, one edge too far", "0111110", "0000100", 2, 3, 1},
        ToleranceCase{"differs at the first sample", "1000000", "0000000", 1, 0, 0},
        ToleranceCase{"differs at the last sample", "0000001", "0000000", 1, 0, 0},
        ToleranceCase{"inverted throughout", "0101", "1010", 3, 4, 0}),
    [](const auto& info) {
        // gtest parameter names may hold only letters, digits and underscores, so every other
        // character of the description becomes '_'.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(CaptureCompare, AlignsOnTheTriggerTheStartOrAnOffset)
{
    // B is A delayed by 3 samples, with its trigger 3 samples later too.
    std::vector<std::uint32_t> a(64), b(64);
    for (std::size_t s = 0; s < a.size(); ++s)
        a[s] = static_cast<std::uint32_t>(s * 2654435761u) & 0xF0F0u;
    // B's first 3 samples stay 0, so they have no counterpart in A.
    for (std::size_t s = 3; s < b.size(); ++s)
        b[s] = a[s - 3];

    Settings s;
    // Triggers at 10 and 13 give shift 3. The range is 0 to min(64, 64 - 3) = 61, which covers
    // every sample B has from A.
    const Result onTrigger = compareCaptures(view(a, 10), view(b, 13), s);
    EXPECT_TRUE(onTrigger.agree());
    EXPECT_EQ(onTrigger.shift, 3);
    EXPECT_EQ(onTrigger.first, 0u);
    EXPECT_EQ(onTrigger.end, 61u);

    s.alignment = {Align::Start, 0};
    EXPECT_FALSE(compareCaptures(view(a, 10), view(b, 13), s).agree());

    s.alignment = {Align::Offset, 3};
    EXPECT_TRUE(compareCaptures(view(a, 0), view(b, 0), s).agree());
    // With offset -3, A's sample s meets B's s - 3, which holds a[s - 6], so the samples mismatch.
    s.alignment = {Align::Offset, -3}; // A is the later one: nothing lines up
    EXPECT_FALSE(compareCaptures(view(a, 0), view(b, 0), s).agree());
    // Swapped, A's sample 3 meets B's sample 0 and the first 3 of A are not compared.
    const Result swapped = compareCaptures(view(b, 0), view(a, 0), s);
    EXPECT_TRUE(swapped.agree());
    EXPECT_EQ(swapped.first, 3u);
    EXPECT_EQ(swapped.end, 64u);
}

TEST(CaptureCompare, NothingInCommonAgreesAndComparesNothing)
{
    const std::vector<std::uint32_t> a(10, 1), b(10, 0);
    Settings s;
    // An offset of 10 on 10 samples gives end = min(10, 10 - 10) = 0. The range is empty, so
    // captures differing everywhere still agree.
    s.alignment = {Align::Offset, 10};
    const Result r = compareCaptures(view(a), view(b), s);
    EXPECT_TRUE(r.agree());
    EXPECT_EQ(r.first, r.end);
    // A default-constructed, empty A has nothing to compare either.
    EXPECT_TRUE(compareCaptures(Samples{}, view(b), Settings{}).agree());
}

TEST(CaptureCompare, OnlyTheChosenChannelsCount)
{
    // Bit 2 is set in both words while bits 0 and 1 differ, so a mask of 0x4 sees no difference.
    const std::vector<std::uint32_t> a(100, 0x5u), b(100, 0x6u); // channels 0 and 1 differ
    Settings s;
    s.channels = 0x4u;
    EXPECT_TRUE(compareCaptures(view(a), view(b), s).agree());
    s.channels = 0x3u;
    const Result r = compareCaptures(view(a), view(b), s);
    ASSERT_EQ(r.channels.size(), 2u);
    EXPECT_EQ(r.channels[0].channel, 0);
    EXPECT_EQ(r.channels[1].channel, 1);
    // Channel 1 differs on all 100 samples.
    EXPECT_EQ(r.channels[1].differing, 100u);
}

// Random signals: each channel holds levels for runs of random lengths (a few
// channels change nearly every sample), B is A with edges moved, pulses
// added and removed, and a different length and trigger.
struct RandomPair {
    std::vector<std::uint32_t> a, b;
    std::uint64_t triggerA = 0, triggerB = 0;
};

// Run lengths are drawn uniformly from 1 to 2 × meanRun. The mean is 2 on channels 7, 15, 23 and
// 31, 40 on the other channels divisible by 3, and 4000 elsewhere. B copies A delayed by delay + 5
// samples (delay from -3 to 3), is 5 samples longer, and has random words where A has no sample.
// triggerB moves by the same amount, so trigger alignment lines them up again. Then length / 50
// edits follow, so length 1 has none.
RandomPair randomPair(std::uint32_t seed, std::size_t length, std::uint32_t maxMove)
{
    std::mt19937 rng(seed);
    RandomPair p;
    p.a.assign(length, 0);
    for (int c = 0; c < 32; ++c) {
        const std::uint32_t meanRun = c % 8 == 7 ? 2 : (c % 3 == 0 ? 40 : 4000);
        std::uint32_t level = rng() & 1u;
        std::size_t s = 0;
        while (s < length) {
            const std::size_t run = 1 + rng() % (2 * meanRun);
            for (std::size_t k = s; k < std::min(length, s + run); ++k)
                p.a[k] |= level << c;
            s += run;
            level ^= 1u;
        }
    }
    const std::int64_t delay = static_cast<std::int64_t>(rng() % 7) - 3;
    p.triggerA = length / 3;
    p.triggerB = static_cast<std::uint64_t>(static_cast<std::int64_t>(p.triggerA) + delay + 5);
    p.b.assign(length + 5, 0);
    for (std::size_t s = 0; s < p.b.size(); ++s) {
        const std::int64_t from = static_cast<std::int64_t>(s) - delay - 5;
        p.b[s] = from >= 0 && from < static_cast<std::int64_t>(length) ? p.a[static_cast<std::size_t>(from)]
                                                                        : static_cast<std::uint32_t>(rng());
    }
    // Edits in B: copy a channel's level from a nearby sample (moves an edge),
    // or flip a short pulse.
    const std::size_t edits = length / 50;
    for (std::size_t e = 0; e < edits; ++e) {
        const int c = static_cast<int>(rng() % 32);
        const std::uint32_t bit = 1u << c;
        const std::size_t at = rng() % p.b.size();
        const std::size_t width = 1 + rng() % (maxMove + 1);
        // One edit in three flips a pulse of 1 to maxMove + 1 samples starting at at. The others
        // copy the level at at - width over the samples before at, which moves or removes an edge
        // there.
        if (rng() % 3 == 0) {
            for (std::size_t k = at; k < std::min(p.b.size(), at + width); ++k)
                p.b[k] ^= bit;
        } else {
            const std::size_t from = at >= width ? at - width : 0;
            const std::uint32_t level = p.b[from] & bit;
            for (std::size_t k = from; k < at; ++k)
                p.b[k] = (p.b[k] & ~bit) | level;
        }
    }
    return p;
}

TEST(CaptureCompare, MatchesThePerSampleReferenceOnRandomCaptures)
{
    // Lengths of 1 and on both sides of 2048 are included, along with a long odd one.
    const std::size_t lengths[] = {1, 2047, 2048, 2049, 9000, 70001};
    const std::uint64_t tolerances[] = {0, 1, 3, 10};
    const Alignment alignments[] = {{Align::Trigger, 0}, {Align::Start, 0}, {Align::Offset, -7}, {Align::Offset, 4100}};
    // The masks choose all channels, channels 0 and 7, or channel 31 alone.
    const std::uint32_t masks[] = {0xFFFFFFFFu, 0x00000081u, 0x80000000u};
    std::uint32_t seed = 1;
    for (std::size_t length : lengths) {
        // Each length gets its own seed, so every capture is the same on every run.
        const RandomPair p = randomPair(seed++, length, 4);
        for (std::uint64_t t : tolerances)
            for (const Alignment& al : alignments)
                for (std::uint32_t mask : masks) {
                    Settings s;
                    s.alignment = al;
                    s.tolerance = t;
                    s.channels = mask;
                    // A limit of 5 makes long stretch lists get cut, so the cut-off must match the
                    // reference too.
                    s.stretchLimit = 5;
                    const Samples a = view(p.a, p.triggerA), b = view(p.b, p.triggerB);
                    SCOPED_TRACE("length " + std::to_string(length) + " tolerance " + std::to_string(t) +
                                 " alignment " + std::to_string(static_cast<int>(al.mode)) + " mask " +
                                 std::to_string(mask));
                    expectSame(reference(a, b, s), compareCaptures(a, b, s));
                }
    }
}

TEST(CaptureCompare, EdgesMovedWithinTheToleranceAgree)
{
    // Pulses of at least 12 samples; every edge of B moved by up to 3 samples
    // either way, so each difference is one moved edge.
    std::mt19937 rng(77);
    const std::size_t length = 50000;
    std::vector<std::uint32_t> a(length, 0), b(length, 0);
    std::uint64_t moved = 0;
    for (int c = 0; c < 32; ++c) {
        std::size_t s = 20;
        std::uint32_t level = 1;
        std::size_t previousB = 0;
        // Each pass puts A's next edge at s and B's at s + move, with move from -3 to 3, and
        // writes the new level from there to the end. Edges at least 12 apart mean each differing
        // stretch touches exactly one edge of A.
        while (s + 20 < length) {
            const int move = static_cast<int>(rng() % 7) - 3;
            const std::size_t edgeB = static_cast<std::size_t>(static_cast<std::int64_t>(s) + move);
            // Each edge moved by |move| samples gives exactly that many differing samples, so the
            // exact comparison below must total this sum.
            moved += static_cast<std::uint64_t>(std::abs(move));
            for (std::size_t k = s; k < length; ++k)
                a[k] = (a[k] & ~(1u << c)) | (level << c);
            for (std::size_t k = std::max(edgeB, previousB); k < length; ++k)
                b[k] = (b[k] & ~(1u << c)) | (level << c);
            previousB = edgeB;
            s += 12 + rng() % 200;
            level ^= 1u;
        }
    }
    Settings s;
    s.alignment.mode = Align::Start;
    s.tolerance = 3;
    // Every stretch is one moved edge of at most 3 samples, so tolerance 3 excuses all of them.
    EXPECT_TRUE(compareCaptures(view(a), view(b), s).agree());
    s.tolerance = 0;
    const Result exact = compareCaptures(view(a), view(b), s);
    std::uint64_t total = 0;
    for (const auto& d : exact.channels)
        total += d.differing;
    EXPECT_EQ(total, moved);
    s.tolerance = 2;
    // Fails only because some edge moved by 3; the seed fixes the draws, and the test expects at
    // least one such edge.
    EXPECT_FALSE(compareCaptures(view(a), view(b), s).agree());
}

// The stretches with every gap shorter than `gap` filled.
std::vector<Stretch> joined(const std::vector<Stretch>& exact, std::uint64_t gap)
{
    std::vector<Stretch> out;
    for (const Stretch& st : exact) {
        // The stretches are in order and maximal, so gaps are at least 1 and a gap of 1 joins
        // nothing. For example, [3,5) and [7,9) have a gap of 2: joined with gap 3 they become
        // [3,9), while with gap 2 they stay apart.
        if (!out.empty() && st.first - out.back().end < gap)
            out.back().end = st.end;
        else
            out.push_back(st);
    }
    return out;
}

// Past the limit the list still covers every differing sample: it is the
// exact list with the gaps shorter than joinedGaps filled, no longer than
// the limit, and joins no more than it must.
TEST(CaptureCompare, StretchesBeyondTheLimitAreJoinedNotDropped)
{
    const std::size_t limits[] = {1, 2, 7, 64, 100000};
    const std::uint64_t tolerances[] = {0, 3};
    std::uint32_t seed = 40;
    for (std::size_t length : {std::size_t{5000}, std::size_t{70001}}) {
        const RandomPair p = randomPair(seed++, length, 4);
        const Samples a = view(p.a, p.triggerA), b = view(p.b, p.triggerB);
        for (std::uint64_t t : tolerances) {
            Settings all;
            all.alignment.mode = Align::Start;
            all.tolerance = t;
            // No channel can have more stretches than samples, so a limit of length lets the
            // reference list every stretch.
            all.stretchLimit = length;
            const Result exact = reference(a, b, all);
            // The pair must differ, so that there are stretches for the limits to join.
            ASSERT_FALSE(exact.agree());
            for (std::size_t limit : limits) {
                Settings s = all;
                s.stretchLimit = limit;
                s.joinBeyondLimit = true;
                const Result got = compareCaptures(a, b, s);
                SCOPED_TRACE("length " + std::to_string(length) + " tolerance " + std::to_string(t) + " limit " +
                             std::to_string(limit));
                ASSERT_EQ(got.channels.size(), exact.channels.size());
                for (std::size_t i = 0; i < got.channels.size(); ++i) {
                    const ChannelDifference& g = got.channels[i];
                    const ChannelDifference& e = exact.channels[i];
                    EXPECT_EQ(g.differing, e.differing);
                    EXPECT_EQ(g.firstDifference, e.firstDifference);
                    EXPECT_LE(g.stretches.size(), limit) << "channel " << g.channel;
                    // The joined list must be exactly the exact list with gaps below the channel's
                    // joinedGaps filled. Joining changes neither differing nor firstDifference.
                    const std::vector<Stretch> want = joined(e.stretches, g.joinedGaps);
                    ASSERT_EQ(g.stretches.size(), want.size()) << "channel " << g.channel;
                    for (std::size_t k = 0; k < want.size(); ++k) {
                        EXPECT_EQ(g.stretches[k].first, want[k].first) << "channel " << g.channel << " #" << k;
                        EXPECT_EQ(g.stretches[k].end, want[k].end) << "channel " << g.channel << " #" << k;
                    }
                    if (e.stretches.size() <= limit)
                        EXPECT_EQ(g.joinedGaps, 1u) << "channel " << g.channel;
                    else // half the gap would leave more than half the limit
                        EXPECT_GT(joined(e.stretches, g.joinedGaps / 2).size(), std::max<std::size_t>(limit / 2, 1))
                            << "channel " << g.channel;
                }
            }
        }
    }
}

} // namespace
