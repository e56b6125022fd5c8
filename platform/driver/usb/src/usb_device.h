#pragma once
// One open instrument: a libusb handle with its claimed interfaces and the
// two bulk endpoints the requests go to.
#include "nx/usb/usb_backend.h"

#include <libusb.h>

#include <vector>

namespace nx::usb {

struct Endpoints {
    int out = -1;                // address of the first bulk OUT endpoint
    int in = -1;                 // address of the first bulk IN endpoint
    std::vector<int> interfaces; // interfaces holding them
};

// The bulk endpoints of the active configuration.
Endpoints findEndpoints(libusb_device* device);

class UsbDevice final : public nx::driver::Device {
public:
    // Takes the handle; the interfaces are already claimed. Events of the
    // many-packet read are handled on the calling thread through `context`.
    UsbDevice(libusb_context* context, libusb_device_handle* handle, Endpoints endpoints,
              UsbTimeouts timeouts);
    ~UsbDevice() override;

    bool control(std::uint32_t code, const void* in, std::size_t inSize, void* out,
                 std::size_t outSize, std::uint32_t* returned) override;

private:
    bool vendorRequest(const std::uint8_t* header, std::size_t headerSize, void* data,
                       std::size_t dataSize, std::uint32_t* returned);
    // The many-packet read: transfers queued ahead on the bulk IN endpoint,
    // straight into the caller's buffer.
    bool readPackets(const void* in, std::size_t inSize, void* out, std::size_t outSize,
                     std::uint32_t* returned);
    bool bulk(int endpoint, std::chrono::milliseconds timeout, void* data, std::size_t size,
              std::uint32_t* returned);
    // Remembers a lost device, so later requests fail at once.
    void noteResult(int result);

    libusb_context* context_;
    libusb_device_handle* handle_;
    Endpoints endpoints_;
    UsbTimeouts timeouts_;
    bool gone_ = false;
};

} // namespace nx::usb
