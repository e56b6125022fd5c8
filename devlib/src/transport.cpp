#include "transport.h"

#include <cstdio>

namespace nx::devlib {

namespace {

constexpr std::uint32_t kWritePipe = 0;
constexpr std::uint8_t kSetupRequestCode = 0xB3;

} // namespace

std::unique_ptr<nx::driver::Device> openInstrument(std::uint16_t index)
{
    // The name holds nine characters at most: an index of four or five
    // digits is cut to its first three.
    char name[10];
    const int length = std::snprintf(name, sizeof name, "d7316-%d", static_cast<int>(index));
    if (length < 0) {
        return nullptr;
    }
    return nx::driver::openDevice(name);
}

bool sendVendorRequest(std::uint16_t index)
{
    auto device = openInstrument(index);
    if (!device) {
        return false;
    }
    // Direction host to device, type vendor, recipient device, request code,
    // value 0, index 0.
    const std::uint8_t header[10] = {0, 2, 0, 0, kSetupRequestCode, 0, 0, 0, 0, 0};
    std::uint8_t data[10] = {0x0F, 0x03, 0x03, 0x03, 0, 0, 0, 0, 0, 0};
    std::uint32_t returned = 0;
    const bool ok = device->control(nx::driver::kVendorRequest, header, sizeof header, data,
                                    sizeof data, &returned);
    device.reset();
    nx::driver::pause(kSettlePause);
    return ok;
}

bool writeFrame(std::uint16_t index, Image frame)
{
    auto device = openInstrument(index);
    if (!device) {
        return false;
    }
    std::uint32_t written = 0;
    if (!device->control(nx::driver::kBulkWrite, &kWritePipe, sizeof kWritePipe, frame.data(),
                         frame.size(), &written)) {
        written = 0;
    }
    return written == frame.size();
}

Image commandFrame(CommandCode code)
{
    Image frame = kConfigTemplate;
    frame[kCommandOffset] = code.first;
    frame[kCommandOffset + 1] = code.second;
    return frame;
}

} // namespace nx::devlib
