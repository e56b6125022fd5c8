#pragma once
// The 64 register images and the byte-level helpers the setters share.
#include <array>
#include <cstddef>
#include <cstdint>

namespace nx::devlib {

inline constexpr std::size_t kImageBytes = 84;
inline constexpr std::uint16_t kMaxIndex = 63;
using Image = std::array<std::uint8_t, kImageBytes>;

// Image field offsets.
inline constexpr std::size_t kRateOffset = 2;
inline constexpr std::size_t kFlagsOffset = 3;
inline constexpr std::size_t kThresholdAOffset = 4;
inline constexpr std::size_t kThresholdBOffset = 6;
inline constexpr std::size_t kModuleDataOffset = 8;
inline constexpr std::size_t kDepthOffset = 10;
inline constexpr std::size_t kPreTriggerOffset = 14;
inline constexpr std::size_t kBlockAOffset = 18;
inline constexpr std::size_t kBlockBOffset = 50;
inline constexpr std::size_t kCommandOffset = 82;

// The configuration every image starts from after InitDevice, and the body
// of every command frame.
extern const Image kConfigTemplate;

// The image of a device index, or nullptr for an index above 63.
Image* imageOf(std::uint16_t index);

// First byte of trigger block A (selector 0) or B (any other selector).
std::uint8_t* triggerBlock(Image& image, std::uint16_t selector);

// Only the 16-bit value 1 switches a flag on.
constexpr bool flagOn(std::uint16_t value) { return value == 1; }

void storeLe16(std::uint8_t* at, std::uint16_t v);
void storeLe32(std::uint8_t* at, std::uint32_t v);
std::uint32_t loadLe32(const std::uint8_t* at);
// Sets the bits of `mask` in `byte` to `on`.
void setBit(std::uint8_t& byte, std::uint8_t mask, bool on);
// Replaces the bits of `mask` in `byte` with those of `bits`.
void setField(std::uint8_t& byte, std::uint8_t mask, std::uint8_t bits);

} // namespace nx::devlib
