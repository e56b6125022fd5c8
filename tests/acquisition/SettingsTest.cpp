/*
 * Tests the rate, depth and threshold tables, the wide trigger-sample arithmetic, and
 * DeviceSettings against the scripted backend. Each DeviceSettingsTest installs a fresh scripted
 * backend and initialises device 5 in the device library. The tests then check both the settings
 * fields and the library's register image, which imageWord and imageHalf read at byte offsets.
 * Fetch tests queue data replies on the backend before calling fetchCapture, which consumes them.
 */
#include "Support.h"

#include "nx/acquisition/DeviceSettings.h"
#include "nx/acquisition/SettingsTables.h"

#include <cstring>

using nxtest::imageHalf;
using nxtest::imageWord;

TEST(SettingsTables, EntriesThatMatter)
{
    // Rate 17 and depth 0 are the defaults that reset restores in a later test.
    EXPECT_STREQ(rateList[17].label, "2MS/s");
    EXPECT_EQ(rateList[3].period, 6e-9);
    EXPECT_EQ(rateList[18].period, 6.24e-7);
    EXPECT_STREQ(rateList[38].label, "CLKB R or F");
    // Index 33 and the out-of-range index 200 both give a period of 1.0; 33 is also the first
    // index isExternalClock accepts.
    EXPECT_EQ(samplePeriod(33), 1.0);
    EXPECT_EQ(samplePeriod(200), 1.0);
    EXPECT_FALSE(isExternalClock(32));
    EXPECT_TRUE(isExternalClock(33));
    EXPECT_STREQ(depthList[0].label, "2K");
    EXPECT_EQ(depthSamples(9), 67108352u);
    // An index past the depth table gives 0 samples, and setDepth refuses the same index in a
    // later test.
    EXPECT_EQ(depthSamples(10), 0u);
    EXPECT_EQ(presetVolts(1), 2.5999999046325684);
    EXPECT_EQ(presetVolts(9), -1.0);
    EXPECT_STREQ(thresholdPresets[12].label, "PECL(+3.7V)");
}

TEST(TriggerSample, WideArithmetic)
{
    // The result is depth times percent over 100, truncated: 2048 * 5 = 10240, and 10240 / 100 =
    // 102.4, which gives 102.
    EXPECT_EQ(triggerSampleOf(2048, 50), 1024u);
    EXPECT_EQ(triggerSampleOf(2048, 5), 102u);
    EXPECT_EQ(triggerSampleOf(67108352, 95), 63752934u);
    // 4294967295 * 95 = 408021893025 does not fit in 32 bits, so the product must be formed wider;
    // dividing by 100 gives 4080218930.
    EXPECT_EQ(triggerSampleOf(0xFFFFFFFFu, 95), 4080218930u);
    // With a percent of 65535 the exact result is far above 32 bits; it comes back as 0xFFFFFFFF
    // rather than a wrapped value.
    EXPECT_EQ(triggerSampleOf(0xFFFFFFFFu, 65535), 0xFFFFFFFFu);
}

class DeviceSettingsTest : public nxtest::ScriptedTest {
protected:
    static constexpr std::uint16_t kDevice = 5;
    void SetUp() override
    {
        ScriptedTest::SetUp();
        s.deviceIndex = kDevice;
        InitDevice(kDevice);
    }
    DeviceSettings s;
};

TEST_F(DeviceSettingsTest, ResetRestoresDefaultsButNotIndexOrPending)
{
    s.setRate(3);
    s.setDepth(4);
    s.setThresholdA(2.0);
    s.forceTrigger();
    TrigParameterBlock b{};
    s.setTriggerBlockA(b);
    s.triggerType = 2;
    // reset restores every setting to its default but keeps deviceIndex and a pending forced
    // trigger.
    s.reset();
    EXPECT_EQ(s.rateIndex, 17);
    EXPECT_EQ(s.depthIndex, 0);
    EXPECT_EQ(s.depth, 2048u);
    EXPECT_EQ(s.thresholdA, 1.5);
    EXPECT_EQ(s.preTriggerPercent, 50);
    EXPECT_EQ(s.triggerType, 7);
    EXPECT_EQ(s.deviceIndex, kDevice);
    EXPECT_EQ(s.forceTriggerPending, 1);
    EXPECT_EQ(std::memcmp(s.triggerBlock(0).w, defaultTriggerBlockA().w, sizeof b.w), 0);
    EXPECT_EQ(defaultTriggerBlockA().w[0], 0x00030000u);
    EXPECT_EQ(defaultTriggerBlockB().w[0], 0x00030001u);
    EXPECT_EQ(defaultTriggerBlockB().w[10], 15u);
}

TEST_F(DeviceSettingsTest, ThresholdIsClampedAndTheOtherSentAgain)
{
    s.setThresholdB(1.5);
    // 7.5 V is clamped to 6.0 V. Setting A also rewrites B's value at offset 6, which still holds
    // B's earlier code.
    s.setThresholdA(7.5);
    EXPECT_EQ(s.thresholdA, 6.0);
    EXPECT_EQ(imageHalf(kDevice, 4), 218); // the code of 6.0 V
    EXPECT_EQ(imageHalf(kDevice, 6), 0x5A7);
    s.setThresholdB(-9.0);
    EXPECT_EQ(s.thresholdB, -6.0);
    // Clamping B to -6.0 V leaves A's code at offset 4 as it was.
    EXPECT_EQ(imageHalf(kDevice, 4), 218);
}

TEST_F(DeviceSettingsTest, DepthRecomputesPreTriggerAndRefusesBadIndex)
{
    EXPECT_TRUE(s.setDepth(9));
    EXPECT_EQ(s.depth, 67108352u);
    EXPECT_EQ(imageWord(kDevice, 10), 67108352u);
    // The pre-trigger word follows the new depth: 50% of 67108352 is 33554176.
    EXPECT_EQ(imageWord(kDevice, 14), 33554176u);
    // Index 10 is past the table, so setDepth returns false and leaves depthIndex and depth
    // unchanged.
    EXPECT_FALSE(s.setDepth(10));
    EXPECT_EQ(s.depthIndex, 9);
    EXPECT_EQ(s.depth, 67108352u);
}

TEST_F(DeviceSettingsTest, RateIndexGoesToTheLibraryUnchanged)
{
    s.setRate(0);
    EXPECT_EQ(QZNX_RegisterImage(kDevice)[2], 34);
    // Index 50 is accepted and stored as given, both in rateIndex and in byte 2 of the image.
    s.setRate(50);
    EXPECT_EQ(s.rateIndex, 50);
    EXPECT_EQ(QZNX_RegisterImage(kDevice)[2], 50);
}

TEST_F(DeviceSettingsTest, FetchStoresWordsAndCountsProgress)
{
    const auto words = nxtest::pattern(2048, 7);
    backend->setPresent(kDevice, true);
    backend->queueDataReply(kDevice, words);
    // A reply with the full 2048 default-depth words makes fetchCapture return 1.
    ASSERT_EQ(s.fetchCapture(), 1);
    ASSERT_TRUE(s.hasRawBuffer());
    EXPECT_EQ(std::memcmp(s.rawBuffer(), words.data(), words.size() * 4), 0);
    EXPECT_EQ(s.wordsReceived(), 2048u);
    auto taken = s.takeRawBuffer();
    EXPECT_FALSE(s.hasRawBuffer());
    // takeRawBuffer hands over ownership, and the settings keep no reference to the buffer.
    EXPECT_EQ(taken.use_count(), 1);
}

TEST_F(DeviceSettingsTest, ForceTriggerComesBackAfterASuccessfulFetchOnly)
{
    backend->setPresent(kDevice, true);
    s.setTriggerAEnable(1);
    s.setTriggerBEnable(1);
    EXPECT_EQ(QZNX_RegisterImage(kDevice)[3] & 3, 3);
    s.forceTrigger();
    // Forcing clears both enable bits in the image but keeps the user's enable in triggerAEnable.
    EXPECT_EQ(QZNX_RegisterImage(kDevice)[3] & 3, 0);
    EXPECT_EQ(s.triggerAEnable, 1);

    // A short reply: the fetch fails, leaves no buffer and keeps the force.
    std::vector<std::uint32_t> half(1000, 0xAB);
    backend->queueDataReply(kDevice, half);
    // 1000 words fall short of the 2048 expected, so the fetch fails.
    EXPECT_EQ(s.fetchCapture(), 0);
    EXPECT_FALSE(s.hasRawBuffer());
    EXPECT_EQ(s.forceTriggerPending, 1);
    EXPECT_EQ(QZNX_RegisterImage(kDevice)[3] & 3, 0);

    backend->queueDataReply(kDevice, nxtest::pattern(2048, 3));
    EXPECT_EQ(s.fetchCapture(), 1);
    EXPECT_EQ(s.forceTriggerPending, 0);
    // A successful fetch clears the pending force and writes the user's enables back into the
    // image.
    EXPECT_EQ(QZNX_RegisterImage(kDevice)[3] & 3, 3);
    EXPECT_EQ(s.triggerAEnable, 1);
    EXPECT_EQ(s.triggerBEnable, 1);
}
