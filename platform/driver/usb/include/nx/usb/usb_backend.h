#pragma once
// The driver layer on libusb-1.0: real instruments on the USB bus, without a
// kernel driver of our own.
//
// Every device whose vendor and product id is in the id list is an
// instrument. They are numbered 0, 1, ... in the order of their place on
// the bus (bus number, then port path), so "d7316-0" is the first of them.
// An open handle claims the interfaces of the first bulk OUT and the first
// bulk IN endpoint and maps the three requests:
//   vendor request  -> control transfer with the header's direction, type,
//                      recipient, request code, value and index and the data bytes;
//   bulk write (pipe 0) -> the first bulk OUT endpoint;
//   bulk read  (pipe 1) -> the first bulk IN endpoint;
//   many-packet read    -> bulk transfers of 64 KiB on the first bulk IN
//                          endpoint, eight queued at once so the bus never
//                          waits for the host, completed on the calling thread.
// Every transfer has a time limit; a device that goes away makes its
// requests fail at once.
#include "nx/driver.h"
#include "nx/usb/usb_ids.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nx::usb {

struct UsbTimeouts {
    std::chrono::milliseconds control{1000};
    std::chrono::milliseconds write{1000};
    // A read that times out reports 0 bytes; the device library gives up
    // after five of them in a row. Transfers of a many-packet read get half
    // a second more, for the transfers queued ahead of them.
    std::chrono::milliseconds read{500};
};

// Where one instrument sits.
struct UsbLocation {
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports; // port path from the root hub
    UsbId id;
    std::string text() const;        // "bus 1, port 2.3"
};

class UsbBackend final : public nx::driver::Backend {
public:
    // A backend that finds nothing and says why when libusb cannot start.
    explicit UsbBackend(UsbIdList ids, UsbTimeouts timeouts = {});
    ~UsbBackend() override;

    std::unique_ptr<nx::driver::Device> open(std::string_view name) override;
    std::string accessProblem() const override;

    // The instruments present now, in index order.
    std::vector<UsbLocation> instruments() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The device index a driver name stands for ("d7316-12" -> 12); -1 for
// any other name.
int indexOfName(std::string_view name);

// Reads the id list (`folder`/usb-ids.conf, or the built-in list) and makes
// a USB backend the process-wide backend. Returns it, owned by the driver
// layer. Lines of the id file that were not understood go to `idErrors`.
UsbBackend* installUsbBackend(const std::filesystem::path& folder,
                              std::vector<std::string>* idErrors = nullptr);

} // namespace nx::usb
