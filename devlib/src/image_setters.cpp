// Setters of the acquisition fields of the register image. They edit the
// image only; SetCmdNX sends it.
#include "QZNXHard.h"
#include "encoding.h"
#include "register_image.h"

using namespace nx::devlib;

namespace {

// Bits of the flags byte that the setters below change one at a time with setBit, so bits 5 and 6
// keep whatever value the image already had.
enum FlagBit : std::uint8_t {
    kTriggerAEnabled = 1u << 0,
    kTriggerBEnabled = 1u << 1,
    kTriggerLogic = 1u << 2,
    kSyncFlag2 = 1u << 3,
    kSyncFlag1 = 1u << 4,
    kCheckMode = 1u << 7,
};

// Returns a reference, so setBit edits the image byte in place rather than a copy.
std::uint8_t& flags(Image& image)
{
    return image[kFlagsOffset];
}

// Runs `edit` on the image of a valid index: 1, or 0 for an index above 63.
template <typename Edit>
int32_t editImage(uint16_t index, Edit edit)
{
    Image* image = imageOf(index);
    if (!image) {
        return 0;
    }
    // The edit runs only after imageOf has accepted the index, so the lambdas below index the
    // image without a check of their own.
    edit(*image);
    return 1;
}

} // namespace

extern "C" {

int32_t Set_Sample_Rate(uint16_t index, uint16_t rateIndex)
{
    return editImage(index, [&](Image& image) {
        // Position 4 stores code 0, for example, while position 300 lies past the 39-entry table
        // and stores its low byte, 44.
        image[kRateOffset] = rateCode(rateIndex);
    });
}

int32_t Set_SampleDepth(uint16_t index, uint32_t depth)
{
    return editImage(index, [&](Image& image) {
        // Bytes 10 to 13, low byte first; Set_Pre_Tri reads them back, so the depth must be set
        // before the pre-trigger percentage.
        storeLe32(image.data() + kDepthOffset, depth);
    });
}

int32_t Set_Pre_Tri(uint16_t index, uint16_t percent)
{
    return editImage(index, [&](Image& image) {
        // A later Set_SampleDepth does not update this length. Depth 10000 and percent 20 give
        // 10000 × 0.01 = 100, then × 20 = 2000 samples.
        const auto depth = static_cast<std::int32_t>(loadLe32(image.data() + kDepthOffset));
        storeLe32(image.data() + kPreTriggerOffset, preTriggerLength(depth, percent));
    });
}

int32_t Set_PWMV(uint16_t index, double voltageA, double voltageB)
{
    return editImage(index, [&](Image& image) {
        // Each voltage is encoded on its own: 1.8 V gives d = 0 and (0 + 5) / 15 × 4096 = 1365.33,
        // stored as 1365.
        storeLe16(image.data() + kThresholdAOffset, thresholdCode(voltageA));
        storeLe16(image.data() + kThresholdBOffset, thresholdCode(voltageB));
    });
}

int32_t Set_Trig_En(uint16_t index, uint16_t enableA, uint16_t enableB)
{
    return editImage(index, [&](Image& image) {
        // Only the value 1 sets a bit; 0, 2 or any other value clears it.
        setBit(flags(image), kTriggerAEnabled, flagOn(enableA));
        setBit(flags(image), kTriggerBEnabled, flagOn(enableB));
    });
}

int32_t Set_Tri_Logic(uint16_t index, uint16_t logic)
{
    return editImage(index, [&](Image& image) {
        setBit(flags(image), kTriggerLogic, flagOn(logic));
    });
}

int32_t Trevi_SetData(uint16_t index, uint32_t value)
{
    return editImage(index, [&](Image& image) {
        // Only the low 8 bits are kept: 0x1234 stores 0x34.
        image[kModuleDataOffset] = static_cast<std::uint8_t>(value);
    });
}

int32_t Trevi_Set_Sync_Trig(uint16_t index, uint16_t flag1, uint16_t flag2)
{
    return editImage(index, [&](Image& image) {
        // The first flag goes to bit 4 and the second to bit 3, the reverse of the argument order.
        setBit(flags(image), kSyncFlag1, flagOn(flag1));
        setBit(flags(image), kSyncFlag2, flagOn(flag2));
    });
}

int32_t Trevi_Set_Check_Mode(uint16_t index, uint16_t mode)
{
    return editImage(index, [&](Image& image) {
        setBit(flags(image), kCheckMode, flagOn(mode));
    });
}

void RestReg(uint16_t index)
{
    if (Image* image = imageOf(index)) {
        // Zeroes all 84 bytes rather than restoring kConfigTemplate, so depth reads 0 until
        // Set_SampleDepth runs again.
        image->fill(0);
    }
}

const uint8_t* QZNX_RegisterImage(uint16_t index)
{
    // The pointer is into the static image array and stays valid; later setters change the bytes
    // it shows.
    const Image* image = imageOf(index);
    return image ? image->data() : nullptr;
}

} // extern "C"
