// The two worker threads: they run the passes, talk only through the sink,
// and stop at once when the document closes.
#include "Support.h"

#include "nx/clock.h"
#include "nx/sim/simulated_backend.h"

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Waits (up to a generous bound) for a condition another thread makes true.
template <typename F>
bool eventually(F condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The document is held on the heap so that TearDown can destroy it, stopping its threads,
        // before the backend is removed.
        sim = nx::sim::installSimulator(1, std::make_shared<nx::VirtualClock>());
        doc = std::make_unique<CNXDoc>();
        doc->setMessageSink(&sink);
        doc->initialiseSettings(0);
        doc->addDefaultBus();
        doc->queueStartupSequence();
    }
    void TearDown() override
    {
        // The document is destroyed first, so its threads have stopped before the backend goes
        // away.
        doc.reset();
        nx::driver::setBackend(nullptr);
    }

    nx::sim::SimulatedBackend* sim = nullptr;
    nxtest::RecordingSink sink;
    std::unique_ptr<CNXDoc> doc;
};
} // namespace

TEST_F(ThreadsTest, CapturesArriveWhileTheUserInterfaceQueuesAndReads)
{
    doc->startThreads();
    // This is checked without waiting, so the repaint-names message has been posted by the time
    // startThreads returns.
    EXPECT_EQ(sink.only(nx::kMsgRepaintNames).size() >= 1, true);
    ASSERT_TRUE(eventually([&] { return doc->lockDisplayData().shownCapture().hasSamples(); }));

    // The user-interface side: settings, display commands and reads, while
    // captures keep arriving.
    for (int i = 0; i < 20; ++i) {
        // Rates cycle through 10 to 14; the last iteration, i = 19, queues 10 + 4 = 14, which is
        // the value waited for below.
        doc->queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 10 + i % 5));
        doc->queueDisplayCommand(EngineCommand::make(i % 2 ? nx::op::ZoomIn : nx::op::ZoomOut));
        CNXSignal edited;
        // Each queued bus list carries mask 1 << i, so the last one, 1 << 19, is the mask expected
        // at the end.
        edited.AddBus(1u << i, 0, 1, 2);
        doc->queueBusList(edited);
        {
            auto view = doc->lockDisplayData();
            const CaptureRecord& shown = view.shownCapture();
            if (shown.hasSamples())
                (void)shown.word(shown.sampleCount - 1);
            (void)view.displayedBuses().size();
        }
        (void)doc->settings().wordsReceived();
        (void)doc->settings().liveLevels.load();
        (void)doc->settings().triggerBlock(0);
        (void)doc->zoom();
        std::this_thread::sleep_for(15ms);
    }
    EXPECT_TRUE(eventually([&] { return doc->settings().rateIndex == 14; }));
    EXPECT_TRUE(eventually([&] { return sink.invalidations.load() > 0; }));
    EXPECT_TRUE(eventually([&] { return doc->lockDisplayData().displayedBuses().back().channelMask == (1u << 19); }));
}

TEST_F(ThreadsTest, ClosingStopsBothThreadsBeforeAnotherPass)
{
    doc->startThreads();
    // Waiting for the connection ensures both threads have already run passes before they are
    // stopped.
    ASSERT_TRUE(eventually([&] { return doc->deviceConnected() == 1; }));
    doc->stopThreads();
    EXPECT_FALSE(doc->threadsRunning());
    // The counts are taken as a snapshot after stopping; if they are unchanged after 300 ms, no
    // pass ran and nothing was posted once stopThreads returned.
    const auto statusRequests = sim->counters(0).statusRequests;
    const auto posted = sink.posted().size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sim->counters(0).statusRequests, statusRequests);
    EXPECT_EQ(sink.posted().size(), posted);
    doc->startThreads(); // and the destructor stops them again
}
