// Setters of the two trigger blocks. The block setters store what they are
// given; Set_Trig_Parameter takes the application's 12-word block, spreads
// its compact values over their channel masks, and leaves the values of a
// disabled condition as they are.
#include "QZNXHard.h"
#include "encoding.h"
#include "register_image.h"

using namespace nx::devlib;

namespace {

// Offsets inside a trigger block.
constexpr std::size_t kClockEdge = 0;    // bits 0-4 clock channel, 5-6 edge code
constexpr std::size_t kModes = 1;        // bits 0-1 range mode, 2-3 duration mode, 4/5 enables
constexpr std::size_t kEqualMode = 2;    // bits 0-1 equal mode, bit 2 enable
// Each value field is four bytes, low byte first; kEqualValue at 28 ends exactly at the block's
// 32nd byte.
constexpr std::size_t kRangeMin = 4;
constexpr std::size_t kRangeMax = 8;
constexpr std::size_t kDurationMin = 12;
constexpr std::size_t kDurationMax = 16;
constexpr std::size_t kRangeMask = 20;
constexpr std::size_t kEqualMask = 24;
constexpr std::size_t kEqualValue = 28;

// The range and duration enables share the kModes byte with their mode fields; the equal enable
// shares kEqualMode with its mode.
constexpr std::uint8_t kRangeEnabled = 1u << 4;
constexpr std::uint8_t kDurationEnabled = 1u << 5;
constexpr std::uint8_t kEqualEnabled = 1u << 2;

// nullptr for an index above 63, so every setter below does nothing for such an index.
std::uint8_t* blockOf(uint16_t index, uint16_t selector)
{
    Image* image = imageOf(index);
    return image ? triggerBlock(*image, selector) : nullptr;
}

// For w = 0x00020005, highHalf gives 2 and lowHalf gives 5.
std::uint16_t lowHalf(std::uint32_t w) { return static_cast<std::uint16_t>(w); }
std::uint16_t highHalf(std::uint32_t w) { return static_cast<std::uint16_t>(w >> 16); }

} // namespace

extern "C" {

void Set_Tri_Clk(uint16_t index, uint16_t block, uint16_t channel)
{
    if (std::uint8_t* b = blockOf(index, block)) {
        // Only the low 5 bits are kept, so channel 33 stores 1.
        setField(b[kClockEdge], 0x1F, static_cast<std::uint8_t>(channel));
    }
}

void Set_Tri_Edge(uint16_t index, uint16_t block, uint16_t edge)
{
    if (std::uint8_t* b = blockOf(index, block)) {
        // The edge code occupies bits 5 and 6: edge 3 stores 0x60, while edge 4 shifts to 0x80,
        // which the mask drops, storing 0.
        setField(b[kClockEdge], 0x60, static_cast<std::uint8_t>(edge << 5));
    }
}

void Set_Tri_Data_Range(uint16_t index, uint16_t block, uint32_t maximum, uint32_t minimum,
                        uint32_t mask, uint16_t mode)
{
    if (std::uint8_t* b = blockOf(index, block)) {
        // The maximum goes to offset 8 and the minimum to offset 4, the reverse of the argument
        // order.
        storeLe32(b + kRangeMax, maximum);
        storeLe32(b + kRangeMin, minimum);
        storeLe32(b + kRangeMask, mask);
        // Only bits 0 and 1 of the mode are stored; the enable bits 4 and 5 of this byte are kept.
        setField(b[kModes], 0x03, static_cast<std::uint8_t>(mode));
    }
}

void Set_Tri_Data_Time(uint16_t index, uint16_t block, uint32_t maximum, uint32_t minimum,
                       uint16_t mode)
{
    if (std::uint8_t* b = blockOf(index, block)) {
        storeLe32(b + kDurationMax, maximum);
        storeLe32(b + kDurationMin, minimum);
        // The mode is shifted into bits 2 and 3; bits above them in mode are lost.
        setField(b[kModes], 0x0C, static_cast<std::uint8_t>(mode << 2));
    }
}

void Set_Tri_Data_Equ(uint16_t index, uint16_t block, uint32_t value, uint32_t mask, uint16_t mode)
{
    if (std::uint8_t* b = blockOf(index, block)) {
        storeLe32(b + kEqualValue, value);
        storeLe32(b + kEqualMask, mask);
        // Mode bits 0 and 1 change; the enable in bit 2 is kept.
        setField(b[kEqualMode], 0x03, static_cast<std::uint8_t>(mode));
    }
}

void Set_Tri_Intr(uint16_t index, uint16_t block, uint16_t equalEnable, uint16_t durationEnable,
                  uint16_t rangeEnable)
{
    if (std::uint8_t* b = blockOf(index, block)) {
        // Only the value 1 sets an enable, so a half-word of 2 passed in by Set_Trig_Parameter
        // writes that condition's values yet clears its enable.
        setBit(b[kEqualMode], kEqualEnabled, flagOn(equalEnable));
        setBit(b[kModes], kDurationEnabled, flagOn(durationEnable));
        setBit(b[kModes], kRangeEnabled, flagOn(rangeEnable));
    }
}

int32_t Set_Trig_Parameter(uint16_t index, uint16_t block, const TrigParameterBlock* param)
{
    // The block selector is not checked; any non-zero value selects block B.
    if (!imageOf(index) || !param) {
        return 0;
    }
    const std::uint32_t* w = param->w;
    // Edge and clock share one byte under disjoint masks, so their order does not change the
    // result.
    Set_Tri_Edge(index, block, highHalf(w[0]));
    Set_Tri_Clk(index, block, lowHalf(w[0]));

    // The enable of each condition is one 16-bit half of the 12-word block; the mode of range,
    // duration and equal is in the low half of w[5], w[8] and w[11] respectively.
    const std::uint16_t rangeEnable = lowHalf(w[1]);
    const std::uint16_t durationEnable = highHalf(w[5]);
    const std::uint16_t equalEnable = highHalf(w[8]);
    if (rangeEnable != 0) {
        // The limits arrive compact and are spread over mask w[4]: w[2] = 0b11 with mask 0b1010
        // gives maximum 0b1010; w[3] likewise gives the minimum.
        Set_Tri_Data_Range(index, block, depositBits(w[2], w[4]), depositBits(w[3], w[4]), w[4],
                           lowHalf(w[5]));
    }
    if (durationEnable != 0) {
        // Duration limits are stored as given, with no mask to spread over.
        Set_Tri_Data_Time(index, block, w[6], w[7], lowHalf(w[8]));
    }
    if (equalEnable != 0) {
        // The value w[10] is spread over mask w[9], which is stored unchanged.
        Set_Tri_Data_Equ(index, block, depositBits(w[10], w[9]), w[9], lowHalf(w[11]));
    }
    // Runs whatever the enables are, so a disabled condition has its enable bit cleared while its
    // stored values stay.
    Set_Tri_Intr(index, block, equalEnable, durationEnable, rangeEnable);
    // 1 whenever the index and pointer were accepted, even if every condition was disabled.
    return 1;
}

} // extern "C"
