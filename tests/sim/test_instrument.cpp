// The simulated instrument through the device library: presence, timing,
// thresholds, external clocks, status words and reply faults.
#include "sim_fixture.h"
#include "nx/sim/signals.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace nxtest;
using namespace std::chrono_literals;
namespace ch = nx::sim::channel;

// Adds nothing to SimFixture. The tests use its simulator (sim), virtual clock and helpers: setup,
// capture, info and bit.
class SimInstrument : public SimFixture {};

TEST_F(SimInstrument, UnpluggedInstrumentsStopAnswering)
{
    // The fixture's simulator plugs in only index 0.
    EXPECT_EQ(DevConnect(0), 1);
    EXPECT_EQ(DevConnect(1), 0);
    // The handle is opened before the unplug, so the bulk read below shows what an existing handle
    // does once its instrument is gone.
    auto handle = nx::driver::openDevice("d7316-0");
    ASSERT_TRUE(handle);
    EXPECT_TRUE(sim->unplug(0));
    EXPECT_EQ(DevConnect(0), 0);
    EXPECT_EQ(ReadCollectStatus(0), 0);
    // got starts nonzero so that the check at 174 proves the failed control clears it.
    std::uint32_t pipe = 1, got = 7;
    std::uint32_t packet[128];
    EXPECT_FALSE(handle->control(nx::driver::kBulkRead, &pipe, 4, packet, sizeof packet, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(sim->plug(0));
    EXPECT_EQ(DevConnect(0), 1);
    // Replugging clears the last received image, as for a new instrument.
    EXPECT_FALSE(sim->lastImage(0).has_value()) << "a plugged instrument starts afresh";
    // A name with an extra digit does not open a device.
    EXPECT_EQ(nx::driver::openDevice("d7316-00"), nullptr);
}

TEST_F(SimInstrument, InstrumentsAtChosenIndexes)
{
    // Replaces the fixture's simulator with one that plugs indexes 0 and 2 on the same virtual
    // clock.
    sim = nx::sim::installSimulator(std::vector<std::uint16_t>{0, 2}, clock);
    EXPECT_EQ(DevConnect(0), 1);
    EXPECT_EQ(DevConnect(1), 0);
    EXPECT_EQ(DevConnect(2), 1);
    EXPECT_EQ(sim->pluggedIndexes(), (std::vector<std::uint16_t>{0, 2}));
}

TEST_F(SimInstrument, CaptureTakesTheTimeItsRateAndDepthImply)
{
    // At 1 KS/s the 2048 samples take 2.048 s. The state is expected to reach 1 after half of them
    // (1.024 s) and 2 after all of them.
    setup(32, 2048, 50, 1.5, 1.5); // 1 KS/s
    ASSERT_EQ(SetCmdNX(0), 1);
    const auto armed = clock->now();
    int lastState = 0;
    std::chrono::nanoseconds filling{0}, complete{0};
    // Polls every 10 ms of virtual time for 3 s. The 0.03 s tolerance covers that polling step.
    while (clock->now() - armed < 3s) {
        const int state = Trevi_Read_Trig_Status(0);
        // The trigger state must never go back.
        EXPECT_GE(state, lastState);
        if (state == 1 && lastState == 0) {
            filling = clock->now() - armed;
        }
        if (state == 2 && lastState < 2) {
            complete = clock->now() - armed;
        }
        lastState = state;
        clock->advance(10ms);
    }
    EXPECT_NEAR(std::chrono::duration<double>(filling).count(), 1.024, 0.03);
    EXPECT_NEAR(std::chrono::duration<double>(complete).count(), 2.048, 0.03);
}

TEST_F(SimInstrument, ThresholdsMoveWhatReadsHigh)
{
    struct Case {
        double a, b;
        std::uint32_t alwaysLow, alwaysHigh;
    };
    // Each case lists the bits expected never to read high and those expected never to read low.
    // For example, raising A's threshold to 3.7 keeps all of group A low while kHighB stays high.
    const Case cases[] = {
        {3.7, 1.5, nx::sim::kGroupABits, 1u << ch::kHighB},
        {1.5, 2.0, nx::sim::kGroupBBits, 1u << ch::kHighA},
        {-1.0, 1.5, 1u << ch::kLowB, nx::sim::kGroupABits},
        {2.5, 1.7, 1u << ch::kLowB, 1u << ch::kHighA | 1u << ch::kHighB},
    };
    for (const auto& c : cases) {
        setup(17, 2048, 50, c.a, c.b);
        const auto w = capture();
        ASSERT_EQ(w.size(), 2048u);
        std::uint32_t seenHigh = 0, seenLow = 0;
        for (auto x : w) {
            // seenHigh collects every bit that was ever 1, and seenLow every bit that was ever 0,
            // so a bit in both has changed during the capture.
            seenHigh |= x;
            seenLow |= ~x;
        }
        EXPECT_EQ(seenHigh & c.alwaysLow, 0u) << c.a << " " << c.b;
        EXPECT_EQ(seenLow & c.alwaysHigh, 0u) << c.a << " " << c.b;
        EXPECT_NE(seenHigh & seenLow, 0u) << "some channels still move";
        std::uint32_t live = 0;
        // The live levels must follow the same thresholds as the captured words.
        ASSERT_EQ(ReadLogicData(0, &live), 1);
        EXPECT_EQ(live & c.alwaysLow, 0u);
        EXPECT_EQ(live & c.alwaysHigh, c.alwaysHigh);
    }
}

TEST_F(SimInstrument, ExternalClockSamplesOnTheChosenEdges)
{
    struct Case {
        std::uint16_t rateIndex;
        int clockChannel;
        int pattern; // 1 all high, 0 all low, 2 alternating
    };
    const Case cases[] = {{33, ch::kClock1MHz, 1},   {35, ch::kClock1MHz, 0}, {37, ch::kClock1MHz, 2},
                          {34, ch::kClock250kHz, 1}, {36, ch::kClock250kHz, 0}, {38, ch::kClock250kHz, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rateIndex);
        setup(c.rateIndex, 2048, 50, 1.5, 1.5);
        // Arms at a time that is not a multiple of the clock periods, so the capture cannot start
        // aligned to an edge by chance.
        clock->advance(std::chrono::nanoseconds(1234567)); // arm off the clock's edges
        const auto w = capture();
        ASSERT_EQ(w.size(), 2048u);
        for (std::size_t k = 0; k < w.size(); ++k) {
            const bool level = bit(w[k], c.clockChannel);
            if (c.pattern == 2) {
                // In the alternating pattern each sample must differ from the one before it;
                // sample 0 is compared with sample 1 instead.
                ASSERT_NE(level, bit(w[k == 0 ? 1 : k - 1], c.clockChannel)) << k;
            } else {
                ASSERT_EQ(level, c.pattern == 1) << k;
            }
        }
        const auto i = info();
        const std::int64_t clockPeriod = c.clockChannel == ch::kClock1MHz ? nx::sim::kClockAPeriodPs
                                                                           : nx::sim::kClockBPeriodPs;
        // Sampling on both edges halves the sample period to half the clock period.
        EXPECT_EQ(i.periodPs, c.pattern == 2 ? clockPeriod / 2 : clockPeriod);
        // The first sample falls on a half-period boundary, which is where the clock's edges lie.
        EXPECT_EQ(i.firstSamplePs % (clockPeriod / 2), 0);
    }
    // On CLKA's rising edges the microsecond counter advances by one a sample.
    setup(33, 2048, 50, 1.5, 1.5);
    const auto w = capture();
    for (std::size_t k = 1; k < w.size(); ++k) {
        // The counter's bits lie at the odd positions 1, 3, …, 15 within kCounterMask. Bit 1 + 2n
        // is gathered into bit n, so a word with bits 1 and 3 set gives 3.
        const std::uint32_t a = w[k - 1] & nx::sim::kCounterMask, b = w[k] & nx::sim::kCounterMask;
        std::uint32_t va = 0, vb = 0;
        for (int bitNo = 0; bitNo < 8; ++bitNo) {
            va |= ((a >> (1 + 2 * bitNo)) & 1u) << bitNo;
            vb |= ((b >> (1 + 2 * bitNo)) & 1u) << bitNo;
        }
        // Each sample must be the previous count plus one, wrapping at 256.
        ASSERT_EQ((va + 1) & 0xFFu, vb) << k;
    }
}

TEST_F(SimInstrument, StatusWordsAndFrames)
{
    EXPECT_EQ(ReadDevVersion(0), std::int32_t(nx::sim::kFirmwareVersion));
    // The value set here is sent with the next arm and read back as the module data.
    Trevi_SetData(0, 0x5C);
    ASSERT_EQ(SetCmdNX(0), 1);
    EXPECT_EQ(Trevi_ReadData(0), 0x5C);
    const auto image = sim->lastImage(0);
    ASSERT_TRUE(image.has_value());
    // The simulator received the same 84-byte image that the library holds.
    EXPECT_EQ(0, std::memcmp(image->data(), QZNX_RegisterImage(0), 84));

    // Live levels are the signals at the moment the status request arrives.
    std::uint32_t live = 0;
    ASSERT_EQ(ReadLogicData(0, &live), 1);
    const auto config = sim->lastConfiguration(0);
    // The levels are evaluated at the simulator's time minus 5'000'000'000 ps (5 ms), the moment
    // the status request arrived.
    EXPECT_EQ(live, nx::sim::readLevels(sim->nowPs() - 5'000'000'000, config->thresholdA, config->thresholdB));

    const auto before = sim->counters(0);
    EXPECT_EQ(Trevi_Set_Sync_Trig_Output(0), 1);
    EXPECT_EQ(sim->counters(0).syncOutputs, before.syncOutputs + 1);

    // A completed capture can be fetched again until it is erased.
    const auto first = capture();
    std::vector<std::uint32_t> again(2048);
    // The completed capture can be read again without re-arming and comes back the same, until the
    // erase at 312.
    EXPECT_EQ(ReadSrcData(0, again.data(), 2048, 0), 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Trevi_Eraser_Data(0), 1);
    EXPECT_EQ(ReadCollectStatus(0), 0);
    EXPECT_EQ(ReadSrcData(0, again.data(), 2048, 0), 0);
}

TEST_F(SimInstrument, ReplyFaults)
{
    const auto reference = capture();
    ASSERT_EQ(reference.size(), 2048u);
    std::vector<std::uint32_t> words(2048);

    nx::sim::Faults garbage;
    // 300 words of noise come before the reply; the library still finds the start word and reads
    // the same data.
    garbage.garbageWords = 300;
    sim->setFaults(0, garbage);
    EXPECT_EQ(ReadCollectStatus(0), 1);
    EXPECT_EQ(ReadSrcData(0, words.data(), 2048, 0), 1);
    EXPECT_EQ(words, reference);

    nx::sim::Faults stall;
    // The reader tolerates up to four reads in a row that bring nothing; a fifth makes the data
    // read fail.
    stall.emptyReads = 4;
    sim->setFaults(0, stall);
    EXPECT_EQ(ReadSrcData(0, words.data(), 2048, 0), 1) << "four empty reads are survived";
    stall.emptyReads = 5;
    sim->setFaults(0, stall);
    EXPECT_EQ(ReadSrcData(0, words.data(), 2048, 0), 0);
    EXPECT_EQ(ReadCollectStatus(0), 0);

    nx::sim::Faults cut;
    cut.cutAfterWords = 1000;
    sim->setFaults(0, cut);
    std::uint32_t progress = 0;
    EXPECT_EQ(ReadSrcDataPrivate(0, words.data(), 2048, 0, &progress), 0);
    // The 1000 words that get through include the start word, so 999 samples arrive.
    EXPECT_EQ(progress, 999u);
    // Cutting after 200 words leaves the 256-word status block unfinished. ReadLogicData fails and
    // leaves its output as it was.
    cut.cutAfterWords = 200;
    sim->setFaults(0, cut);
    std::uint32_t live = 0xABCD;
    EXPECT_EQ(ReadLogicData(0, &live), 0);
    EXPECT_EQ(live, 0xABCDu);

    nx::sim::Faults refuse;
    refuse.refuseWrites = true;
    sim->setFaults(0, refuse);
    // The refused write means the instrument is not re-armed, so the capture from before is still
    // there to read at 356.
    EXPECT_EQ(SetCmdNX(0), 0);
    sim->setFaults(0, nx::sim::Faults{});
    EXPECT_EQ(ReadSrcData(0, words.data(), 2048, 0), 1);
    EXPECT_EQ(words, reference);
}

TEST_F(SimInstrument, UnplugWhileTheDeviceThreadPolls)
{
    std::atomic<bool> stop{false};
    std::atomic<int> completed{0};
    // Arms and reads over and over while the main thread unplugs and replugs, exercising the
    // simulator from two threads at once.
    std::thread device([&] {
        std::vector<std::uint32_t> words(2048);
        while (!stop) {
            if (SetCmdNX(0) == 1) {
                clock->advance(2ms);
                if (ReadCollectStatus(0) == 1 && ReadSrcData(0, words.data(), 2048, 0) == 1) {
                    ++completed;
                }
            }
        }
    });
    // 200 short unplugs, with real sleeps so that they fall between the device thread's calls.
    for (int i = 0; i < 200; ++i) {
        sim->unplug(0);
        std::this_thread::sleep_for(100us);
        sim->plug(0);
        std::this_thread::sleep_for(300us);
    }
    // Waits for at least three complete captures in all, so the device thread must manage full
    // captures despite the unplugging.
    while (completed < 3) {
        std::this_thread::yield();
    }
    stop = true;
    device.join();
    EXPECT_TRUE(sim->isPlugged(0));
}

TEST_F(SimInstrument, HandlesOutlivingTheBackendFail)
{
    auto handle = nx::driver::openDevice("d7316-0");
    ASSERT_TRUE(handle);
    // The backend is removed while the handle is still alive; the handle's bulk write then fails
    // and reports nothing written.
    nx::driver::setBackend(nullptr);
    std::uint8_t frame[84] = {0x7F, 0x01};
    std::uint32_t pipe = 0, written = 1;
    EXPECT_FALSE(handle->control(nx::driver::kBulkWrite, &pipe, 4, frame, sizeof frame, &written));
    EXPECT_EQ(written, 0u);
}
