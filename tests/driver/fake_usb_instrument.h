#pragma once
// A made-up USB instrument in a umockdev testbed. It answers the usbfs
// requests libusb makes (claim, release, submit, reap, discard) from its
// own handler thread: OUT transfers are recorded, bulk IN transfers take
// queued packets as a bus would (one after another until the transfer is
// full or a packet comes short), and an IN transfer that is not full when
// the queue runs dry stays pending until libusb gives up on it, keeping the
// bytes it has.
//
// Descriptors: one configuration, interface 0 with an interrupt IN endpoint
// 0x81, a bulk OUT endpoint 0x02 and a bulk IN endpoint 0x86.
#include <umockdev.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace nx::test {

struct UrbRecord {
    int type = 0;                   // USBDEVFS_URB_TYPE_*
    std::uint8_t endpoint = 0;
    std::vector<std::uint8_t> out;  // setup + data (control) or bytes sent (bulk OUT)
};

class FakeUsbInstrument {
public:
    // sysname "1-2" means bus 1, port 2; devnum is the bus address.
    FakeUsbInstrument(UMockdevTestbed* testbed, const std::string& sysname, int bus, int devnum,
                      std::uint16_t vendor = 0x04b4, std::uint16_t product = 0x8613);
    ~FakeUsbInstrument();
    FakeUsbInstrument(const FakeUsbInstrument&) = delete;
    FakeUsbInstrument& operator=(const FakeUsbInstrument&) = delete;

    void queuePacket(std::vector<std::uint8_t> bytes);
    // Words as little-endian bytes in packets of at most 512 bytes.
    void queueWords(std::span<const std::uint32_t> words);
    // Once the queued packets are read, the device is gone: every request
    // fails, and a transfer waiting for more ends with the bytes it has.
    void vanishWhenDrained();
    // Once the queued packets are read, the IN endpoint stalls: transfers
    // waiting for more, and every later one, end with a stall.
    void stallWhenDrained();
    // Claiming an interface fails as if another program held it.
    void refuseClaims();
    // Stops answering requests: the node is then a plain file, whose
    // permissions decide whether it opens.
    void detachHandler();
    // Removes the device from the bus (udev event, sysfs and device node).
    void unplug();

    std::vector<UrbRecord> submitted() const;
    std::vector<std::uint8_t> inEndpointsUsed() const;
    int openUrbs() const;
    // Lengths of the bulk IN transfers submitted, in order, and the most
    // that were submitted and not yet reaped at one time.
    std::vector<int> inLengths() const;
    int mostInQueued() const;

    const std::string& devnode() const { return devnode_; }
    const std::string& syspath() const { return syspath_; }

private:
    struct Pending {
        UMockdevIoctlData* urb = nullptr;
        bool ready = false;
        bool in = false;
    };
    static gboolean onIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    gboolean handle(UMockdevIoctlClient* client);
    void submit(UMockdevIoctlClient* client);
    void reap(UMockdevIoctlClient* client);
    void discard(UMockdevIoctlClient* client);

    UMockdevTestbed* testbed_;
    UMockdevIoctlBase* handler_ = nullptr;
    std::string syspath_;
    std::string devnode_;
    bool attached_ = false;

    mutable std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> packets_;
    std::deque<Pending> pending_;
    std::vector<UrbRecord> submitted_;
    std::vector<std::uint8_t> inEndpoints_;
    std::vector<int> inLengths_;
    int inQueued_ = 0;
    int mostInQueued_ = 0;
    bool vanishWhenDrained_ = false;
    bool stallWhenDrained_ = false;
    bool stalled_ = false;
    bool gone_ = false;
    bool refuseClaims_ = false;
};

} // namespace nx::test
