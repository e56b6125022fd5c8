// Result lines: every value rule, on a capture built in the test.
#include "nx/measure/MeasurementLine.h"
#include "nx/measure/MeasureRecord.h"

#include <nx/acquisition/CaptureRecord.h>

#include <gtest/gtest.h>

#include <memory>

using nx::measure::MeasurementLine;

namespace {

// 2048 samples; A0 changes level 10 times among samples 904..1143 (at
// 950, 960, ..., 1040), and B0 (channel 1) toggles between every sample.
CaptureRecord capture(std::int32_t rateIndex = 17)
{
    // Each sample word carries A0 in bit 0 and B0 in bit 1; no other bits are set.
    std::shared_ptr<std::uint32_t[]> w(new std::uint32_t[2048]);
    int level = 0;
    for (int i = 0; i < 2048; ++i) {
        // Ten flips at 950, 960, ..., 1040 bring A0 back to low, so A0 is low both before 950 and
        // after 1040.
        if (i >= 950 && i <= 1040 && i % 10 == 0)
            level ^= 1;
        // Bit 1 is set on odd samples only, so B0 changes level between every pair of neighbouring
        // samples.
        w[i] = static_cast<std::uint32_t>(level) | ((i & 1) ? 2u : 0u);
    }
    CaptureRecord c;
    c.valid = 1;
    c.samples = w;
    c.sampleCount = 2048;
    // Results depend on this index: the default 17 gives times in seconds, while the tests below
    // pass 33 and get plain sample counts.
    c.rateIndex = rateIndex;
    return c;
}

// The end point comes before the start point. `channel` must be 0 or 1, since it indexes the
// two-entry name array.
std::u16string line(const CaptureRecord& c, std::int32_t to, std::int32_t from, std::int32_t type,
                    std::int32_t channel = 0, const char16_t* fromName = u"M1", const char16_t* toName = u"M2")
{
    const char16_t* channelNames[] = {u"A0", u"B0"};
    return MeasurementLine(c, to, from, type, channel, fromName, toName, channelNames[channel],
                           measureTypeName(type));
}

} // namespace

TEST(MeasurementLine, TheTwoInitialLines)
{
    const CaptureRecord c = capture();
    // Worked numbers: 1144 - 904 = 240 samples, shown as 120.00us, so one sample is 0.5us. A0's 10
    // changes all lie inside the range, and Cycles is half of them, 5.
    EXPECT_EQ(line(c, 1144, 904, kInterval), u"  Interval  M1 - M2 = 120.00us");
    EXPECT_EQ(line(c, 1144, 904, kCycles), u"  Cycles  A0  M1 - M2 = 5");
    EXPECT_EQ(line(c, 1144, 904, kTransitions), u"  Transitions  A0  M1 - M2 = 10");
    // Rate is the reciprocal of the interval: 1 / 120us gives about 8.33KHz.
    EXPECT_EQ(line(c, 1144, 904, kRate), u"  Rate  M1 - M2 = 8.33KHz");
}

TEST(MeasurementLine, SameMarkReversedAndExternalClock)
{
    const CaptureRecord c = capture();
    const CaptureRecord ext = capture(33);
    struct Case {
        const CaptureRecord* c;
        std::int32_t to, from, type, channel;
        const char16_t* expected;
    } cases[] = {
        {&c, 904, 904, kInterval, 0, u"  Interval  M1 - M2 = 0.00ns"},
        {&c, 904, 904, kRate, 0, u"  Rate  M1 - M2 = 0Hz"},
        {&c, 904, 904, kTransitions, 0, u"  Transitions  A0  M1 - M2 = 0"},
        {&c, 904, 1144, kInterval, 0, u"  Interval  M1 - M2 = -120.00us"},
        {&c, 904, 1144, kRate, 0, u"  Rate  M1 - M2 = -8.33KHz"},
        {&c, 904, 1144, kTransitions, 0, u"  Transitions  A0  M1 - M2 = -10"},
        {&c, 904, 1144, kCycles, 0, u"  Cycles  A0  M1 - M2 = -5"},
        {&ext, 1144, 904, kInterval, 0, u"  Interval  M1 - M2 = 240"},
        {&ext, 1144, 904, kRate, 0, u"  Rate  M1 - M2 = 240"},
        {&ext, 904, 1144, kRate, 0, u"  Rate  M1 - M2 = -240"},
        // B0 toggles every sample: pairs (0,1) ... (8,9).
        {&c, 10, 0, kTransitions, 1, u"  Transitions  B0  M1 - M2 = 9"},
        {&c, 10, 0, kCycles, 1, u"  Cycles  B0  M1 - M2 = 4"},
        {&c, 0, 4, kTransitions, 1, u"  Transitions  B0  M1 - M2 = -3"},
        {&c, 0, 4, kCycles, 1, u"  Cycles  B0  M1 - M2 = -1"},
        // B0 is high at the last sample: past the end adds one change.
        {&c, 2048, 2040, kTransitions, 1, u"  Transitions  B0  M1 - M2 = 7"},
        {&c, 2049, 2040, kTransitions, 1, u"  Transitions  B0  M1 - M2 = 8"},
        {&c, 5000, 2040, kTransitions, 1, u"  Transitions  B0  M1 - M2 = 8"},
    };
    // The table covers several rules. Equal marks give zero. Swapping the marks negates every
    // value. On 33 both Interval and Rate read the 240-sample count. On B0, Cycles is Transitions
    // halved with truncation toward zero, so 9 gives 4 and -3 gives -1. An end past the capture
    // counts one extra change at 2049, and 5000 counts no more than 2049.
    for (const Case& k : cases)
        EXPECT_EQ(line(*k.c, k.to, k.from, k.type, k.channel), k.expected) << k.to << " " << k.from;
}

TEST(MeasurementLine, TAsTheStartPointAndNoCapture)
{
    const CaptureRecord c = capture();
    // From sample 1024 to 1144 is 120 samples: 60.00us at 0.5us each, or 120 when counted as
    // samples.
    EXPECT_EQ(line(c, 1144, 1024, kInterval, 0, u"T"), u"  Interval  T - M2 = 60.00us");
    EXPECT_EQ(line(capture(33), 1144, 1024, kInterval, 0, u"T"), u"  Interval  T - M2 = 120");
    // A default-built CaptureRecord gives an empty line, whatever the measurement type.
    const CaptureRecord none;
    EXPECT_EQ(line(none, 1144, 904, kInterval), u"");
    EXPECT_EQ(line(none, 1144, 904, kCycles), u"");
}
