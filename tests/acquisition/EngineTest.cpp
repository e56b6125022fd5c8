// The device pass against the scripted driver backend.
#include "Support.h"

#include "nx/acquisition/SettingsTables.h"

#include <array>

using nx::kMsgConnectionState;
using nx::kMsgRepaintNames;
using nx::kMsgSettingsChanged;
using nxtest::Posted;

namespace {
// One device index for the settings, presence flag and scripted replies in these tests.
constexpr std::uint16_t kDevice = 2;

// A bulk write counts as an image send only if it is 84 bytes long with 0x1A at index 82. Other
// writes, such as one with 0x3A there, are left out.
bool isImageWrite(const nx::driver::ScriptEvent& e)
{
    return e.code == nx::driver::kBulkWrite && e.out.size() == 84 && e.out[82] == 0x1A;
}

// The startup sequence is queued but the device stays absent, so each test chooses when the
// instrument appears.
class EngineTest : public nxtest::ScriptedTest {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        doc.setMessageSink(&sink);
        doc.initialiseSettings(kDevice);
        doc.queueStartupSequence();
    }

    // Keeps only the image sends among the recorded bulk writes, in order; tests clear events
    // between steps so the result covers one phase.
    std::vector<std::vector<std::uint8_t>> imagesSent() const
    {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& e : backend->requests(nx::driver::kBulkWrite))
            if (isImageWrite(e))
                out.push_back(e.out);
        return out;
    }

    nxtest::RecordingSink sink;
    CNXDoc doc;
};
} // namespace

TEST_F(EngineTest, StartupSendsTheDefaultImageOnceConnected)
{
    // While absent, the queued commands still build the register image, which the memcmp checks
    // against the expected 84 bytes even though nothing was written.
    doc.runDevicePass(); // absent: commands applied, nothing sent
    EXPECT_EQ(doc.deviceConnected(), 0);
    EXPECT_TRUE(imagesSent().empty());
    EXPECT_EQ(std::memcmp(QZNX_RegisterImage(kDevice), nxtest::kStartupImage.data(), 84), 0);

    // Once present, a single pass connects and sends that same image exactly once.
    backend->setPresent(kDevice, true);
    scriptIdlePoll(kDevice);
    doc.runDevicePass();
    EXPECT_EQ(doc.deviceConnected(), 1);
    const auto images = imagesSent();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(std::equal(nxtest::kStartupImage.begin(), nxtest::kStartupImage.end(), images[0].begin()));
    // The start-up command 12 reports (0, 1) while absent, the connection (1, 1).
    EXPECT_EQ(sink.only(kMsgConnectionState),
              (std::vector<Posted>{{kMsgConnectionState, 0, 1}, {kMsgConnectionState, 1, 1}}));
}

TEST_F(EngineTest, CoalescedRateChangeIsAppliedOnceAndReArms)
{
    backend->setPresent(kDevice, true);
    scriptIdlePoll(kDevice);
    doc.runDevicePass();
    sink.clear();
    backend->clearEvents();

    // SetRate 5 then 7 in one pass: only 7 is applied, with one settings message carrying 1 and
    // one image send.
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 5));
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 7));
    scriptIdlePoll(kDevice);
    doc.runDevicePass();
    EXPECT_EQ(doc.settings().rateIndex, 7);
    EXPECT_EQ(sink.only(kMsgSettingsChanged), (std::vector<Posted>{{kMsgSettingsChanged, 1, 0}}));
    const auto images = imagesSent();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0][2], 9); // code of "40MS/s"

    // Settings without a message still re-arm; opcode 14 does not.
    for (std::uint16_t op : {nx::op::SetPreTrigger, nx::op::SetTriggerLogic, nx::op::ForceTrigger}) {
        // Events and messages are cleared per opcode, so each count covers that opcode's pass
        // alone.
        backend->clearEvents();
        sink.clear();
        doc.queueDeviceCommand(EngineCommand::make(op, 1));
        scriptIdlePoll(kDevice);
        doc.runDevicePass();
        EXPECT_EQ(imagesSent().size(), 1u) << op;
        EXPECT_TRUE(sink.only(kMsgSettingsChanged).empty()) << op;
    }
    backend->clearEvents();
    doc.queueDeviceCommand(EngineCommand::make(nx::op::InitialiseDevice));
    doc.queueDeviceCommand(EngineCommand::make(99)); // unknown: taken and ignored
    scriptIdlePoll(kDevice);
    doc.runDevicePass();
    // Neither InitialiseDevice nor the unknown opcode sends an image.
    EXPECT_TRUE(imagesSent().empty());
}

TEST_F(EngineTest, CaptureIsHandedOverAndPublished)
{
    backend->setPresent(kDevice, true);
    const auto words = nxtest::pattern(2048, 11);
    // A 2048-word capture with live levels 0x5 is fetched. Re-arm is flagged and one name-repaint
    // is posted, and the display pass then publishes it with its trigger at 1024 and rate index
    // 17.
    scriptCapture(kDevice, words, 0x5);
    doc.runDevicePass();
    EXPECT_EQ(doc.armNeeded(), 1); // fetched: arm again next pass
    EXPECT_EQ(doc.settings().liveLevels, 0x5u);
    EXPECT_EQ(sink.only(kMsgRepaintNames).size(), 1u);

    EXPECT_EQ(doc.runDisplayPass(), 1);
    auto view = doc.lockDisplayData();
    const CaptureRecord& shown = view.shownCapture();
    ASSERT_TRUE(shown.hasSamples());
    EXPECT_EQ(shown.sampleCount, 2048u);
    EXPECT_EQ(shown.triggerSample, 1024u);
    EXPECT_EQ(shown.rateIndex, 17);
    EXPECT_EQ(std::memcmp(shown.samples.get(), words.data(), 2048 * 4), 0);
    EXPECT_EQ(shown.samples.use_count(), 1); // held by the shown capture alone
}

TEST_F(EngineTest, FailedFetchDoesNotReArm)
{
    backend->setPresent(kDevice, true);
    backend->queueStatusBlock(kDevice, 0, 2);
    // 100 words against a 2048-sample depth makes the fetch fail: no re-arm, and the display pass
    // has nothing to publish.
    backend->queueDataReply(kDevice, std::vector<std::uint32_t>(100, 1)); // cut short
    doc.runDevicePass();
    EXPECT_EQ(doc.armNeeded(), 0);
    EXPECT_EQ(doc.runDisplayPass(), 0);
    EXPECT_FALSE(doc.lockDisplayData().shownCapture().valid);
}

TEST_F(EngineTest, SingleCaptureStopsTheRun)
{
    backend->setPresent(kDevice, true);
    // Only the low byte counts, so 0x101 means 1. After the capture, the run still reads as
    // running until the next pass.
    doc.queueDeviceCommand(EngineCommand::withFlag(nx::op::SetSingle, 0x101)); // low byte counts
    scriptCapture(kDevice, nxtest::pattern(2048, 1));
    doc.runDevicePass();
    EXPECT_EQ(doc.singleCapture(), 1);
    EXPECT_EQ(doc.runState(), 1);
    sink.clear();
    backend->clearEvents();

    // That pass posts settings message 12 and connection (1, 0), and sends neither an image nor a
    // read.
    doc.runDevicePass(); // applies the queued stop
    EXPECT_EQ(doc.runState(), 0);
    EXPECT_EQ(sink.posted(), (std::vector<Posted>{{kMsgSettingsChanged, 12, 0}, {kMsgConnectionState, 1, 0}}));
    EXPECT_TRUE(imagesSent().empty());
    EXPECT_TRUE(backend->requests(nx::driver::kBulkRead).empty()); // stopped: no polling
}

TEST_F(EngineTest, UnplugAndReplugAreReportedOnceAndReArm)
{
    backend->setPresent(kDevice, true);
    scriptIdlePoll(kDevice);
    doc.runDevicePass();
    sink.clear();

    // Two absent passes post the unplug (0, 0) only once.
    backend->setPresent(kDevice, false);
    doc.runDevicePass();
    doc.runDevicePass();
    EXPECT_EQ(sink.only(kMsgConnectionState), (std::vector<Posted>{{kMsgConnectionState, 0, 0}}));

    backend->setPresent(kDevice, true);
    backend->clearEvents();
    scriptIdlePoll(kDevice);
    // Replug posts (1, 1) and re-arms. The first write is the image, and the status request
    // follows it.
    doc.runDevicePass();
    EXPECT_EQ(sink.only(kMsgConnectionState),
              (std::vector<Posted>{{kMsgConnectionState, 0, 0}, {kMsgConnectionState, 1, 1}}));
    // The image goes out before the first status request.
    const auto writes = backend->requests(nx::driver::kBulkWrite);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_TRUE(isImageWrite(writes[0]));
    EXPECT_EQ(writes[1].out[82], 0x3A);
}

TEST_F(EngineTest, RunStartClearsTheShownCapture)
{
    backend->setPresent(kDevice, true);
    scriptCapture(kDevice, nxtest::pattern(10240, 4));
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, 1));
    doc.runDevicePass();
    doc.runDisplayPass();
    ASSERT_TRUE(doc.lockDisplayData().shownCapture().hasSamples());

    // Stop first, so the following SetRunState 1 is a start, which must clear the shown capture.
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 0));
    doc.runDevicePass();
    sink.clear();
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 1));
    scriptIdlePoll(kDevice);
    doc.runDevicePass();
    EXPECT_EQ(sink.only(kMsgSettingsChanged).front(), (Posted{kMsgSettingsChanged, 12, 0}));
    EXPECT_EQ(sink.only(kMsgConnectionState).front(), (Posted{kMsgConnectionState, 1, 1}));
    auto view = doc.lockDisplayData();
    // A run start drops the samples and the valid flag but leaves the length at 10240.
    EXPECT_EQ(view.shownCapture().valid, 0);
    EXPECT_EQ(view.shownCapture().samples, nullptr);
    EXPECT_EQ(view.shownCapture().sampleCount, 10240u); // kept
}

TEST_F(EngineTest, TwoCapturesBeforeADisplayPassShowTheSecond)
{
    backend->setPresent(kDevice, true);
    const auto first = nxtest::pattern(2048, 21);
    const auto second = nxtest::pattern(2048, 22);
    // Two device passes run before any display pass, and only the later capture is shown.
    scriptCapture(kDevice, first);
    doc.runDevicePass();
    scriptCapture(kDevice, second);
    doc.runDevicePass();
    doc.runDisplayPass();
    auto view = doc.lockDisplayData();
    ASSERT_TRUE(view.shownCapture().hasSamples());
    EXPECT_EQ(std::memcmp(view.shownCapture().samples.get(), second.data(), 2048 * 4), 0);
}
