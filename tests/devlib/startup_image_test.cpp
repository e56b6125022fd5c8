// The image after InitDevice and the application's start-up sequence with
// every setting at its default, and the frame SetCmdNX sends from it.
#include "devlib_fixture.h"

namespace {

using namespace nxtest;

std::uint32_t half(std::uint16_t low, std::uint16_t high)
{
    // Puts low into bits 0-15 and high into bits 16-31, so half(2, 0) is 2 and half(1, 3) is
    // 0x30001.
    return std::uint32_t(low) | std::uint32_t(high) << 16;
}

// The default trigger block of a condition: clock channel, edge code 3,
// range on over all channels from 0 to 0xFFFF, duration 1..10 off, equal
// value off with mode 2.
TrigParameterBlock defaultBlock(std::uint16_t clock, std::uint32_t equalValue)
{
    TrigParameterBlock b{};
    b.w[0] = half(clock, 3);
    b.w[1] = half(1, 0);
    b.w[2] = 0xFFFF;
    b.w[3] = 0;
    b.w[4] = 0xFFFFFFFF;
    b.w[5] = half(0, 0);
    b.w[6] = 10;
    b.w[7] = 1;
    b.w[8] = half(0, 0);
    b.w[9] = 0xFFFFFFFF;
    b.w[10] = equalValue;
    b.w[11] = half(2, 0);
    return b;
}

// What the capture engine's start-up sequence calls, in its order.
void startUp(std::uint16_t device)
{
    // Both thresholds of 1.5 give code 0x5A7, which appears twice at bytes 4-7 of the start-up
    // image.
    const double thresholdA = 1.5;
    const double thresholdB = 1.5;
    const std::uint16_t preTrigger = 50;
    const TrigParameterBlock blockA = defaultBlock(0, 1000);
    const TrigParameterBlock blockB = defaultBlock(1, 15);

    InitDevice(device);
    // Rate position 17 maps to device code 17, the 0x11 at byte 2.
    Set_Sample_Rate(device, 17);
    Set_SampleDepth(device, 2048);
    // This call runs after the depth is set, so 50 % of 2048 puts 1024 (00 04 00 00) at bytes
    // 14-17. The repeated calls must leave the same values.
    Set_Pre_Tri(device, preTrigger);
    Set_PWMV(device, thresholdA, thresholdB);
    Set_PWMV(device, thresholdA, thresholdB);
    Set_Pre_Tri(device, preTrigger);
    Set_Trig_En(device, 0, 0);
    Set_Trig_En(device, 0, 0);
    Set_Tri_Logic(device, 0);
    // Selector 0 fills the block at byte 18 and selector 1 the block at byte 50. Their first
    // bytes, 0x60 and 0x61, hold clock 0 or 1 with edge code 3 in the top three bits.
    Set_Trig_Parameter(device, 0, &blockA);
    Set_Trig_Parameter(device, 1, &blockB);
}

// In this 84-byte image, depth 2048 sits at bytes 10-13 and the two 32-byte trigger blocks start
// at 18 and 50. The last two bytes are 0x1A 0x2B.
const Bytes kStartUpImage = {
    0x7F, 0x01, 0x11, 0x08, 0xA7, 0x05, 0xA7, 0x05, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04,
    0x00, 0x00, 0x60, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x64, 0x00,
    0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x61, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x64, 0x00,
    0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x1A, 0x2B,
};

TEST_F(DevlibTest, StartUpSequenceGivesTheDefaultImage)
{
    startUp(0);
    EXPECT_EQ(imageBytes(0), kStartUpImage);
}

TEST_F(DevlibTest, StartUpImageIsWhatSetCmdNXSends)
{
    backend->setPresent(12, true);
    startUp(12);
    // Events are cleared after start-up, so the single bulk write counted is SetCmdNX's, and its
    // payload must match the image byte for byte.
    backend->clearEvents();
    ASSERT_EQ(SetCmdNX(12), 1);
    auto writes = backend->requests(nx::driver::kBulkWrite);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].out, kStartUpImage);
}

// The rate, depth and check mode set beforehand must all be gone. InitDevice returns 1 and the
// image equals a fixed template: depth back at 2048, zero thresholds and pre-trigger length, and
// rate code 0x1F.
TEST_F(DevlibTest, InitDeviceLoadsTheTemplateOverAnyEarlierImage)
{
    Set_Sample_Rate(1, 0);
    Set_SampleDepth(1, 1);
    Trevi_Set_Check_Mode(1, 1);
    ASSERT_EQ(InitDevice(1), 1);
    const Bytes kTemplate = {
        0x7F, 0x01, 0x1F, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x30, 0x1F, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x64, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x30, 0x3F, 0x00, 0x00, 0xFF, 0xFF,
        0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x64, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x1A, 0x2B,
    };
    EXPECT_EQ(imageBytes(1), kTemplate);
}

} // namespace
