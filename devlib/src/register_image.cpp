/*
 * Keeps one 84-byte register image for each device index from 0 to 63 in a static array, along
 * with the little-endian and bit-field helpers the setter files use to edit those images. imageOf
 * is the way in and checks the index; triggerBlock points into an image at one of its two 32-byte
 * trigger blocks. Nothing here locks the images, so calls on the same index must be ordered by the
 * caller.
 */
#include "register_image.h"

namespace nx::devlib {

namespace {

// One image per device index, all zero until a setter or InitDevice runs.
Image images[kMaxIndex + 1];

} // namespace

// One byte per image byte; its last two bytes sit at kCommandOffset, where commandFrame writes the
// command code over them.
const Image kConfigTemplate = {
    0x7F, 0x01, 0x1F, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x30, 0x1F, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x64, 0x00,
    0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x30, 0x3F, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x64, 0x00,
    0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x1A, 0x2B,
};

Image* imageOf(std::uint16_t index)
{
    // Index 63 is the last valid one; 64 and above give nullptr.
    return index <= kMaxIndex ? &images[index] : nullptr;
}

std::uint8_t* triggerBlock(Image& image, std::uint16_t selector)
{
    // Selector 0 gives offset 18 and every other selector gives 50; block B ends at byte 82, where
    // the command code begins.
    return image.data() + (selector == 0 ? kBlockAOffset : kBlockBOffset);
}

void storeLe16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    // Low byte first: 0x1234 is stored as 0x34, 0x12.
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void storeLe32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::uint32_t loadLe32(const std::uint8_t* at)
{
    // The inverse of storeLe32, so a stored depth reads back unchanged.
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

void setBit(std::uint8_t& byte, std::uint8_t mask, bool on)
{
    // Only the bits of mask change; all other bits of the byte are kept.
    byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

void setField(std::uint8_t& byte, std::uint8_t mask, std::uint8_t bits)
{
    // Bits of `bits` outside the mask are dropped: edge 5 shifted gives 0xA0, and 0xA0 & 0x60
    // keeps 0x20.
    byte = static_cast<std::uint8_t>((byte & ~mask) | (bits & mask));
}

} // namespace nx::devlib
