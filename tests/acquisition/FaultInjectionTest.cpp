// Faults from the instrument while the engine runs: garbage ahead of the
// start words, replies cut short, stalls, refused writes, and the instrument
// pulled out in the middle of the largest fetch. The engine keeps going,
// reports what it must, recovers when the instrument answers again, and
// leaves no handle or array behind.
#include "Support.h"

#include "nx/acquisition/SettingsTables.h"
#include "nx/clock.h"
#include "nx/sim/simulated_backend.h"

#include <sys/resource.h>

#include <chrono>
#include <thread>

using nx::kMsgConnectionState;
using nxtest::Posted;
using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t kDevice = 1;

// ---- scripted replies, one pass at a time

class ScriptedFaultTest : public nxtest::ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        doc.setMessageSink(&sink);
        doc.initialiseSettings(kDevice);
        doc.queueStartupSequence();
        backend->setPresent(kDevice, true);
        scriptIdlePoll(kDevice);
        doc.runDevicePass(); // connected and armed
        ASSERT_EQ(doc.deviceConnected(), 1);
        sink.clear();
    }
    void pass()
    {
        doc.runDevicePass();
        doc.runDisplayPass();
        EXPECT_EQ(backend->openHandles(), 0);
    }
    std::vector<std::uint32_t> shownWords()
    {
        auto view = doc.lockDisplayData();
        const CaptureRecord& c = view.shownCapture();
        if (!c.hasSamples())
            return {};
        return std::vector<std::uint32_t>(c.samples.get(), c.samples.get() + c.sampleCount);
    }
    std::vector<std::uint32_t> garbage(std::size_t n) { return nxtest::pattern(static_cast<std::uint32_t>(n), 99); }

    nxtest::RecordingSink sink;
    CNXDoc doc;
};

TEST_F(ScriptedFaultTest, GarbageAheadOfBothStartWordsIsDropped)
{
    const auto words = nxtest::pattern(2048, 7);
    backend->queueWords(kDevice, garbage(128));            // a whole packet of noise
    std::vector<std::uint32_t> status = backend->statusBlock(0x55, 2);
    std::vector<std::uint32_t> noisy = garbage(40);        // noise in the same packet
    noisy.insert(noisy.end(), status.begin(), status.end());
    backend->queueSplit(kDevice, noisy);
    backend->queueWords(kDevice, garbage(128));
    backend->queueDataReply(kDevice, words);
    backend->queueStatusBlock(kDevice, 0x55, 0);
    pass();
    EXPECT_EQ(shownWords(), words);
    EXPECT_EQ(doc.settings().liveLevels, 0x55u);
    EXPECT_EQ(doc.armNeeded(), 1);
}

struct BrokenCycle {
    const char* name;
    void (*script)(nx::driver::ScriptedBackend&, const std::vector<std::uint32_t>& words);
    bool reArmedAfter; // the next pass sends the image again
};

const BrokenCycle kBrokenCycles[] = {
    {"status reply cut short",
     [](nx::driver::ScriptedBackend& b, const std::vector<std::uint32_t>&) {
         auto block = b.statusBlock(0, 2);
         block.resize(200);
         b.queueSplit(kDevice, block);
     },
     false},
    {"data reply cut short",
     [](nx::driver::ScriptedBackend& b, const std::vector<std::uint32_t>& words) {
         b.queueStatusBlock(kDevice, 0, 2);
         b.queueDataReply(kDevice, std::span(words).first(1000));
     },
     false},
    {"stall: empty reads", [](nx::driver::ScriptedBackend& b, const std::vector<std::uint32_t>&) { b.queueEmptyReads(kDevice, 20); },
     false},
    {"stall in the data", [](nx::driver::ScriptedBackend& b, const std::vector<std::uint32_t>& words) {
         b.queueStatusBlock(kDevice, 0, 2);
         b.queueDataReply(kDevice, std::span(words).first(512));
         b.queueEmptyReads(kDevice, 5);
         b.queueDataReply(kDevice, words); // a late reply the next fetch must not mix in
     },
     false},
    {"writes failing", [](nx::driver::ScriptedBackend& b, const std::vector<std::uint32_t>&) { b.failWrites(kDevice, true); },
     true},
};

TEST_F(ScriptedFaultTest, ABrokenCycleIsSkippedAndTheNextCaptureComesThrough)
{
    for (const BrokenCycle& cycle : kBrokenCycles) {
        SCOPED_TRACE(cycle.name);
        const auto before = shownWords();
        const auto words = nxtest::pattern(2048, 11);
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 12)); // the faulty pass arms
        cycle.script(*backend, words);
        pass();
        EXPECT_EQ(shownWords(), before);
        EXPECT_EQ(doc.deviceConnected(), 1);
        EXPECT_EQ(doc.armNeeded(), cycle.reArmedAfter ? 1 : 0);
        backend->clearPackets(kDevice);
        backend->clearWriteFaults(kDevice);
        backend->clearEvents();

        const auto good = nxtest::pattern(2048, 12);
        scriptCapture(kDevice, good);
        pass();
        EXPECT_EQ(shownWords(), good);
        const auto writes = backend->requests(nx::driver::kBulkWrite);
        const bool armed = std::any_of(writes.begin(), writes.end(), [](const auto& e) {
            return e.out.size() == 84 && e.out[82] == 0x1A && e.ok;
        });
        EXPECT_EQ(armed, cycle.reArmedAfter);
        backend->clearPackets(kDevice);
    }
    EXPECT_TRUE(sink.only(kMsgConnectionState).empty()); // present all along
}

// The instrument pulled out in the middle of a 64M fetch, then plugged in again.
TEST_F(ScriptedFaultTest, UnplugInTheMiddleOfTheLargestFetch)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr bool measureMemory = false;
#else
    constexpr bool measureMemory = true;
#endif
    backend->recordEvents(false);
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, depthList.size() - 1));
    scriptIdlePoll(kDevice);
    pass();
    const std::uint32_t depth = doc.settings().depth;
    ASSERT_EQ(depth, 67108352u);

    rusage start{};
    getrusage(RUSAGE_SELF, &start);
    backend->queueStatusBlock(kDevice, 0, 2);
    backend->queueGeneratedDataReply(kDevice, depth, 1);
    backend->unplugAfterReads(kDevice, 2 + 200000); // the status block (two packets), then 200000 data packets
    pass();
    EXPECT_FALSE(doc.lockDisplayData().shownCapture().valid);
    const std::uint32_t received = doc.settings().wordsReceived();
    EXPECT_EQ(received, 200000u * 128 - 1); // the start word took one place
    EXPECT_EQ(backend->openHandles(), 0);
    EXPECT_EQ(doc.deviceConnected(), 1); // noticed on the next pass
    pass();
    EXPECT_EQ(doc.deviceConnected(), 0);
    EXPECT_EQ(sink.only(kMsgConnectionState), (std::vector<Posted>{{kMsgConnectionState, 0, 0}}));
    for (int i = 0; i < 3; ++i)
        pass(); // absent: nothing read, nothing posted
    EXPECT_EQ(sink.only(kMsgConnectionState).size(), 1u);

    // Plugged in again: reported, armed again, and two full captures arrive.
    backend->clearPackets(kDevice);
    backend->setPresent(kDevice, true);
    backend->queueStatusBlock(kDevice, 0, 2);
    backend->queueGeneratedDataReply(kDevice, depth, 2);
    backend->queueStatusBlock(kDevice, 0, 0);
    pass();
    EXPECT_EQ(sink.only(kMsgConnectionState),
              (std::vector<Posted>{{kMsgConnectionState, 0, 0}, {kMsgConnectionState, 1, 1}}));
    {
        auto view = doc.lockDisplayData();
        const CaptureRecord& c = view.shownCapture();
        ASSERT_TRUE(c.hasSamples());
        ASSERT_EQ(c.sampleCount, depth);
        for (std::uint32_t i : {0u, 1u, 12345u, depth / 2, depth - 1})
            EXPECT_EQ(c.word(i), nx::driver::ScriptedBackend::generatedWord(2, i)) << i;
    }
    backend->queueStatusBlock(kDevice, 0, 2);
    backend->queueGeneratedDataReply(kDevice, depth, 3);
    backend->queueStatusBlock(kDevice, 0, 0);
    pass();
    EXPECT_EQ(doc.lockDisplayData().shownCapture().word(depth - 1), nx::driver::ScriptedBackend::generatedWord(3, depth - 1));

    // The failed fetch's array was given back, not kept: three fetches of
    // 256 MiB (one failed, two shown one after the other) peak at two arrays.
    if (measureMemory) {
        rusage end{};
        getrusage(RUSAGE_SELF, &end);
        const double grownMiB = (end.ru_maxrss - start.ru_maxrss) / 1024.0;
        EXPECT_LT(grownMiB, 2 * 256.0 + 64.0);
    }
    EXPECT_EQ(backend->openHandles(), 0);
}

// ---- the simulated instrument on a virtual clock

class SimFaultTest : public ::testing::Test {
protected:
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
        clock->advance(100ms);
        doc.runDevicePass();
        doc.runDisplayPass();
    }
    // Passes until a capture other than the one shown now is shown.
    bool newCaptureWithin(int passes)
    {
        const CaptureRecord held = doc.lockDisplayData().shownCapture(); // keeps its array alive
        for (int i = 0; i < passes; ++i) {
            pass();
            auto view = doc.lockDisplayData();
            const CaptureRecord& now = view.shownCapture();
            if (now.hasSamples() && now.samples != held.samples)
                return true;
        }
        return false;
    }

    std::shared_ptr<nx::VirtualClock> clock;
    nx::sim::SimulatedBackend* sim = nullptr;
    nxtest::RecordingSink sink;
    CNXDoc doc;
};

struct SimFault {
    const char* name;
    nx::sim::Faults faults;
    bool capturesGoOn;
};

TEST_F(SimFaultTest, EachFaultStopsOrSparesCapturesAndTheEngineRecovers)
{
    const SimFault cases[] = {
        {"garbage ahead of every start word", {.garbageWords = 300}, true},
        {"a few empty reads", {.emptyReads = 3}, true},
        {"stall", {.emptyReads = 1000}, false},
        {"replies cut short", {.cutAfterWords = 100}, false},
        {"writes refused", {.refuseWrites = true}, false},
    };
    ASSERT_TRUE(newCaptureWithin(20));
    sink.clear();
    std::uint16_t rate = 10;
    for (const SimFault& c : cases) {
        SCOPED_TRACE(c.name);
        sim->setFaults(0, c.faults);
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, ++rate)); // arm under the fault
        EXPECT_EQ(newCaptureWithin(10), c.capturesGoOn);
        sim->setFaults(0, {});
        ASSERT_TRUE(newCaptureWithin(20));
        // What is shown was captured with the settings asked for.
        auto view = doc.lockDisplayData();
        EXPECT_EQ(view.shownCapture().rateIndex, rate);
        const auto image = sim->lastImage(0);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(std::memcmp(image->data(), QZNX_RegisterImage(0), 84), 0);
        EXPECT_EQ(doc.deviceConnected(), 1);
    }
    EXPECT_TRUE(sink.only(kMsgConnectionState).empty());
}

// The same faults while both worker threads run, with an unplug among them.
TEST_F(SimFaultTest, TheRunningEngineRidesOutFaultsAndAnUnplug)
{
    auto shownCount = [&] { return doc.lockDisplayData().shownCapture().sampleCount; };
    auto eventually = [](auto condition) {
        for (int i = 0; i < 1000; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    };
    doc.startThreads();
    ASSERT_TRUE(eventually([&] { return doc.lockDisplayData().shownCapture().hasSamples(); }));
    const nx::sim::Faults faults[] = {{.garbageWords = 1000}, {.emptyReads = 1000}, {.cutAfterWords = 300}, {.refuseWrites = true}};
    for (const auto& f : faults) {
        sim->setFaults(0, f);
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, 1));
        std::this_thread::sleep_for(150ms);
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, 0));
        std::this_thread::sleep_for(150ms);
    }
    sim->unplug(0);
    ASSERT_TRUE(eventually([&] { return doc.deviceConnected() == 0; }));
    sim->setFaults(0, {});
    sim->plug(0);
    ASSERT_TRUE(eventually([&] { return doc.deviceConnected() == 1; }));
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, 1));
    EXPECT_TRUE(eventually([&] { return shownCount() == 10240u; }));
    doc.stopThreads();
    const auto states = sink.only(kMsgConnectionState);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[states.size() - 2], (Posted{kMsgConnectionState, 0, 0}));
    EXPECT_EQ(states.back(), (Posted{kMsgConnectionState, 1, 1}));
}

} // namespace
