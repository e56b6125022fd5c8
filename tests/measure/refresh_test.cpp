// The refresh on a document: lines from the shown capture, pruning, the
// counts kept between refreshes and dropped with their capture.
#include "nx/measure/CMeasure.h"

#include <nx/acquisition/CNXDoc.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A capture of `n` samples where A0 is high from sample `rise` on.
CaptureRecord stepCapture(std::uint32_t n, std::uint32_t rise)
{
    std::shared_ptr<std::uint32_t[]> w(new std::uint32_t[n]);
    for (std::uint32_t i = 0; i < n; ++i)
        w[i] = i >= rise ? 1u : 0u;
    CaptureRecord c;
    c.valid = 1;
    c.samples = w;
    c.sampleCount = n;
    c.rateIndex = 17;
    return c;
}

struct Refresh : ::testing::Test {
    Refresh() { m.setDocument(&doc); }
    void show(CaptureRecord c)
    {
        doc.offerCapture(std::move(c));
        doc.runDisplayPass();
        doc.runDisplayPass(); // a recentre queued by the take-over
    }
    CNXDoc doc;
    CMeasure m;
};

} // namespace

TEST_F(Refresh, NoCaptureGivesOneEmptyLinePerMeasurement)
{
    m.RefreshMeasurements();
    EXPECT_EQ(m.lines(), (std::vector<std::u16string>{u"", u""}));
    CMeasure alone; // no document at all
    alone.RefreshMeasurements();
    EXPECT_EQ(alone.lines().size(), 2u);
}

TEST_F(Refresh, LinesOfTheShownCaptureAndTheCentre)
{
    show(stepCapture(2048, 1000));
    m.measurements().push_back(MeasureRecord{-1, 1, kInterval, 0, 2});
    m.RefreshMeasurements();
    EXPECT_EQ(m.lines(), (std::vector<std::u16string>{u"  Interval  M1 - M2 = 120.00us",
                                                      u"  Cycles  A0  M1 - M2 = 0",
                                                      u"  Interval  T - M2 = 60.00us"}));
}

TEST_F(Refresh, DropsMeasurementsWhoseMarksAreGone)
{
    m.measurements().push_back(MeasureRecord{-1, 7, kInterval, 0, 2});
    m.measurements().push_back(MeasureRecord{7, -1, kInterval, 0, 3});
    m.measurements().push_back(MeasureRecord{-1, -1, kRate, 0, 4});
    m.RefreshMeasurements();
    ASSERT_EQ(m.measurements().size(), 3u);
    EXPECT_EQ(m.measurements()[2].serial, 4);
    EXPECT_EQ(m.lines().size(), 3u);
}

TEST_F(Refresh, CountsFollowTheCaptureTheMarksAndTheChannel)
{
    m.measurements() = {MeasureRecord{0, 1, kTransitions, 0, 0}};
    show(stepCapture(2048, 1000)); // one rise between M1 and M2
    m.RefreshMeasurements();
    EXPECT_EQ(m.lines()[0], u"  Transitions  A0  M1 - M2 = 1");
    m.RefreshMeasurements(); // kept count, same text
    EXPECT_EQ(m.lines()[0], u"  Transitions  A0  M1 - M2 = 1");

    m.marks()[1].position = 990; // the rise is past M2 now
    m.RefreshMeasurements();
    EXPECT_EQ(m.lines()[0], u"  Transitions  A0  M1 - M2 = 0");

    show(stepCapture(2048, 950)); // a new capture of the same size
    m.RefreshMeasurements();
    EXPECT_EQ(m.lines()[0], u"  Transitions  A0  M1 - M2 = 1");

    m.measurements()[0].channel = 2;
    m.RefreshMeasurements();
    EXPECT_EQ(m.lines()[0], u"  Transitions  A1  M1 - M2 = 0");
}

// Marks placed in a longer capture are measured where they are drawn, on the
// last sample, and keep their positions.
TEST_F(Refresh, MarksBeyondTheCaptureAreMeasuredOnItsLastSample)
{
    show(stepCapture(2048, 1500));
    m.marks()[0].position = 51132;
    m.marks()[1].position = 1000;
    m.measurements() = {MeasureRecord{0, 1, kTransitions, 0, 0}, MeasureRecord{0, 1, kInterval, 0, 1}};
    m.RefreshMeasurements();
    // From the last sample back to M2: the rise at 1500 and nothing after
    // the capture's end (counted backwards, so negative).
    EXPECT_EQ(m.lines()[0], u"  Transitions  A0  M1 - M2 = -1");
    EXPECT_EQ(m.lines()[1], u"  Interval  M1 - M2 = -523.50us"); // 1047 samples of 500 ns
    EXPECT_EQ(m.marks()[0].position, 51132);
}
