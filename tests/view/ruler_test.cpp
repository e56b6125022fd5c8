#include "nx/view/ruler.h"

#include <gtest/gtest.h>

using namespace nx::view;

namespace {

std::string textAt(const std::vector<RulerLabel>& labels, int x)
{
    for (const RulerLabel& l : labels) {
        if (l.x == x) return l.text;
    }
    return "(none)";
}

} // namespace

TEST(Ruler, InternalClockTimes)
{
    // 2 MS/s (index 17, 500 ns), zoom 1, centre 10 samples after the trigger.
    const Rect ruler{0, 17, 1001, 37};
    const auto labels = rulerLabels(ruler, 17, 1.0, 1034, 1024);
    EXPECT_EQ(textAt(labels, 600), "+50.00us");
    EXPECT_EQ(textAt(labels, 400), "-50.00us");
    EXPECT_EQ(textAt(labels, 1000), "+250.00us"); // x = right is still labelled
    EXPECT_EQ(textAt(labels, 0), "-250.00us");
    EXPECT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels.back().x, 500);
    EXPECT_EQ(labels.back().text, "T+5.00us");
}

TEST(Ruler, ExternalClockSamples)
{
    const Rect ruler{0, 17, 1000, 37};
    const auto labels = rulerLabels(ruler, 33, 0.5, 1000, 1024);
    EXPECT_EQ(textAt(labels, 600), "200");
    EXPECT_EQ(textAt(labels, 700), "400");
    EXPECT_EQ(textAt(labels, 400), "-200");
    EXPECT_EQ(textAt(labels, 300), "-400");
    EXPECT_EQ(labels.back().text, "-24");
}

TEST(Ruler, CentreBeforeTheTriggerAndFractionalSamples)
{
    const Rect ruler{0, 17, 300, 37};
    // 1 KS/s (1 ms), centre 2 samples before the trigger.
    EXPECT_EQ(rulerLabels(ruler, 32, 1.0, 1022, 1024).back().text, "T-2.00ms");
    // External clock at zoom 3: 33.33 samples per label, truncated.
    EXPECT_EQ(textAt(rulerLabels(ruler, 35, 3.0, 0, 0), 250), "33");
    EXPECT_EQ(textAt(rulerLabels(ruler, 35, 3.0, 0, 0), 50), "-33");
}
