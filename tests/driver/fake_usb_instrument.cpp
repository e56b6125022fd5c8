/*
 * Emulates a USB instrument inside a umockdev testbed: it registers a udev/sysfs record carrying
 * its descriptors, then answers usbfs ioctls on the device node. The constructor adds the device
 * and connects a handle-ioctl handler, which routes into handle. handle takes mutex_ and either
 * dispatches to submit, reap or discard or completes claims and capability queries itself. Tests
 * queue IN data with queuePacket or queueWords, set fault flags, and read back recorded URBs, IN
 * lengths and queue depth, all guarded by mutex_ because requests come from the handler thread.
 * Each submitted URB stays in pending_ until reap returns it, and the destructor releases any
 * left.
 */
#include "fake_usb_instrument.h"

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace nx::test {

namespace {

// Device, configuration, interface and three endpoint descriptors in one run, with the vendor and
// product ids stored low byte first.
const std::vector<std::uint8_t> descriptors(std::uint16_t vendor, std::uint16_t product)
{
    return {
        // device: USB 2.0, vendor class, EP0 64 bytes, ids, one configuration
        18, 1, 0x00, 0x02, 0xFF, 0, 0, 64, std::uint8_t(vendor), std::uint8_t(vendor >> 8),
        std::uint8_t(product), std::uint8_t(product >> 8), 0x00, 0x01, 0, 0, 0, 1,
        // configuration 1: one interface, 39 bytes in all
        9, 2, 39, 0, 1, 1, 0, 0x80, 50,
        // interface 0: three endpoints, vendor class
        9, 4, 0, 0, 3, 0xFF, 0, 0, 0,
        // interrupt IN 0x81, bulk OUT 0x02, bulk IN 0x86
        7, 5, 0x81, 3, 64, 0, 1,
        7, 5, 0x02, 2, 0x00, 0x02, 0,
        7, 5, 0x86, 2, 0x00, 0x02, 0,
    };
}

// Turns a GLib error into a runtime_error that carries the step name and the message, freeing the
// GError before throwing; a null error passes silently.
void check(GError* error, const char* what)
{
    if (error) {
        std::string text = std::string(what) + ": " + error->message;
        g_error_free(error);
        throw std::runtime_error(text);
    }
}

} // namespace

FakeUsbInstrument::FakeUsbInstrument(UMockdevTestbed* testbed, const std::string& sysname, int bus,
                                     int devnum, std::uint16_t vendor, std::uint16_t product)
    : testbed_(testbed)
{
    char node[32], ids[16];
    // For bus 1, devnum 4 the node is "bus/usb/001/004" and ids is "04b4/8613".
    std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", bus, devnum);
    std::snprintf(ids, sizeof ids, "%04x/%04x", vendor, product);
    devnode_ = std::string("/dev/") + node;
    syspath_ = "/sys/devices/" + sysname;
    std::string hex;
    for (std::uint8_t b : descriptors(vendor, product)) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    // The dev attribute's minor counts 128 per bus: bus 1, devnum 4 gives 189:3, and bus 2, devnum
    // 5 gives 189:133. The descriptors go in as two lowercase hex digits per byte.
    const std::string record = "P: /devices/" + sysname + "\n"
        + "N: " + node + "\n"
        + "E: DEVNAME=" + devnode_ + "\n"
        + "E: DEVTYPE=usb_device\n"
        + "E: SUBSYSTEM=usb\n"
        + "E: PRODUCT=" + ids + "/100\n"
        + "A: busnum=" + std::to_string(bus) + "\n"
        + "A: devnum=" + std::to_string(devnum) + "\n"
        + "A: speed=480\n"
        + "A: bConfigurationValue=1\n"
        + "A: dev=189:" + std::to_string((bus - 1) * 128 + devnum - 1) + "\n"
        + "H: descriptors=" + hex + "\n\n";
    GError* error = nullptr;
    umockdev_testbed_add_from_string(testbed, record.c_str(), &error);
    check(error, "adding the device");

    // `this` is the signal's user data, so onIoctl can get back to this object; the handler must
    // therefore not outlive it, which the destructor ensures by disconnecting.
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&FakeUsbInstrument::onIoctl), this);
    attached_ = umockdev_testbed_attach_ioctl(testbed, devnode_.c_str(), handler_, &error);
    check(error, "attaching the ioctl handler");
}

FakeUsbInstrument::~FakeUsbInstrument()
{
    // The handler is detached before the pending URBs are released under the lock.
    if (attached_)
        umockdev_testbed_detach_ioctl(testbed_, devnode_.c_str(), nullptr);
    std::lock_guard lock(mutex_);
    for (Pending& p : pending_)
        g_object_unref(p.urb);
    pending_.clear();
    // Disconnecting by `this` before the last unref keeps the handler from calling into a
    // destroyed object.
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
}

void FakeUsbInstrument::queuePacket(std::vector<std::uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    packets_.push_back(std::move(bytes));
}

// Each word goes out low byte first, and a packet is flushed at 512 bytes (128 words): 301 words
// give packets of 512, 512 and 180 bytes. A packet shorter than 512 ends a bulk IN transfer in
// submit, and a full one does not.
void FakeUsbInstrument::queueWords(std::span<const std::uint32_t> words)
{
    std::vector<std::uint8_t> packet;
    for (std::uint32_t w : words) {
        for (int b = 0; b < 4; ++b)
            packet.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
        if (packet.size() == 512) {
            queuePacket(std::move(packet));
            packet.clear();
        }
    }
    if (!packet.empty())
        queuePacket(std::move(packet));
}

void FakeUsbInstrument::vanishWhenDrained()
{
    std::lock_guard lock(mutex_);
    vanishWhenDrained_ = true;
}

void FakeUsbInstrument::stallWhenDrained()
{
    std::lock_guard lock(mutex_);
    stallWhenDrained_ = true;
}

std::vector<int> FakeUsbInstrument::inLengths() const
{
    std::lock_guard lock(mutex_);
    return inLengths_;
}

int FakeUsbInstrument::mostInQueued() const
{
    std::lock_guard lock(mutex_);
    return mostInQueued_;
}

void FakeUsbInstrument::refuseClaims()
{
    std::lock_guard lock(mutex_);
    refuseClaims_ = true;
}

// Guarded by attached_, so unplug followed by the destructor detaches only once.
void FakeUsbInstrument::detachHandler()
{
    if (attached_)
        umockdev_testbed_detach_ioctl(testbed_, devnode_.c_str(), nullptr);
    attached_ = false;
}

// gone_ is set first, so any request handled after this point fails with ENODEV even before the
// node disappears.
void FakeUsbInstrument::unplug()
{
    {
        std::lock_guard lock(mutex_);
        gone_ = true;
    }
    umockdev_testbed_uevent(testbed_, syspath_.c_str(), "remove");
    detachHandler();
    umockdev_testbed_remove_device(testbed_, syspath_.c_str());
}

std::vector<UrbRecord> FakeUsbInstrument::submitted() const
{
    std::lock_guard lock(mutex_);
    return submitted_;
}

std::vector<std::uint8_t> FakeUsbInstrument::inEndpointsUsed() const
{
    std::lock_guard lock(mutex_);
    return inEndpoints_;
}

int FakeUsbInstrument::openUrbs() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(pending_.size());
}

// Static trampoline for the GLib signal; self is the `this` passed at connect time.
gboolean FakeUsbInstrument::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    return static_cast<FakeUsbInstrument*>(self)->handle(client);
}

gboolean FakeUsbInstrument::handle(UMockdevIoctlClient* client)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    // The lock is held for the whole request, so submit, reap and discard see the queue and flags
    // as one consistent state.
    std::unique_lock lock(mutex_);
    if (request == USBDEVFS_SUBMITURB) {
        submit(client);
    } else if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
        reap(client);
    } else if (request == USBDEVFS_DISCARDURB) {
        discard(client);
    } else if (request == USBDEVFS_DISCONNECT_CLAIM || request == USBDEVFS_CLAIMINTERFACE) {
        // A vanished device reports ENODEV ahead of a refused claim's EBUSY.
        if (gone_)
            umockdev_ioctl_client_complete(client, -1, ENODEV);
        else if (refuseClaims_)
            umockdev_ioctl_client_complete(client, -1, EBUSY);
        else
            umockdev_ioctl_client_complete(client, 0, 0);
    } else if (request == USBDEVFS_RELEASEINTERFACE) {
        umockdev_ioctl_client_complete(client, 0, 0);
    } else if (request == USBDEVFS_GET_CAPABILITIES) {
        // Reports an all-zero capability mask; a failure to map the argument is ignored and the
        // request still succeeds.
        GError* error = nullptr;
        UMockdevIoctlData* caps =
            umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, 4, &error);
        if (caps) {
            std::memset(caps->data, 0, 4);
            g_object_unref(caps);
        }
        if (error)
            g_error_free(error);
        umockdev_ioctl_client_complete(client, 0, 0);
    } else {
        // Any request not listed here fails with ENOTTY.
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
    return TRUE;
}

void FakeUsbInstrument::submit(UMockdevIoctlClient* client)
{
    if (gone_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    GError* error = nullptr;
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                             0, sizeof(usbdevfs_urb), &error);
    if (!urbData) {
        if (error)
            g_error_free(error);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    // The URB is mapped from the caller's memory, and its buffer pointer is then resolved for
    // buffer_length bytes.
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    const int length = urb->buffer_length;
    UMockdevIoctlData* buffer = nullptr;
    if (length > 0)
        buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                             static_cast<gsize>(length), &error);
    if (error)
        g_error_free(error);
    urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    auto* bytes = buffer ? buffer->data : nullptr;

    // Each URB starts as ready to reap; only a bulk IN transfer that runs out of packets before it
    // is full is held back.
    Pending p{urbData, true};
    urb->status = 0;
    urb->actual_length = 0;
    const bool in = (urb->endpoint & 0x80) != 0;
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL || !in) {
        submitted_.push_back({urb->type, urb->endpoint, std::vector<std::uint8_t>(bytes, bytes + length)});
        // A control transfer's length includes the 8 setup bytes, so an 18-byte transfer reports
        // 10, and lengths under 8 report 0.
        urb->actual_length = urb->type == USBDEVFS_URB_TYPE_CONTROL ? std::max(length - 8, 0) : length;
    } else {
        inEndpoints_.push_back(urb->endpoint);
        inLengths_.push_back(length);
        p.in = true;
        // inQueued_ counts IN transfers submitted but not yet reaped; mostInQueued_ keeps its
        // highest value.
        mostInQueued_ = std::max(mostInQueued_, ++inQueued_);
        // Packets go in one after another until the transfer is full or a
        // packet comes short.
        int filled = 0;
        bool ended = false;
        // With length 2048 and packets of 512, 512 and 8 bytes, the loop copies all three and
        // stops on the short one: filled 1032, ended true. With length 1024 it stops once the
        // transfer is full, leaving the 8-byte packet queued. A packet longer than the space left
        // is cut and popped whole.
        while (!stalled_ && filled < length && !packets_.empty()) {
            const std::vector<std::uint8_t>& packet = packets_.front();
            const int n = std::min<int>(length - filled, static_cast<int>(packet.size()));
            std::memcpy(bytes + filled, packet.data(), static_cast<std::size_t>(n));
            filled += n;
            ended = packet.size() < 512;
            packets_.pop_front();
            if (ended)
                break;
        }
        urb->actual_length = filled;
        // drained means the transfer is neither full nor ended by a short packet, and no packets
        // are left.
        const bool drained = packets_.empty() && !ended && filled < length;
        // Once stalled, every later IN transfer fails with -EPIPE, whatever is queued.
        if (stalled_ || (drained && stallWhenDrained_)) {
            stalled_ = true;
            urb->status = -EPIPE;
        } else if (drained && vanishWhenDrained_) {
            gone_ = true;
            urb->status = -ENODEV;
        } else if (drained) {
            // Nothing but discard marks such a transfer ready, so packets queued afterwards do not
            // reach it.
            p.ready = false; // waits for more
        }
        // A transfer that completed normally also leaves the device gone once the queue empties,
        // so the next submit fails with ENODEV.
        if (packets_.empty() && vanishWhenDrained_)
            gone_ = true;
    }
    if (buffer)
        g_object_unref(buffer);
    pending_.push_back(p);
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Both reap requests are served without blocking: with nothing ready the answer is EAGAIN, or
// ENODEV once the device is gone. Ready URBs come back in submission order, even past an earlier
// one that is still waiting.
void FakeUsbInstrument::reap(UMockdevIoctlClient* client)
{
    const auto ready = std::find_if(pending_.begin(), pending_.end(),
                                    [](const Pending& p) { return p.ready; });
    if (ready == pending_.end()) {
        umockdev_ioctl_client_complete(client, -1, gone_ ? ENODEV : EAGAIN);
        return;
    }
    GError* error = nullptr;
    UMockdevIoctlData* holder = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                            0, sizeof(void*), &error);
    if (!holder) {
        if (error)
            g_error_free(error);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    if (ready->in)
        --inQueued_;
    // Writes the URB's address in the caller's memory into the pointer the caller passed, then
    // drops the reference pending_ held.
    umockdev_ioctl_data_set_ptr(holder, 0, ready->urb);
    g_object_unref(ready->urb);
    g_object_unref(holder);
    pending_.erase(ready);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void FakeUsbInstrument::discard(UMockdevIoctlClient* client)
{
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    gulong address = 0;
    // The argument is the caller's address of the URB to discard, compared with client_addr of
    // each pending URB.
    std::memcpy(&address, arg->data, sizeof address);
    for (Pending& p : pending_) {
        // Only a waiting URB can be discarded; one already ready, or not known here, gives EINVAL.
        if (p.urb->client_addr == address && !p.ready) {
            auto* urb = reinterpret_cast<usbdevfs_urb*>(p.urb->data);
            // actual_length is left as submit set it, so the reaped URB carries the bytes it had.
            urb->status = -ENOENT; // keeps the bytes it has
            p.ready = true;
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        }
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

} // namespace nx::test
