// The trigger blocks: Set_Trig_Parameter with its bit deposit, and the
// block setters that change only their own bits.
#include "devlib_fixture.h"

namespace {

using namespace nxtest;

// Byte offsets of the two 32-byte trigger blocks in the image: selector 0 writes at 18 and any
// other selector at 50.
constexpr std::size_t kA = 18;
constexpr std::size_t kB = 50;

Bytes blockBytes(std::uint16_t index, std::size_t at)
{
    Bytes all = imageBytes(index);
    return Bytes(all.begin() + at, all.begin() + at + 32);
}

void putWord(Bytes& b, std::size_t at, std::uint32_t v)
{
    // Writes low byte first, matching the order of the words in the image.
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::uint32_t half(std::uint16_t low, std::uint16_t high)
{
    return std::uint32_t(low) | std::uint32_t(high) << 16;
}

// A block with every condition enabled and values unlike the template's.
TrigParameterBlock fullBlock()
{
    // Range maximum, range minimum and the equal value are compact: their low bits are spread,
    // lowest first, over the set bits of the matching mask.
    TrigParameterBlock p{};
    p.w[0] = half(21, 2);          // clock channel 21, edge code 2
    p.w[1] = half(1, 0);           // range on
    p.w[2] = 0x5;                  // range maximum, compact
    p.w[3] = 0x2;                  // range minimum, compact
    p.w[4] = 0x000000F0;           // range mask
    p.w[5] = half(2, 1);           // range mode 2, duration on
    p.w[6] = 5000;                 // duration maximum
    p.w[7] = 7;                    // duration minimum
    p.w[8] = half(1, 1);           // duration mode 1, equal on
    p.w[9] = 0x00FF0000;           // equal mask
    p.w[10] = 0xA5;                // equal value, compact
    p.w[11] = half(3, 0);          // equal mode 3
    return p;
}

class TrigParameter : public DevlibTest {};

TEST_F(TrigParameter, AllEnabledWritesTheWholeBlock)
{
    InitDevice(0);
    const Bytes blockA = blockBytes(0, kA);
    const TrigParameterBlock p = fullBlock();
    ASSERT_EQ(Set_Trig_Parameter(0, 2, &p), 1); // any nonzero selector is block B

    // Byte 0 holds the clock in its low five bits and the edge code above them. Byte 1 holds range
    // mode in bits 0-1, duration mode in bits 2-3 and enable bits 0x10 and 0x20. Byte 2 holds
    // equal mode plus enable bit 0x04. The words at 4 and 8 hold range minimum and maximum, 12 and
    // 16 duration minimum and maximum, 20 the range mask, 24 the equal mask and 28 the equal
    // value.
    Bytes expected(32, 0);
    expected[0] = 21 | (2 << 5);
    expected[1] = 2 | (1 << 2) | 0x10 | 0x20;
    expected[2] = 3 | 0x04;
    putWord(expected, 4, 0x20);        // 0b10 over mask 0xF0
    putWord(expected, 8, 0x50);        // 0b101 over mask 0xF0
    putWord(expected, 12, 7);
    putWord(expected, 16, 5000);
    putWord(expected, 20, 0xF0);
    putWord(expected, 24, 0x00FF0000);
    putWord(expected, 28, 0x00A50000);
    EXPECT_EQ(blockBytes(0, kB), expected);
    // Writing block B must leave block A as InitDevice made it.
    EXPECT_EQ(blockBytes(0, kA), blockA);
}

// With every condition off, only clock, edge and the cleared enable bits are written. Byte 1 keeps
// the template's mode bits (0x1F minus 0x30 is 0x0F), and all values stay.
TEST_F(TrigParameter, AllDisabledWritesOnlyClockEdgeAndClearedEnables)
{
    InitDevice(1);
    TrigParameterBlock p = fullBlock();
    p.w[1] = 0;
    p.w[5] = half(2, 0);
    p.w[8] = half(1, 0);
    Bytes expected = blockBytes(1, kA);
    ASSERT_EQ(Set_Trig_Parameter(1, 0, &p), 1);
    expected[0] = 21 | (2 << 5);
    expected[1] = 0x1F & ~0x30;
    expected[2] &= ~0x04;
    EXPECT_EQ(blockBytes(1, kA), expected);
}

// Values from the earlier enabled call survive: the disabled conditions' fields in the new block
// are ignored, and only clock and edge change.
TEST_F(TrigParameter, DisabledConditionsKeepTheirLastValues)
{
    InitDevice(2);
    const TrigParameterBlock on = fullBlock();
    Set_Trig_Parameter(2, 0, &on);
    Bytes expected = blockBytes(2, kA);

    TrigParameterBlock off{};
    off.w[0] = half(3, 1);
    off.w[2] = 0xFFFFFFFF;
    off.w[4] = 0xFFFFFFFF;
    off.w[6] = 1;
    off.w[9] = 0xFFFFFFFF;
    off.w[10] = 0x1234;
    off.w[11] = 1;
    Set_Trig_Parameter(2, 0, &off);
    expected[0] = 3 | (1 << 5);
    expected[1] &= ~0x30;
    expected[2] &= ~0x04;
    EXPECT_EQ(blockBytes(2, kA), expected);
}

// The three mask bits make 0x218. The compact maximum 0b111 fills all three, so the stored maximum
// equals the mask, while a minimum of 0 stays 0.
TEST_F(TrigParameter, RangeOnChannels3And4And9)
{
    InitDevice(3);
    TrigParameterBlock p{};
    p.w[0] = half(0, 3);
    p.w[1] = 1;
    p.w[2] = 7; // maximum, compact
    p.w[3] = 0; // minimum, compact
    p.w[4] = (1u << 3) | (1u << 4) | (1u << 9);
    Set_Trig_Parameter(3, 0, &p);
    EXPECT_EQ(imageWord(3, kA + 8), 0x218u);
    EXPECT_EQ(imageWord(3, kA + 4), 0u);
    EXPECT_EQ(imageWord(3, kA + 20), 0x218u);
}

// Device 4 is not initialised, and only the equal condition is on, via the high half of w[8]. For
// mask 0x55555555 compact bit i lands at bit 2i, so 0x5555 becomes 0x11111111. The mask itself is
// stored unchanged.
TEST_F(TrigParameter, BitDepositSpreadsCompactBitsOverTheMask)
{
    const struct {
        std::uint32_t mask;
        std::uint32_t compact;
        std::uint32_t spread;
    } cases[] = {
        {(1u << 2) | (1u << 5) | (1u << 7), 5, (1u << 2) | (1u << 7)},
        {0, 0xFFFFFFFF, 0},
        {0xFFFFFFFF, 0x12345678, 0x12345678},
        {0x80000000, 1, 0x80000000},
        {0x80000000, 2, 0},               // bits beyond the mask's count are dropped
        {0xFFFF0000, 0xABCD, 0xABCD0000},
        {0x0000FFFF, 0xABCD1234, 0x1234},
        {0xAAAAAAAA, 0xFFFF, 0xAAAAAAAA},
        {0x55555555, 0x5555, 0x11111111},
    };
    for (const auto& c : cases) {
        TrigParameterBlock p{};
        p.w[8] = half(0, 1);
        p.w[9] = c.mask;
        p.w[10] = c.compact;
        Set_Trig_Parameter(4, 1, &p);
        EXPECT_EQ(imageWord(4, kB + 28), c.spread) << std::hex << c.mask << " " << c.compact;
        EXPECT_EQ(imageWord(4, kB + 24), c.mask);
    }
}

TEST_F(TrigParameter, NullBlockIsRefused)
{
    InitDevice(5);
    const Bytes before = imageBytes(5);
    // A null block returns 0 and must leave every image byte as it was.
    EXPECT_EQ(Set_Trig_Parameter(5, 0, nullptr), 0);
    EXPECT_EQ(imageBytes(5), before);
}

class BlockSetters : public DevlibTest {};

// The template's 0x30 in byte 0 holds clock 0x10 and edge 1. Clock 0xFF therefore keeps five bits
// and leaves edge 1 in place.
TEST_F(BlockSetters, ChangeOnlyTheirOwnBits)
{
    InitDevice(0);
    Bytes expected = blockBytes(0, kA); // 30 1F 00 ...

    Set_Tri_Clk(0, 0, 0xFF); // low five bits only
    expected[0] = 0x1F | 0x20;
    EXPECT_EQ(blockBytes(0, kA), expected);

    Set_Tri_Edge(0, 0, 3);
    expected[0] = 0x1F | 0x60;
    EXPECT_EQ(blockBytes(0, kA), expected);

    // Maximum goes to byte 8, minimum to byte 4 and mask to byte 20, and mode 0 clears bits 0-1 of
    // byte 1, turning 0x1F into 0x1C.
    Set_Tri_Data_Range(0, 0, 0x11, 0x22, 0x33, 0); // stored as given, no deposit
    putWord(expected, 8, 0x11);
    putWord(expected, 4, 0x22);
    putWord(expected, 20, 0x33);
    expected[1] = 0x1C;
    EXPECT_EQ(blockBytes(0, kA), expected);

    // Duration mode 1 goes into bits 2-3 of byte 1, turning 0x1C into 0x14.
    Set_Tri_Data_Time(0, 0, 900, 90, 1);
    putWord(expected, 16, 900);
    putWord(expected, 12, 90);
    expected[1] = 0x14;
    EXPECT_EQ(blockBytes(0, kA), expected);

    Set_Tri_Data_Equ(0, 0, 0x44, 0x55, 2);
    putWord(expected, 28, 0x44);
    putWord(expected, 24, 0x55);
    expected[2] = 0x02;
    EXPECT_EQ(blockBytes(0, kA), expected);

    // This setter clears 0x10 in byte 1 and sets 0x04 in byte 2, leaving duration mode 1 in byte 1
    // as it was.
    Set_Tri_Intr(0, 0, 1, 0, 0);
    expected[1] = 0x04;
    expected[2] = 0x06; // equal mode 2 survives the enable
    EXPECT_EQ(blockBytes(0, kA), expected);
}

} // namespace
