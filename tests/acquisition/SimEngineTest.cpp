// The engine end to end against the simulated instrument on a virtual clock.
#include "Support.h"

#include "nx/clock.h"
#include "nx/sim/simulated_backend.h"

#include <sys/resource.h>

#include <chrono>

using nx::kMsgConnectionState;
using nx::kMsgSettingsChanged;
using nxtest::Posted;
using namespace std::chrono_literals;

namespace {
class SimEngineTest : public ::testing::Test {
protected:
    // There are no worker threads here: each test drives passes by hand, on a virtual clock,
    // against one simulated instrument.
    void SetUp() override
    {
        clock = std::make_shared<nx::VirtualClock>();
        sim = nx::sim::installSimulator(1, clock);
        doc.setMessageSink(&sink);
        doc.initialiseSettings(0);
        doc.addDefaultBus();
        doc.queueStartupSequence();
    }
    void TearDown() override { nx::driver::setBackend(nullptr); }

    void pass()
    {
        // Each pass moves the virtual clock 100 ms forward, then runs one device pass followed by
        // one display pass.
        clock->advance(100ms);
        doc.runDevicePass();
        doc.runDisplayPass();
    }
    // Passes until a capture is shown; false when none came.
    bool runUntilShown(int maxPasses)
    {
        for (int i = 0; i < maxPasses; ++i) {
            pass();
            if (doc.lockDisplayData().shownCapture().hasSamples())
                return true;
        }
        return false;
    }
    std::vector<std::uint8_t> lastImage() const
    {
        auto image = sim->lastImage(0);
        // When the simulator has received no image yet, lastImage returns an empty vector.
        return image ? std::vector<std::uint8_t>(image->begin(), image->end()) : std::vector<std::uint8_t>{};
    }

    std::shared_ptr<nx::VirtualClock> clock;
    nx::sim::SimulatedBackend* sim = nullptr;
    nxtest::RecordingSink sink;
    CNXDoc doc;
};

TrigParameterBlock neverTrue()
{
    // Equal condition: B14 (always low) reads high.
    TrigParameterBlock b{};
    b.w[0] = 0u | (3u << 16);
    b.w[8] = 1u << 16;
    b.w[9] = 1u << 29;
    b.w[10] = 1;
    b.w[11] = 1;
    return b;
}
} // namespace

TEST_F(SimEngineTest, StartupLeavesTheDefaultImageInTheInstrument)
{
    // The first pass sends the start-up sequence, which leaves exactly one configuration in the
    // instrument.
    pass();
    const std::vector<std::uint8_t> expected(nxtest::kStartupImage.begin(), nxtest::kStartupImage.end());
    EXPECT_EQ(lastImage(), expected);
    EXPECT_EQ(sim->counters(0).configurations, 1u);
}

TEST_F(SimEngineTest, RateChangeReachesTheInstrument)
{
    pass();
    // The sink is cleared so that only the messages caused by the rate change are checked.
    sink.clear();
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 7));
    pass();
    ASSERT_TRUE(sim->lastConfiguration(0).has_value());
    // For rate index 7, the instrument receives rate code 9.
    EXPECT_EQ(sim->lastConfiguration(0)->rateCode, 9);
    // A rate change posts exactly one settings-changed message, with wParam 1.
    EXPECT_EQ(sink.only(kMsgSettingsChanged), (std::vector<Posted>{{kMsgSettingsChanged, 1, 0}}));
}

TEST_F(SimEngineTest, CapturesFlowToTheShownCapture)
{
    ASSERT_TRUE(runUntilShown(20));
    auto view = doc.lockDisplayData();
    const CaptureRecord& shown = view.shownCapture();
    EXPECT_EQ(shown.sampleCount, 2048u);
    // The default depth of 2048 and the 50% pre-trigger give triggerSampleOf(2048, 50) = 1024.
    EXPECT_EQ(shown.triggerSample, 1024u);
    EXPECT_EQ(shown.rateIndex, 17);
    // A15 is always high and B14 always low at the default thresholds.
    std::uint32_t all = 0xFFFFFFFF, any = 0;
    for (std::uint32_t s = 0; s < shown.sampleCount; ++s) {
        // ANDing over all samples keeps only the bits set in every sample; ORing keeps the bits
        // set in any sample.
        all &= shown.word(s);
        any |= shown.word(s);
    }
    EXPECT_TRUE(all & (1u << 30));
    EXPECT_FALSE(any & (1u << 29));
    EXPECT_EQ(doc.settings().wordsReceived(), 2048u);
}

TEST_F(SimEngineTest, SingleCaptureStopsTheRun)
{
    doc.queueDeviceCommand(EngineCommand::withFlag(nx::op::SetSingle, 1));
    ASSERT_TRUE(runUntilShown(20));
    // One more pass after the capture is shown lets the single-capture run come to its stop.
    pass();
    EXPECT_EQ(doc.runState(), 0);
    const auto posted = sink.posted();
    // The stop message must come first, and a connection-state message with wParam 1 must follow
    // it.
    const auto stop = std::find(posted.begin(), posted.end(), Posted{kMsgSettingsChanged, 12, 0});
    ASSERT_NE(stop, posted.end());
    EXPECT_NE(std::find(stop, posted.end(), Posted{kMsgConnectionState, 1, 0}), posted.end());
    const auto configurations = sim->counters(0).configurations;
    for (int i = 0; i < 5; ++i)
        pass();
    EXPECT_EQ(sim->counters(0).configurations, configurations); // never armed again
}

TEST_F(SimEngineTest, UnplugAndReplug)
{
    ASSERT_TRUE(runUntilShown(20));
    sink.clear();
    sim->unplug(0);
    pass();
    // After these two passes, exactly one disconnected message has been posted.
    pass();
    EXPECT_EQ(sink.only(kMsgConnectionState), (std::vector<Posted>{{kMsgConnectionState, 0, 0}}));
    sim->plug(0); // a fresh instrument, nothing configured
    pass();
    EXPECT_EQ(sink.only(kMsgConnectionState),
              (std::vector<Posted>{{kMsgConnectionState, 0, 0}, {kMsgConnectionState, 1, 1}}));
    // The replugged instrument has been configured once and holds the first 84 bytes of the
    // library's current register image.
    EXPECT_EQ(sim->counters(0).configurations, 1u);
    const std::uint8_t* image = QZNX_RegisterImage(0);
    EXPECT_EQ(lastImage(), std::vector<std::uint8_t>(image, image + 84));
}

TEST_F(SimEngineTest, ForceTriggerCompletesACaptureThatNeverTriggers)
{
    doc.queueDeviceCommand(EngineCommand::withBlock(nx::op::SetTriggerBlockA, neverTrue()));
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetTriggerAEnable, 1));
    // With condition A never true, no capture completes in 10 passes, and the simulator reports
    // its capture as untriggered.
    EXPECT_FALSE(runUntilShown(10));
    ASSERT_TRUE(sim->captureInfo(0).has_value());
    EXPECT_FALSE(sim->captureInfo(0)->triggered);

    doc.queueDeviceCommand(EngineCommand::make(nx::op::ForceTrigger));
    pass(); // arms with both conditions off
    EXPECT_FALSE(sim->lastConfiguration(0)->enableA);
    ASSERT_TRUE(runUntilShown(10));
    // After the forced capture is fetched, the pending force is cleared and the user's enable is
    // kept.
    EXPECT_EQ(doc.settings().forceTriggerPending, 0);
    EXPECT_EQ(doc.settings().triggerAEnable, 1);
    pass(); // the next arm carries the user's enables again
    EXPECT_TRUE(sim->lastConfiguration(0)->enableA);
}

TEST_F(SimEngineTest, ALargeCaptureIsSharedNeverCopied)
{
    // 20M samples, 80 MiB: a copy anywhere on the way would at least double
    // the peak memory the trip costs.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's shadow memory makes the resident size meaningless";
#endif
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, 8));
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 4)); // 100MS/s: 0.2 s of signal
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    ASSERT_TRUE(runUntilShown(30));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss counts kilobytes on Linux, so dividing by 1024 gives MiB. 20971520 samples of 4
    // bytes are 80 MiB, so the 70 to 120 MiB range allows one copy of the data but not two.
    const double grownMiB = (after.ru_maxrss - before.ru_maxrss) / 1024.0;
    EXPECT_GT(grownMiB, 70.0);
    EXPECT_LT(grownMiB, 120.0);
    auto view = doc.lockDisplayData();
    EXPECT_EQ(view.shownCapture().sampleCount, 20971520u);
    // A use count of 1 shows the display data holds the only reference to the samples.
    EXPECT_EQ(view.shownCapture().samples.use_count(), 1);
}
