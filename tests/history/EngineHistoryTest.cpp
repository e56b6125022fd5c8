// The engine with a capture history: every capture from the simulated
// instrument is kept, a history entry can be shown while capturing goes on,
// and following the newest shows new captures again.
#include <nx/acquisition/CNXDoc.h>
#include <nx/clock.h>
#include <nx/driver.h>
#include <nx/history/CaptureHistory.h>
#include <nx/sim/simulated_backend.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using nx::history::CaptureHistory;

namespace {

class EngineHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<nx::VirtualClock>();
        nx::sim::installSimulator(1, clock);
        doc.addCaptureObserver(&history);
        doc.initialiseSettings(0);
        doc.addDefaultBus();
        doc.queueStartupSequence();
    }
    void TearDown() override { nx::driver::setBackend(nullptr); }

    void pass()
    {
        clock->advance(100ms);
        doc.runDevicePass();
        doc.runDisplayPass();
    }
    // Passes until the history holds `count` entries; false when they did not come.
    bool runUntilKept(std::size_t count)
    {
        for (int i = 0; i < 200 && history.size() < count; ++i)
            pass();
        return history.size() >= count;
    }
    const std::uint32_t* shownWords() { return doc.lockDisplayData().shownCapture().samples.get(); }

    std::shared_ptr<nx::VirtualClock> clock;
    CaptureHistory history;
    CNXDoc doc;
};

TEST_F(EngineHistory, KeepsEveryCaptureAndShowsAnOlderOneWhileCapturingGoesOn)
{
    ASSERT_TRUE(runUntilKept(1));
    pass();
    EXPECT_EQ(shownWords(), history.capture(1)->samples.get());

    // Not following: new captures are kept, the shown one stays.
    doc.setFollowNewest(false);
    ASSERT_TRUE(runUntilKept(3));
    EXPECT_EQ(shownWords(), history.capture(1)->samples.get());

    // A history entry is shown on request, and is not kept a second time.
    const std::size_t kept = history.size();
    doc.offerCapture(*history.capture(2));
    doc.runDisplayPass();
    EXPECT_EQ(shownWords(), history.capture(2)->samples.get());
    EXPECT_EQ(history.size(), kept);

    // Following again: the next capture is shown.
    doc.setFollowNewest(true);
    ASSERT_TRUE(runUntilKept(kept + 1));
    pass();
    EXPECT_EQ(shownWords(), history.capture(history.newestSerial())->samples.get());
}

TEST_F(EngineHistory, TheShownEntryOutlivesTheBudget)
{
    ASSERT_TRUE(runUntilKept(1));
    pass();
    doc.setFollowNewest(false);
    const std::uint32_t bytes = history.info(1)->sampleCount * 4;
    history.setBudget(bytes); // room for one capture only
    ASSERT_TRUE(runUntilKept(1));
    for (int i = 0; i < 100 && history.newestSerial() < 4; ++i)
        pass();
    ASSERT_GE(history.newestSerial(), 4u);
    // The shown capture (entry 1) stays listed and whole; the ones between left.
    const auto entries = history.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].serial, 1u);
    EXPECT_EQ(entries[1].serial, history.newestSerial());
    EXPECT_EQ(shownWords(), history.capture(1)->samples.get());
}

} // namespace
