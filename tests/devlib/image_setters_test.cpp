// Flag bits, the module data byte, clearing, and refusal of indexes above 63.
#include "devlib_fixture.h"

#include <functional>

namespace {

using namespace nxtest;

class FlagRule : public DevlibTest {
protected:
    // Template, then every flag and enable bit switched on.
    void allOn(std::uint16_t i)
    {
        // InitDevice writes the template, then each flag and enable setter is called with 1.
        InitDevice(i);
        Set_Trig_En(i, 1, 1);
        Set_Tri_Logic(i, 1);
        Trevi_Set_Sync_Trig(i, 1, 1);
        Trevi_Set_Check_Mode(i, 1);
        Set_Tri_Intr(i, 0, 1, 1, 1);
        Set_Tri_Intr(i, 1, 1, 1, 1);
    }
};

// Starting from all flags on, setting one flag to a value other than 1 clears only its bit, and
// every other byte of the image stays as it was; 2, 0x101 and 0xFFFF are nonzero, so any nonzero
// or low-byte test would not match. The B rows expect Set_Tri_Intr with index 7 to write the same
// B block at offset 50 as index 1.
TEST_F(FlagRule, OnlyTheValueOneSwitchesABitOn)
{
    using Setter = std::function<void(std::uint16_t, std::uint16_t)>;
    const struct {
        const char* name;
        Setter set;
        std::size_t offset;
        std::uint8_t bit;
    } flags[] = {
        {"trigger A enable", [](auto i, auto v) { Set_Trig_En(i, v, 1); }, 3, 0x01},
        {"trigger B enable", [](auto i, auto v) { Set_Trig_En(i, 1, v); }, 3, 0x02},
        {"trigger logic", [](auto i, auto v) { Set_Tri_Logic(i, v); }, 3, 0x04},
        {"sync flag 2", [](auto i, auto v) { Trevi_Set_Sync_Trig(i, 1, v); }, 3, 0x08},
        {"sync flag 1", [](auto i, auto v) { Trevi_Set_Sync_Trig(i, v, 1); }, 3, 0x10},
        {"check mode", [](auto i, auto v) { Trevi_Set_Check_Mode(i, v); }, 3, 0x80},
        {"A equal enable", [](auto i, auto v) { Set_Tri_Intr(i, 0, v, 1, 1); }, 18 + 2, 0x04},
        {"A duration enable", [](auto i, auto v) { Set_Tri_Intr(i, 0, 1, v, 1); }, 18 + 1, 0x20},
        {"A range enable", [](auto i, auto v) { Set_Tri_Intr(i, 0, 1, 1, v); }, 18 + 1, 0x10},
        {"B equal enable", [](auto i, auto v) { Set_Tri_Intr(i, 7, v, 1, 1); }, 50 + 2, 0x04},
        {"B duration enable", [](auto i, auto v) { Set_Tri_Intr(i, 1, 1, v, 1); }, 50 + 1, 0x20},
        {"B range enable", [](auto i, auto v) { Set_Tri_Intr(i, 1, 1, 1, v); }, 50 + 1, 0x10},
    };
    const std::uint16_t values[] = {1, 0, 2, 3, 0x101, 0xFFFF};
    for (const auto& f : flags) {
        for (std::uint16_t v : values) {
            allOn(9);
            const Bytes before = imageBytes(9);
            f.set(9, v);
            Bytes expected = before;
            if (v != 1) {
                expected[f.offset] = static_cast<std::uint8_t>(expected[f.offset] & ~f.bit);
            }
            EXPECT_EQ(imageBytes(9), expected) << f.name << " with " << v;
        }
    }
}

TEST_F(FlagRule, TriggerEnableOneAndTwoSetsOnlyA)
{
    InitDevice(0); // flags 0x0A: B enabled, sync flag 2
    // From 0x0A, the 2 clears B (0x02) and the 1 sets A (0x01), leaving sync flag 2: 0x0A becomes
    // 0x09.
    ASSERT_EQ(Set_Trig_En(0, 1, 2), 1);
    EXPECT_EQ(QZNX_RegisterImage(0)[3], 0x09);
}

TEST_F(DevlibTest, ModuleDataByteTakesTheLowEightBits)
{
    // Only the low byte 0x78 is stored; the next byte stays 0.
    ASSERT_EQ(Trevi_SetData(4, 0x12345678), 1);
    EXPECT_EQ(QZNX_RegisterImage(4)[8], 0x78);
    EXPECT_EQ(QZNX_RegisterImage(4)[9], 0x00);
}

TEST_F(DevlibTest, RestRegClearsOneImage)
{
    InitDevice(6);
    InitDevice(7);
    RestReg(6);
    EXPECT_EQ(imageBytes(6), Bytes(84, 0));
    EXPECT_NE(imageBytes(7), Bytes(84, 0));
}

TEST_F(DevlibTest, IndexesAbove63AreRefusedAndNoImageChanges)
{
    // Different contents per device, so a write landing in the wrong image shows up.
    for (std::uint16_t i = 0; i < 64; ++i) {
        InitDevice(i);
        Set_Sample_Rate(i, i % 39);
        Set_SampleDepth(i, 1000u * i + 1);
    }
    std::vector<Bytes> before;
    for (std::uint16_t i = 0; i < 64; ++i) {
        before.push_back(imageBytes(i));
    }
    backend->clearEvents();

    // Every parameter word is nonzero, so a write from this block would change the image.
    TrigParameterBlock block{};
    for (std::uint32_t& w : block.w) {
        w = 0x00010001;
    }
    // Setters with a result return 0 for each bad index; those without one are checked only by the
    // images staying as they were afterwards.
    for (std::uint16_t bad : {std::uint16_t(64), std::uint16_t(100), std::uint16_t(0xFFFF)}) {
        EXPECT_EQ(Set_Sample_Rate(bad, 3), 0);
        EXPECT_EQ(Set_SampleDepth(bad, 10240), 0);
        EXPECT_EQ(Set_Pre_Tri(bad, 50), 0);
        EXPECT_EQ(Set_PWMV(bad, 1.0, 2.0), 0);
        EXPECT_EQ(Set_Trig_En(bad, 1, 1), 0);
        EXPECT_EQ(Set_Tri_Logic(bad, 1), 0);
        EXPECT_EQ(Set_Trig_Parameter(bad, 0, &block), 0);
        EXPECT_EQ(Trevi_SetData(bad, 0x55), 0);
        EXPECT_EQ(Trevi_Set_Sync_Trig(bad, 1, 1), 0);
        EXPECT_EQ(Trevi_Set_Check_Mode(bad, 1), 0);
        Set_Tri_Clk(bad, 0, 5);
        Set_Tri_Edge(bad, 1, 2);
        Set_Tri_Data_Range(bad, 0, 1, 2, 3, 1);
        Set_Tri_Data_Time(bad, 1, 1, 2, 1);
        Set_Tri_Data_Equ(bad, 0, 1, 2, 1);
        Set_Tri_Intr(bad, 1, 1, 1, 1);
        RestReg(bad);
        EXPECT_EQ(QZNX_RegisterImage(bad), nullptr);
    }
    for (std::uint16_t i = 0; i < 64; ++i) {
        EXPECT_EQ(imageBytes(i), before[i]) << "device " << i;
    }
    // No event at all: no device was opened for a bad index.
    EXPECT_TRUE(backend->events().empty());
}

} // namespace
