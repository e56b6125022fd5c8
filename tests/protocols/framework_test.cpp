// The decoder framework: the text form of an instance, its errors, naming,
// and the input filter against a per-sample reference.
#include <nx/protocols/registry.h>
#include <nx/protocols/run.h>

#include "../../plugin/protocols/src/line_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace {

using namespace nx::protocols;

TEST(Framework, BadDecoderTextsNameTheFault)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"flexray:rx=A0", "unknown decoder 'flexray'"},
        {"can:rx=A0,bitrate=500000,speed=1", "can: unknown key 'speed'"},
        {"can:bitrate=500000", "can: missing required key 'rx'"},
        {"can:rx=A0,bitrate=0", "can: bitrate=0: out of range 1..10000000"},
        {"can:rx=A0,bitrate=fast", "can: bitrate=fast: not a whole number"},
        {"can:rx=C3,bitrate=500000", "can: rx=C3: not a channel"},
        {"can:rx=A16,bitrate=500000", "can: rx=A16: not a channel"},
        {"can:rx=A0,bitrate=500000,sample-point=99", "can: sample-point=99: out of range 50..95"},
        {"can:rx=A0,bitrate=500000,glitch=3 parsecs", "can: glitch=3 parsecs: not a time"},
        {"can:rx=A0,rx=A1,bitrate=1", "can: key 'rx' given twice"},
        {"can:rx=A0,bitrate", "can: 'bitrate' is not KEY=VALUE"},
        {"lin:rx=A0,baud=9600,checksum=sum", "lin: checksum=sum: expected one of classic|enhanced"},
        {"i2s:sck=A0,ws=A1,sd=A0", "i2s: channel A0 is named twice"},
        {"parallel:clk=A0,data=A1+B2+A1", "parallel: channel A1 is named twice"},
        {"parallel:clk=A0,data=A1+Q", "parallel: data=A1+Q: 'Q' is not a channel"},
        {"can:rx=A0,bitrate=1,name=", "can: name= needs a text"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseInstance(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
}

TEST(Framework, TextFormIsCanonicalAndReadsBack)
{
    struct Case {
        const char* in;
        const char* canonical;
    };
    const Case cases[] = {
        {"can:bitrate=500000,rx=b3", "can:rx=B3,bitrate=500000,sample-point=75"},
        {"can:rx=A0,bitrate=125000,name=Body,glitch=300ns",
         "can:rx=A0,bitrate=125000,sample-point=75,glitch=300ns,name=Body"},
        {"parallel:data=A1+A2+B7,clk=A0,edge=both", "parallel:clk=A0,data=A1+A2+B7,edge=both"},
        {"text:on=Body", "text:on=Body"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto inst = parseInstance(c.in, error);
        ASSERT_TRUE(inst) << error;
        EXPECT_EQ(inst->text(), c.canonical);
        auto again = parseInstance(inst->text(), error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(*again, *inst);
    }
    std::string error;
    auto glitchy = parseInstance("can:rx=A0,bitrate=1,glitch=1.5us", error);
    ASSERT_TRUE(glitchy);
    EXPECT_DOUBLE_EQ(glitchy->glitch, 1.5e-6);
    EXPECT_EQ(glitchy->channelMask(), 1u);
}

TEST(Framework, InstancesAreNamedByTheirProtocol)
{
    std::string error;
    std::vector<Instance> list;
    for (const char* t : {"can:rx=A0,bitrate=1", "can:rx=A1,bitrate=1", "lin:rx=A0,baud=1", "can:rx=A2,bitrate=1,name=CAN3",
                          "can:rx=A3,bitrate=1", "text:on=CAN2"})
        list.push_back(*parseInstance(t, error));
    ASSERT_TRUE(nameInstances(list, {"UART"}, error)) << error;
    std::vector<std::string> names;
    for (const auto& i : list)
        names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"CAN", "CAN2", "LIN", "CAN3", "CAN4", "Text"}));

    std::vector<Instance> clash{*parseInstance("can:rx=A0,bitrate=1,name=UART", error)};
    EXPECT_FALSE(nameInstances(clash, {"UART"}, error));
    EXPECT_EQ(error, "two decoders are named 'UART'");

    std::vector<Instance> dangling{*parseInstance("text:on=CAN", error), *parseInstance("can:rx=A0,bitrate=1", error)};
    EXPECT_FALSE(nameInstances(dangling, {}, error));
    EXPECT_EQ(error, "Text: on=CAN names no decoder given before it");
}

TEST(Framework, TimingDecodersNeedATimeBase)
{
    std::string error;
    std::vector<Instance> list{*parseInstance("can:rx=A0,bitrate=1000000", error),
                               *parseInstance("parallel:clk=A0,data=A1,glitch=10ns", error),
                               *parseInstance("parallel:clk=A0,data=A1", error)};
    ASSERT_TRUE(nameInstances(list, {}, error));
    std::vector<std::uint32_t> w(100, 0);
    auto external = decodeInstances(list, w, 0.0);
    EXPECT_EQ(external[0].error, "CAN needs an internal sample rate (an external clock gives no time base)");
    EXPECT_EQ(external[1].error, "Parallel needs an internal sample rate (an external clock gives no time base)");
    EXPECT_EQ(external[2].error, "");
    auto slow = decodeInstances(list, w, 1e-6); // 1 MS/s: a 1 Mbit/s bit is one sample
    EXPECT_EQ(slow[0].error, "CAN: a bit at this bit rate is shorter than two samples; capture at a higher rate");
}

// Per channel, per sample: a run of one level shorter than `min` samples that
// ends inside the capture takes the level from before it.
std::vector<std::uint32_t> referenceFilter(std::vector<std::uint32_t> w, std::uint32_t mask, std::uint32_t min)
{
    for (int c = 0; c < 32; ++c) {
        const std::uint32_t bit = 1u << c;
        if ((mask & bit) == 0 || w.empty())
            continue;
        std::uint32_t stable = w[0] & bit;
        for (std::size_t k = 1; k < w.size();) {
            if ((w[k] & bit) == stable) {
                ++k;
                continue;
            }
            std::size_t r = k + 1;
            while (r < w.size() && r < k + min && (w[r] & bit) != stable)
                ++r;
            if (r < w.size() && r < k + min) {
                for (std::size_t i = k; i < r; ++i)
                    w[i] = (w[i] & ~bit) | stable;
                k = r;
            } else {
                stable = w[k] & bit;
                ++k;
            }
        }
    }
    return w;
}

TEST(Framework, GlitchFilterMatchesAPlainWalkOnSeededRandomData)
{
    std::mt19937 rng(2029);
    for (int round = 0; round < 40; ++round) {
        const std::size_t n = 200 + rng() % 3000;
        std::vector<std::uint32_t> w(n);
        std::uint32_t level = static_cast<std::uint32_t>(rng());
        for (auto& x : w) {
            // Runs of every width, down to single-sample spikes.
            if (rng() % 6 == 0)
                level ^= 1u << (rng() % 32);
            if (rng() % 9 == 0)
                level ^= static_cast<std::uint32_t>(rng()) & static_cast<std::uint32_t>(rng());
            x = level;
        }
        const std::uint32_t mask = round % 4 == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rng());
        const std::uint32_t min = 1 + rng() % 12;
        std::vector<std::uint32_t> storage;
        const auto got = removeGlitches(w, mask, min, storage);
        const auto want = referenceFilter(w, mask, min);
        ASSERT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), want) << "round " << round << " min " << min;
    }
}

TEST(Framework, GlitchFilterLeavesCleanCapturesUncopied)
{
    std::vector<std::uint32_t> w(1000, 0);
    for (std::size_t i = 100; i < 300; ++i)
        w[i] = 1;
    w[500] = 2; // a spike on a channel outside the mask
    std::vector<std::uint32_t> storage;
    const auto got = removeGlitches(w, 1u, 10, storage);
    EXPECT_EQ(got.data(), w.data());
    EXPECT_TRUE(storage.empty());
}

// Captures several thousand samples long with clocks right at the filter's
// width and one sample under it, data runs around it, pulses planted across
// the places where the filter's work is split, and noise on a channel
// outside the mask.
std::vector<std::uint32_t> clocksAndPulses(std::uint32_t min, std::mt19937& rng)
{
    const std::size_t n = 5000 + rng() % 3000;
    std::vector<std::uint32_t> w(n, 0);
    const std::uint32_t half = std::max<std::uint32_t>(min, 1);
    std::uint32_t data = 0;
    std::uint32_t left = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t x = 0;
        x |= static_cast<std::uint32_t>((i / half) & 1u) << 0;           // kept: runs of exactly min
        x |= static_cast<std::uint32_t>((i / (half + 3)) & 1u) << 1;     // kept
        x |= static_cast<std::uint32_t>((i / (min > 1 ? min - 1 : 1)) & 1u) << 2; // runs one short
        if (left == 0) {
            data ^= 1u;
            left = 1 + rng() % (2 * min + 2);
        }
        --left;
        x |= data << 3;
        x |= static_cast<std::uint32_t>(rng() & 1u) << 31; // outside the mask
        w[i] = x;
    }
    // Pulses one short of the width and of the width (overlapping into other
    // shapes), starting just before, at and after multiples of 1024, on lines
    // that are otherwise quiet.
    for (std::size_t edge = 1024; edge + 2 * min + 8 < n; edge += 1024)
        for (std::size_t start : {edge > min ? edge - min : edge + 7, edge - 2, edge - 1, edge, edge + 1}) {
            const std::uint32_t width = rng() % 2 == 0 ? min - 1 : min;
            for (std::size_t k = start; k < start + width && k < n; ++k)
                w[k] ^= 1u << (4 + rng() % 2);
        }
    // A one-sample pulse cut by the end of the capture.
    w[n - 1] ^= 1u << 6;
    return w;
}

TEST(Framework, GlitchFilterMatchesAPlainWalkOnClocksAndPlantedPulses)
{
    std::mt19937 rng(829);
    // Widths from two samples up to widths beyond a whole stretch of work.
    for (std::uint32_t min : {2u, 3u, 4u, 5u, 8u, 16u, 17u, 30u, 33u, 64u, 1024u, 1025u, 1026u, 1500u, 3000u}) {
        for (int round = 0; round < 4; ++round) {
            // The same lines moved to other channels, under masks of 1, 5, 7 and 31 channels.
            const int turn = static_cast<int>(rng() % 32);
            const auto rotate = [turn](std::uint32_t x) { return turn == 0 ? x : (x << turn) | (x >> (32 - turn)); };
            std::vector<std::uint32_t> w = clocksAndPulses(min, rng);
            for (auto& x : w)
                x = rotate(x);
            const std::uint32_t masks[] = {0x7FFFFFFFu, 0x5Du, 0x1u << (rng() % 7), 0x7Fu};
            const std::uint32_t mask = rotate(masks[round]);
            std::vector<std::uint32_t> storage;
            const auto got = removeGlitches(w, mask, min, storage);
            const auto want = referenceFilter(w, mask, min);
            ASSERT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), want)
                << "min " << min << " mask " << mask << " round " << round;
            // Copied exactly when something was removed.
            EXPECT_EQ(got.data() == w.data(), want == w) << "min " << min << " mask " << mask;
        }
    }
}

TEST(Framework, GlitchFilterMatchesAPlainWalkOnDenseRandomData)
{
    std::mt19937 rng(4096);
    for (int round = 0; round < 80; ++round) {
        const std::size_t n = 1000 + rng() % 6000;
        const std::uint32_t min = 2 + rng() % 63;
        std::vector<std::uint32_t> w(n);
        std::uint32_t level = static_cast<std::uint32_t>(rng());
        // Each channel changes after runs of random length around the width,
        // so that many pulses are just short, just long, or the width.
        std::vector<std::uint32_t> next(32);
        for (auto& x : next)
            x = rng() % (2 * min);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::uint32_t c = 0; c < 32; ++c)
                if (next[c]-- == 0) {
                    level ^= 1u << c;
                    next[c] = rng() % 4 == 0 ? rng() % min : min - 2 + rng() % 5;
                }
            w[i] = level;
        }
        // All channels, any channels, and masks with at most one channel for
        // each channel number mod 8 (or mod 16), spread over the word.
        std::uint32_t mask = 0xFFFFFFFFu;
        if (round % 4 == 1)
            mask = static_cast<std::uint32_t>(rng());
        if (round % 4 >= 2) {
            const std::uint32_t residues = round % 4 == 2 ? 8 : 16;
            mask = 0;
            for (std::uint32_t r = 0; r < residues; ++r)
                if (r == 0 || rng() % 2 == 0)
                    mask |= 1u << (r + residues * (rng() % (32 / residues)));
        }
        std::vector<std::uint32_t> storage;
        const auto got = removeGlitches(w, mask, min, storage);
        const auto want = referenceFilter(w, mask, min);
        ASSERT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), want)
            << "round " << round << " min " << min << " mask " << mask;
    }
}

TEST(Framework, GlitchFilterRemovesAPulseThatStartsAsAnotherChannelFalls)
{
    // Two channels whose numbers are equal mod 8 or mod 16; channel a's short
    // pulse starts on the very sample where channel b falls for good.
    const std::pair<int, int> pairs[] = {{0, 8}, {0, 16}, {3, 11}, {5, 21}, {7, 31}, {12, 28}};
    for (const auto& [a, b] : pairs) {
        std::vector<std::uint32_t> w(3000, 1u << b);
        for (std::size_t i = 2500; i < w.size(); ++i)
            w[i] = 0;
        w[2500] = w[2501] = 1u << a;
        std::vector<std::uint32_t> storage;
        const std::uint32_t mask = (1u << a) | (1u << b);
        const auto got = removeGlitches(w, mask, 5, storage);
        EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), referenceFilter(w, mask, 5)) << a << " " << b;
        EXPECT_EQ(got[2500], 0u) << a << " " << b;
    }
}

TEST(Framework, GlitchFilterRemovesOneShortPulseWhereverItSits)
{
    // One pulse one sample short of the width on a line of a mask, at every
    // place around where the filter splits its work and near the capture's
    // end, as a low pulse on a high line and the other way round.
    const std::uint32_t masks[] = {0x10u, 0x30u, 0x18u << 20, 0x81u, 0x10001u, 0x80000010u};
    for (std::uint32_t mask : masks) {
        const std::uint32_t bit = mask & (~mask + 1);
        for (std::uint32_t min : {2u, 3u, 16u, 17u, 33u}) {
            for (std::size_t n : {std::size_t{1100}, std::size_t{2061}}) {
                std::vector<std::size_t> starts;
                for (std::size_t p = 990; p < 1100; ++p)
                    starts.push_back(p);
                for (std::size_t d = 1; d < 40; ++d)
                    starts.push_back(n - min - d);
                for (std::size_t start : starts) {
                    for (std::uint32_t line : {0u, bit}) {
                        std::vector<std::uint32_t> w(n, line);
                        for (std::size_t k = start; k < start + min - 1 && k < n; ++k)
                            w[k] ^= bit;
                        std::vector<std::uint32_t> storage;
                        const auto got = removeGlitches(w, mask, min, storage);
                        const bool removed = start + min - 1 < n; // the pulse ends inside the capture
                        ASSERT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), removed ? std::vector<std::uint32_t>(n, line) : w)
                            << "mask " << mask << " min " << min << " n " << n << " start " << start << " line " << line;
                    }
                }
            }
        }
    }
}

TEST(Framework, GlitchFilterLeavesLongCleanClocksUncopied)
{
    // Clocks as fast as the filter lets through over many stretches of work.
    for (std::uint32_t min : {3u, 30u, 64u}) {
        std::vector<std::uint32_t> w(50000);
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = static_cast<std::uint32_t>(((i / min) & 1u) | (((i / (2 * min)) & 1u) << 1) | ((i & 1u) << 5));
        std::vector<std::uint32_t> storage;
        const auto got = removeGlitches(w, 0x3u, min, storage);
        EXPECT_EQ(got.data(), w.data()) << min;
        EXPECT_TRUE(storage.empty()) << min;
    }
}

// One line with runs around the width, pulses of one sample up to one more
// than the width at the capture's start and end, and long quiet stretches
// between busy ones, so that the packed filter's word steps and its edge by
// edge walk both come in.
std::vector<std::uint32_t> noisyLine(std::size_t n, int channel, std::uint32_t min, std::mt19937& rng)
{
    std::vector<std::uint32_t> w(n);
    std::uint32_t level = rng() % 2 == 0 ? 0u : 1u << channel;
    for (std::size_t i = 0; i < n;) {
        const bool quiet = rng() % 5 == 0;
        const std::size_t run = quiet ? 64 + rng() % 300 : 1 + rng() % (min + 2);
        for (std::size_t k = i; k < std::min(n, i + run); ++k)
            w[k] = level | static_cast<std::uint32_t>(rng() & 0x3u) << (channel == 0 ? 30 : 0);
        i += run;
        level ^= 1u << channel;
    }
    // A pulse starting on the first samples, and one cut by the end.
    for (std::size_t k = 0; k < std::min<std::size_t>(n, rng() % (min + 1)); ++k)
        w[k] ^= 1u << channel;
    for (std::size_t k = n - std::min<std::size_t>(n, 1 + rng() % (min + 1)); k < n; ++k)
        w[k] ^= 1u << channel;
    return w;
}

TEST(Framework, GlitchFilterOnAPackedLineMatchesAPlainWalk)
{
    std::mt19937 rng(3029);
    // Widths through the word-at-a-time limit (64) and beyond it.
    for (std::uint32_t min : {2u, 3u, 5u, 16u, 33u, 63u, 64u, 65u, 100u}) {
        for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                              std::size_t{129}, std::size_t{1000}, std::size_t{5003}}) {
            for (int channel : {0, 13, 31}) {
                const auto w = noisyLine(n, channel, min, rng);
                detail::LineBits line(w, channel);
                line.removeGlitches(min);
                const auto want = referenceFilter(w, 1u << channel, min);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(line.at(static_cast<std::uint32_t>(i)), ((want[i] >> channel) & 1u) != 0)
                        << "min " << min << " n " << n << " channel " << channel << " sample " << i;
                // The level after the end carries on as the last one.
                EXPECT_EQ(line.nextChange(static_cast<std::uint32_t>(n - 1), line.at(static_cast<std::uint32_t>(n - 1))),
                          n);
            }
        }
    }
}

TEST(Framework, GlitchFilterAtClockEdgesMatchesAPlainWalk)
{
    // A clock with half periods around the width, data lines with runs
    // around it, and pulses at the start and end of both: the edges of the
    // filtered clock, and the data there, against the plainly filtered
    // capture. A clean slow clock (half period `slow`) puts its edges alone
    // in the middle of long busy stretches of the data, and a clock that is
    // also a data channel is read through the filter like the others.
    std::mt19937 rng(1721);
    struct Case {
        int clock;
        std::uint32_t data;
        bool rise, fall;
        std::uint32_t slow;
    };
    const Case cases[] = {{0, 0x6u, true, false, 0},        {5, 0x80000001u, false, true, 0},
                          {31, 0x00FF0000u, true, true, 0}, {8, 0x0u, true, false, 0},
                          {3, 0xFFFFFFF7u, true, true, 0},  {4, 0x31u, true, true, 0},
                          {2, 0x41u, true, false, 97},      {9, 0x10000E00u, true, true, 7}};
    for (std::uint32_t min : {2u, 3u, 4u, 7u, 33u, 64u, 65u, 90u}) {
        for (const Case& c : cases) {
            for (std::size_t n : {std::size_t{40}, std::size_t{700}, std::size_t{6000}}) {
                auto w = noisyLine(n, c.clock, min, rng);
                if (c.slow != 0) {
                    const std::size_t phase = rng() % (2 * c.slow);
                    for (std::size_t i = 0; i < n; ++i)
                        w[i] = (w[i] & ~(1u << c.clock)) |
                               static_cast<std::uint32_t>(((i + phase) / c.slow) & 1u) << c.clock;
                }
                for (std::uint32_t rest = c.data; rest != 0; rest &= rest - 1) {
                    const int ch = __builtin_ctz(rest);
                    const auto line = noisyLine(n, ch, min, rng);
                    for (std::size_t i = 0; i < n; ++i)
                        w[i] = (w[i] & ~(1u << ch)) | (line[i] & (1u << ch));
                }
                const std::uint32_t clockBit = 1u << c.clock;
                const auto want = referenceFilter(w, clockBit | c.data, min);
                std::vector<std::pair<std::uint32_t, std::uint32_t>> wanted;
                for (std::uint32_t i = 1; i < n; ++i) {
                    const bool now = (want[i] & clockBit) != 0, before = (want[i - 1] & clockBit) != 0;
                    if ((c.rise && now && !before) || (c.fall && !now && before))
                        wanted.emplace_back(i, want[i]);
                }
                detail::FilteredClock clock(w, c.clock, c.data, min);
                EXPECT_EQ(clock.countEdges(c.rise, c.fall), wanted.size());
                std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
                nx::decode::detail::CancelCheck cancel(nullptr);
                clock.forEachEdge(c.rise, c.fall, cancel, [&](std::uint32_t i, std::uint32_t word) {
                    // The clock's own bit in the word is the capture's.
                    got.emplace_back(i, (word & ~clockBit) | (want[i] & clockBit));
                });
                ASSERT_EQ(got, wanted) << "min " << min << " clock " << c.clock << " data " << c.data << " n " << n;
            }
        }
    }
}

TEST(Framework, EveryRegisteredProtocolIsComplete)
{
    std::set<std::string> ids, titles;
    for (const Protocol* p : registry()) {
        EXPECT_TRUE(ids.insert(p->id).second) << p->id;
        EXPECT_TRUE(titles.insert(p->title).second) << p->title;
        EXPECT_NE(p->make, nullptr) << p->id;
        EXPECT_FALSE(p->kinds.empty()) << p->id;
        EXPECT_LE(p->kinds.size(), 256u) << p->id;
        EXPECT_LE(p->flags.size(), 32u) << p->id;
        for (const SettingSpec& s : p->settings) {
            EXPECT_FALSE(s.key == "name" || s.key == "glitch") << p->id;
            if (!s.fallback.empty()) {
                std::string canonical, error;
                EXPECT_TRUE(normaliseSetting(s, s.fallback, canonical, error)) << p->id << " " << s.key << ": " << error;
            }
        }
    }
}

} // namespace
