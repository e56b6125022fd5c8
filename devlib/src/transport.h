#pragma once
// The three driver requests as the library uses them. Every call opens the
// device, does its transfer and closes it again.
#include "register_image.h"

#include "nx/driver.h"

#include <cstdint>
#include <memory>

namespace nx::devlib {

// Command codes in bytes 82 and 83 of a frame.
struct CommandCode {
    std::uint8_t first;
    std::uint8_t second;
};
inline constexpr CommandCode kDataRequest{0x5A, 0x6B};
inline constexpr CommandCode kStatusRequest{0x3A, 0x4B};
inline constexpr CommandCode kSyncTriggerOutput{0xBA, 0xCB};
inline constexpr CommandCode kEraseData{0x9A, 0xAB};

// Pause after the vendor request and after a request frame.
inline constexpr std::chrono::milliseconds kSettlePause{5};

// Opens the device object of an index under its name "d7316-N" (at most
// nine characters); nullptr when it is absent.
std::unique_ptr<nx::driver::Device> openInstrument(std::uint16_t index);

// The set-up vendor request (code 0xB3); true when the request succeeded.
bool sendVendorRequest(std::uint16_t index);

// One bulk write of the 84 bytes; true when all 84 were written.
bool writeFrame(std::uint16_t index, Image frame);

// The configuration template with a command code in place.
Image commandFrame(CommandCode code);

} // namespace nx::devlib
