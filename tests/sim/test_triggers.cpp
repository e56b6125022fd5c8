// Every trigger type as the register image carries it, end to end through
// the device library: the fetched capture shows the condition at the
// trigger sample, and not in the part of the pre-trigger window the
// instrument searched before it.
#include "sim_fixture.h"
#include "nx/sim/signals.h"

#include <functional>

using namespace nxtest;
namespace ch = nx::sim::channel;

namespace {

using Words = std::vector<std::uint32_t>;
using Holds = std::function<bool(const Words&, std::size_t)>;

constexpr std::uint32_t kCounter = nx::sim::kCounterMask;

// The application's default condition, which every type starts from.
TrigParameterBlock defaults(std::uint32_t clockChannel)
{
    // Word 0 holds the clock channel in its low half and the edge code in bits 16 and up; the edge
    // helpers below use 0 for rising, 1 for falling and 2 for either, and the default here uses 3.
    return TrigParameterBlock{{clockChannel | 3u << 16, 1, 0xFFFF, 0, 0xFFFFFFFF, 0, 10, 1, 0, 0xFFFFFFFF, 1000, 2}};
}

TrigParameterBlock edge(std::uint32_t channel, std::uint32_t code)
{
    TrigParameterBlock b = defaults(0);
    b.w[0] = channel | code << 16;
    b.w[1] = 0;
    return b;
}

// Words 2 to 5 hold max, min, mask and mode; as the cases below use them, mode 0 matches max, 2 is
// outside min..max and 3 is inside.
TrigParameterBlock data(std::uint32_t mask, std::uint32_t max, std::uint32_t min = 0, std::uint32_t mode = 0)
{
    TrigParameterBlock b = defaults(0);
    b.w[2] = max;
    b.w[3] = min;
    b.w[4] = mask;
    b.w[5] = mode;
    return b;
}

TrigParameterBlock withDuration(TrigParameterBlock b, std::uint32_t max)
{
    // Bit 16 of word 5 turns on the duration check, with the sample count in word 6.
    b.w[5] |= 1u << 16;
    b.w[6] = max;
    b.w[7] = 0;
    b.w[8] = 0;
    return b;
}

TrigParameterBlock withEdge(TrigParameterBlock b, std::uint32_t channel, std::uint32_t code)
{
    b.w[0] = channel | code << 16;
    return b;
}

TrigParameterBlock withEqual(TrigParameterBlock b, std::uint32_t mask, std::uint32_t value, std::uint32_t mode)
{
    // Bit 16 of word 8 turns on the equality check (mask, value, mode in words 9 to 11); mode 0
    // tests the next sample, 1 the current and 2 the previous, as the cases expect.
    b.w[8] |= 1u << 16;
    b.w[9] = mask;
    b.w[10] = value;
    b.w[11] = mode;
    return b;
}

Holds rises(int c)
{
    // The edge checks read w[i - 1], so i must be at least 1.
    return [c](const Words& w, std::size_t i) { return !bit(w[i - 1], c) && bit(w[i], c); };
}
Holds falls(int c)
{
    return [c](const Words& w, std::size_t i) { return bit(w[i - 1], c) && !bit(w[i], c); };
}
Holds toggles(int c)
{
    return [c](const Words& w, std::size_t i) { return bit(w[i - 1], c) != bit(w[i], c); };
}
Holds equals(std::uint32_t mask, std::uint32_t value, int offset = 0)
{
    // An offset of +1 or -1 reads the neighbouring word, so i needs room on that side.
    return [=](const Words& w, std::size_t i) { return (w[i + offset] & mask) == deposit(value, mask); };
}
Holds inside(std::uint32_t mask, std::uint32_t min, std::uint32_t max)
{
    return [=](const Words& w, std::size_t i) {
        const std::uint32_t v = w[i] & mask;
        return v >= deposit(min, mask) && v <= deposit(max, mask);
    };
}
// The value has held for exactly `n` samples (false when the run reaches
// back past the start of the capture, where it cannot be told).
Holds heldFor(std::uint32_t mask, std::uint32_t value, std::size_t n)
{
    return [=](const Words& w, std::size_t i) {
        std::size_t run = 0;
        while (run <= i && (w[i - run] & mask) == deposit(value, mask)) {
            ++run;
        }
        // With n = 100, a run ending at i = 150 passes, while at i = 100 it never does.
        return run == n && run < i;
    };
}
Holds both(Holds a, Holds b)
{
    return [=](const Words& w, std::size_t i) { return a(w, i) && b(w, i); };
}
Holds either(Holds a, Holds b)
{
    return [=](const Words& w, std::size_t i) { return a(w, i) || b(w, i); };
}

struct TriggerCase {
    const char* name;
    TrigParameterBlock a;
    TrigParameterBlock b;
    std::uint16_t enableA;
    std::uint16_t enableB;
    std::uint16_t logic;
    Holds holds;
};

} // namespace

class SimTriggers : public SimFixture {};

TEST_F(SimTriggers, FetchedCaptureShowsTheConditionAtTheTriggerSample)
{
    // Each case pairs the register images and enables with a reference predicate that is checked
    // on the fetched words.
    const TriggerCase cases[] = {
        {"rising edge", edge(ch::kClock125kHz, 0), defaults(1), 1, 0, 0, rises(ch::kClock125kHz)},
        {"falling edge", edge(ch::kClock250kHz, 1), defaults(1), 1, 0, 0, falls(ch::kClock250kHz)},
        {"either edge", edge(ch::kUartTx, 2), defaults(1), 1, 0, 0, toggles(ch::kUartTx)},
        {"data", data(kCounter, 0x5A), defaults(1), 1, 0, 0, equals(kCounter, 0x5A)},
        {"data value delay", withDuration(data(0x5, 3), 100), defaults(1), 1, 0, 0, heldFor(0x5, 3, 100)},
        {"data and edge", withEdge(data(0xAA, 5), ch::kCounterFirst, 0), defaults(1), 1, 0, 0,
         both(equals(0xAA, 5), rises(ch::kCounterFirst))},
        {"edge while next value", withEqual(edge(ch::kClock1MHz, 0), kCounter, 0x40, 0), defaults(1), 1, 0, 0,
         both(rises(ch::kClock1MHz), equals(kCounter, 0x40, +1))},
        {"edge while current value", withEqual(edge(ch::kClock1MHz, 0), kCounter, 0x41, 1), defaults(1), 1, 0, 0,
         both(rises(ch::kClock1MHz), equals(kCounter, 0x41))},
        {"edge while previous value", withEqual(edge(ch::kClock1MHz, 0), kCounter, 0x20, 2), defaults(1), 1, 0,
         0, both(rises(ch::kClock1MHz), equals(kCounter, 0x20, -1))},
        {"only B", defaults(0), edge(ch::kSpiCs, 0), 0, 1, 0, rises(ch::kSpiCs)},
        {"A or B", data(kCounter, 0x80), edge(ch::kSpiCs, 0), 1, 1, 0,
         either(equals(kCounter, 0x80), rises(ch::kSpiCs))},
        {"A and B", data(kCounter, 0x1F, 0x10, 3), edge(ch::kClock1MHz, 0), 1, 1, 1,
         both(inside(kCounter, 0x10, 0x1F), rises(ch::kClock1MHz))},
        {"outside range and either edge", withEdge(data(kCounter, 0xF0, 0x08, 2), ch::kClock15kHz, 2),
         defaults(1), 1, 0, 0, both(toggles(ch::kClock15kHz), [](const Words& w, std::size_t i) {
             return !inside(kCounter, 0x08, 0xF0)(w, i);
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Block 0 is trigger A and block 1 is B; logic 1 requires both, 0 either.
        Set_Trig_Parameter(0, 0, &c.a);
        Set_Trig_Parameter(0, 1, &c.b);
        Set_Trig_En(0, c.enableA, c.enableB);
        Set_Tri_Logic(0, c.logic);
        const Words w = capture();
        ASSERT_EQ(w.size(), 2048u);
        const auto i = info();
        ASSERT_TRUE(i.triggered);
        const std::size_t pre = i.preTrigger;
        // With 2048 words and pre = 1024, the trigger sample sits at index 1024 of the capture.
        ASSERT_EQ(pre, 1024u);
        EXPECT_GE(i.triggerSample, std::int64_t(pre));
        EXPECT_TRUE(c.holds(w, pre));
        // Stream samples pre .. trigger - 1 were searched and rejected.
        const auto from = static_cast<std::size_t>(std::max<std::int64_t>(1, 2 * std::int64_t(pre) - i.triggerSample));
        for (std::size_t k = from; k < pre; ++k) {
            ASSERT_FALSE(c.holds(w, k)) << "fires earlier at " << k;
        }
        // Moving the clock gives the next case a different stretch of signal.
        clock->advance(std::chrono::milliseconds(37)); // the next capture starts elsewhere
    }
}

TEST_F(SimTriggers, ImmediatelyCapturesFromTheArm)
{
    const auto w = capture();
    ASSERT_EQ(w.size(), 2048u);
    const auto i = info();
    EXPECT_EQ(i.triggerSample, 1024);
    EXPECT_EQ(i.firstCaptured(), 0);
    for (std::size_t k = 0; k < w.size(); ++k) {
        // Every word must equal the plain reading at its own time under the thresholds the device
        // last received.
        ASSERT_EQ(w[k], nx::sim::readLevels(i.firstSamplePs + std::int64_t(k) * i.periodPs,
                                            sim->lastConfiguration(0)->thresholdA,
                                            sim->lastConfiguration(0)->thresholdB));
    }
}

TEST_F(SimTriggers, AFrequentEdgeIsNotTakenInsideThePreTriggerWindow)
{
    const auto b = edge(ch::kClock125kHz, 0); // a rising edge every 16 samples
    Set_Trig_Parameter(0, 0, &b);
    Set_Trig_En(0, 1, 0);
    const auto w = capture();
    ASSERT_EQ(w.size(), 2048u);
    const auto i = info();
    EXPECT_GE(i.triggerSample, 1024);
    // The first qualifying edge after the pre-trigger window fills comes within one 16-sample
    // clock period.
    EXPECT_LT(i.triggerSample, 1024 + 16);
    int earlier = 0;
    for (std::size_t k = 1; k < 1024; ++k) {
        earlier += rises(ch::kClock125kHz)(w, k);
    }
    EXPECT_GT(earlier, 50) << "the window before the trigger holds many earlier edges";
}

TEST_F(SimTriggers, ANeverMatchingTriggerWaitsAndCostsBoundedWork)
{
    // Data mode 0 with max 1 on that single bit asks for B14 high, which never happens.
    const auto b = data(1u << ch::kLowB, 1); // B14 never goes high
    Set_Trig_Parameter(0, 0, &b);
    Set_Trig_En(0, 1, 0);
    setup(0, 2048, 50, 1.5, 1.5); // 400 MS/s
    Set_Trig_En(0, 1, 0);
    // The start command returns 1 and leaves the capture waiting for its trigger.
    ASSERT_EQ(SetCmdNX(0), 1);
    for (int poll = 1; poll <= 5; ++poll) {
        clock->advance(std::chrono::seconds(1));
        EXPECT_EQ(ReadCollectStatus(0), 0);
        EXPECT_EQ(Trevi_Read_Trig_Status(0), 0);
        const auto i = info();
        EXPECT_FALSE(i.triggered);
        // Two status reads per poll; each looks at a bounded number of samples.
        EXPECT_LE(i.searchedTo, 1024 + poll * 2 * std::int64_t(nx::sim::kSearchSamplesPerRequest));
        // Each poll still moves the search past the pre-trigger samples.
        EXPECT_GT(i.searchedTo, 1024);
    }
    std::vector<std::uint32_t> words(2048);
    // Reading before the capture completes returns 0.
    EXPECT_EQ(ReadSrcData(0, words.data(), 2048, 0), 0) << "no data before the capture completes";
}
