// The readout beside a dragged mark, as a table of mark sets and rates.
#include "nx/measure/MarkReadout.h"

#include <nx/acquisition/CaptureRecord.h>
#include <nx/acquisition/SettingsTables.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::int32_t rateIndex(const char* label)
{
    for (std::size_t i = 0; i < rateList.size(); ++i)
        if (std::strcmp(rateList[i].label, label) == 0)
            return static_cast<std::int32_t>(i);
    return -1;
}

MarkRecord mark(const char16_t* name, std::int32_t position)
{
    return MarkRecord{position, 0, name, 0};
}

TEST(MarkReadout, TimesFromTheTriggerAndToTheNearestMark)
{
    CaptureRecord shown; // 2048 samples, trigger at 1024
    shown.rateIndex = rateIndex("2MS/s");
    ASSERT_GE(shown.rateIndex, 0);
    const struct {
        std::vector<MarkRecord> marks;
        int index;
        std::vector<std::u16string> lines;
    } cases[] = {
        {{mark(u"M1", 954), mark(u"M2", 1144)},
         0,
         {u"M1  -35.00us from trigger", u"\u0394t M2 = -95.00us", u"1/\u0394t = 10.53KHz"}},
        {{mark(u"M1", 954), mark(u"M2", 1144)},
         1,
         {u"M2  +60.00us from trigger", u"\u0394t M1 = 95.00us", u"1/\u0394t = 10.53KHz"}},
        // The nearest of three; the first of two at the same distance.
        {{mark(u"a", 100), mark(u"b", 1000), mark(u"c", 1010), mark(u"d", 990)},
         1,
         {u"b  -12.00us from trigger", u"\u0394t c = -5.00us", u"1/\u0394t = 200.00KHz"}},
        // Marks on one sample: no distance, no frequency.
        {{mark(u"M1", 1024), mark(u"M2", 1024)},
         0,
         {u"M1  +0.00ns from trigger", u"\u0394t M2 = 0.00ns", u"1/\u0394t = 0Hz"}},
        // A mark beyond the capture is read where it is drawn, on the last sample.
        {{mark(u"M1", 5000)}, 0, {u"M1  +511.50us from trigger"}},
        {{mark(u"M1", 5)}, 3, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nx::measure::markReadout(c.marks, c.index, shown, u"from trigger"), c.lines) << c.index;
}

TEST(MarkReadout, ExternalClockCountsSamples)
{
    CaptureRecord shown;
    shown.rateIndex = rateIndex("CLKA Rise");
    ASSERT_GE(shown.rateIndex, 0);
    shown.triggerSample = 100;
    const std::vector<MarkRecord> marks{mark(u"M1", 40), mark(u"M2", 340)};
    EXPECT_EQ(nx::measure::markReadout(marks, 0, shown, u"vom Trigger"),
              (std::vector<std::u16string>{u"M1  -60 vom Trigger", u"\u0394t M2 = -300", u"1/\u0394t = 300"}));
    EXPECT_EQ(nx::measure::markReadout(marks, 1, shown, u"vom Trigger").front(), u"M2  +240 vom Trigger");
}

} // namespace
