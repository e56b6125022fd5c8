/*
 * Carries out the driver requests on one opened libusb handle. control() dispatches four request
 * codes: vendor control transfers, single blocking bulk writes and reads, and a many-packet read.
 * The many-packet read keeps several asynchronous bulk transfers queued and completes them on the
 * calling thread with libusb_handle_events_completed. Every libusb result passes through
 * noteResult, which latches gone_ when the device has disappeared; after that, each request fails
 * at once. The destructor releases the claimed interfaces and closes the handle, so no request may
 * still be running when the object is destroyed.
 */
#include "usb_device.h"

#include "nx/packet_reads.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>

namespace nx::usb {

namespace {

// A bulk request names its pipe in the first four bytes of its input; a write must name this pipe
// and a read the next one.
constexpr std::uint32_t kWritePipe = 0;
constexpr std::uint32_t kReadPipe = 1;
// Bytes 0–9 of a vendor request header, as laid out in vendorRequest.
constexpr std::size_t kHeaderBytes = 10;

// libusb treats a timeout of 0 as no limit, so the value is clamped to at least 1 ms, and to at
// most UINT_MAX. For example, 0 ms becomes 1 ms.
unsigned int milliseconds(std::chrono::milliseconds t)
{
    return static_cast<unsigned int>(std::clamp<long long>(t.count(), 1, UINT_MAX));
}

// Copies the first four bytes in host byte order; a null input or one shorter than four bytes is
// rejected.
bool readPipe(const void* in, std::size_t inSize, std::uint32_t& pipe)
{
    if (!in || inSize < sizeof pipe)
        return false;
    std::memcpy(&pipe, in, sizeof pipe);
    return true;
}

// One transfer of a many-packet read.
struct RunSlot {
    libusb_transfer* transfer = nullptr;
    int done = 0; // set by the completion callback
    // Bytes asked of this transfer; a completed transfer with a different actual_length counts as
    // short.
    int length = 0;
};

// Runs inside libusb_handle_events_completed on the thread that called readPackets; setting done
// ends that wait.
void LIBUSB_CALL runSlotDone(libusb_transfer* transfer)
{
    static_cast<RunSlot*>(transfer->user_data)->done = 1;
}

} // namespace

// Looks only at alternate setting 0 of each interface in the active configuration. It keeps the
// first bulk IN and the first bulk OUT address, and records each interface that owns one of them
// once. For example, OUT 0x02 and IN 0x81 both on interface 0 give interfaces {0}. If no
// configuration can be read, Endpoints is returned as constructed.
Endpoints findEndpoints(libusb_device* device)
{
    Endpoints found;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS || !config)
        return found;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        if (interface.num_altsetting < 1)
            continue;
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
            // The low two bits of bmAttributes hold the transfer type.
            if ((endpoint.bmAttributes & 0x03) != LIBUSB_TRANSFER_TYPE_BULK)
                continue;
            // The direction bit of the address sends the endpoint to the IN or the OUT slot.
            int& slot = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) ? found.in : found.out;
            if (slot >= 0)
                continue;
            slot = endpoint.bEndpointAddress;
            if (std::find(found.interfaces.begin(), found.interfaces.end(),
                          setting.bInterfaceNumber) == found.interfaces.end())
                found.interfaces.push_back(setting.bInterfaceNumber);
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

UsbDevice::UsbDevice(libusb_context* context, libusb_device_handle* handle, Endpoints endpoints,
                     UsbTimeouts timeouts)
    : context_(context), handle_(handle), endpoints_(std::move(endpoints)), timeouts_(timeouts)
{
}

UsbDevice::~UsbDevice()
{
    for (int interface : endpoints_.interfaces)
        libusb_release_interface(handle_, interface);
    libusb_close(handle_);
}

// *returned is zeroed first, so every failure reports 0 bytes.
bool UsbDevice::control(std::uint32_t code, const void* in, std::size_t inSize, void* out,
                        std::size_t outSize, std::uint32_t* returned)
{
    if (returned)
        *returned = 0;
    if (gone_)
        return false;
    std::uint32_t pipe = 0;
    switch (code) {
    case nx::driver::kVendorRequest:
        return vendorRequest(static_cast<const std::uint8_t*>(in), inSize, out, outSize, returned);
    case nx::driver::kBulkWrite:
        if (!readPipe(in, inSize, pipe) || pipe != kWritePipe)
            return false;
        return bulk(endpoints_.out, timeouts_.write, out, outSize, returned);
    case nx::driver::kBulkRead:
        if (!readPipe(in, inSize, pipe) || pipe != kReadPipe)
            return false;
        return bulk(endpoints_.in, timeouts_.read, out, outSize, returned);
    case nx::driver::kBulkReadPackets:
        return readPackets(in, inSize, out, outSize, returned);
    default:
        return false;
    }
}

bool UsbDevice::vendorRequest(const std::uint8_t* header, std::size_t headerSize, void* data,
                              std::size_t dataSize, std::uint32_t* returned)
{
    // Header: direction (0 host to device, 1 device to host), request type
    // (0 standard, 1 class, 2 vendor), recipient (0 device, 1 interface,
    // 2 endpoint, 3 other), reserved, request code, padding, value and
    // index as 16-bit little-endian numbers.
    if (!header || headerSize < kHeaderBytes || dataSize > UINT16_MAX || (dataSize && !data))
        return false;
    // Builds bmRequestType as direction in bit 7, type in bits 5–6 and recipient in bits 0–4;
    // bytes 3 and 5 are not read. Header {1, 2, 0, …} gives 0x80 | 0x40 | 0 = 0xC0.
    const std::uint8_t requestType = static_cast<std::uint8_t>(
        (header[0] ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT) | ((header[1] & 0x03) << 5)
        | (header[2] & 0x1F));
    // Bytes 6 and 7 holding 0x34 and 0x12 give value 0x1234.
    const auto value = static_cast<std::uint16_t>(header[6] | (header[7] << 8));
    const auto index = static_cast<std::uint16_t>(header[8] | (header[9] << 8));
    // On success, the result is the number of data bytes moved in either direction.
    const int result = libusb_control_transfer(handle_, requestType, header[4], value, index,
                                               static_cast<unsigned char*>(data),
                                               static_cast<std::uint16_t>(dataSize),
                                               milliseconds(timeouts_.control));
    noteResult(result);
    if (result < 0)
        return false;
    if (returned)
        *returned = static_cast<std::uint32_t>(result);
    return true;
}

bool UsbDevice::bulk(int endpoint, std::chrono::milliseconds timeout, void* data,
                     std::size_t size, std::uint32_t* returned)
{
    // libusb takes the length as an int, so larger buffers are rejected.
    if (endpoint < 0 || size > INT_MAX || (size && !data))
        return false;
    int transferred = 0;
    const int result = libusb_bulk_transfer(handle_, static_cast<unsigned char>(endpoint),
                                            static_cast<unsigned char*>(data),
                                            static_cast<int>(size), &transferred,
                                            milliseconds(timeout));
    noteResult(result);
    // Bytes that arrived before a time-out are real data: report them.
    if (returned)
        *returned = static_cast<std::uint32_t>(std::max(transferred, 0));
    // A timeout after some bytes counts as success with the partial count; a timeout with no bytes
    // fails.
    if (result == LIBUSB_ERROR_TIMEOUT)
        return transferred > 0;
    return result == LIBUSB_SUCCESS;
}

// The request struct is copied from the input. It asks for packets × kPacketBytes bytes, which
// must fit both outSize and an int. Zero packets succeed at once with 0 bytes.
bool UsbDevice::readPackets(const void* in, std::size_t inSize, void* out, std::size_t outSize,
                            std::uint32_t* returned)
{
    nx::driver::PacketReadRequest request;
    if (!in || inSize < sizeof request)
        return false;
    std::memcpy(&request, in, sizeof request);
    const std::uint64_t want = std::uint64_t{request.packets} * nx::driver::kPacketBytes;
    if (request.pipe != kReadPipe || want > outSize || want > INT_MAX || endpoints_.in < 0)
        return false;
    if (want == 0)
        return true;
    if (!out)
        return false;

    constexpr std::size_t kTransferBytes = nx::driver::kPacketsPerTransfer * nx::driver::kPacketBytes;
    // One slot per chunk, up to kTransfersInFlight: a request two and a half transfers long gets
    // three slots.
    const std::size_t transfers =
        std::min<std::size_t>(nx::driver::kTransfersInFlight, (want + kTransferBytes - 1) / kTransferBytes);
    std::vector<RunSlot> slots(transfers);
    for (RunSlot& slot : slots) {
        slot.transfer = libusb_alloc_transfer(0);
        // Slots not yet reached are still null, which libusb_free_transfer accepts.
        if (!slot.transfer) {
            for (RunSlot& s : slots)
                libusb_free_transfer(s.transfer);
            return false;
        }
    }
    // A queued transfer waits for those ahead of it as well as for its own
    // packets: half a second more covers the queue ahead even at full speed.
    const unsigned int timeout = milliseconds(timeouts_.read + std::chrono::milliseconds(500));
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t next = 0; // first byte not yet asked for
    std::size_t got = 0;  // bytes that arrived in order
    bool cancelled = false;   // no more submissions; the queued ones are called back
    bool gap = false;         // a transfer came back short: later bytes do not follow on
    std::deque<RunSlot*> queued; // in submission order, which is completion order

    // Asks for the next chunk at offset next, with the last chunk cut to the bytes left. next
    // advances only when submission succeeds, and the slot is reused once its previous transfer
    // has come back.
    auto submit = [&](RunSlot& slot) {
        slot.length = static_cast<int>(std::min<std::size_t>(kTransferBytes, want - next));
        slot.done = 0;
        libusb_fill_bulk_transfer(slot.transfer, handle_, static_cast<unsigned char>(endpoints_.in),
                                  bytes + next, slot.length, runSlotDone, &slot, timeout);
        const int result = libusb_submit_transfer(slot.transfer);
        noteResult(result);
        if (result != LIBUSB_SUCCESS)
            return false;
        next += static_cast<std::size_t>(slot.length);
        queued.push_back(&slot);
        return true;
    };
    // Runs at most once. Cancelled transfers still come back through runSlotDone, so the wait loop
    // keeps draining the queue before any transfer is freed.
    auto cancelQueued = [&] {
        if (cancelled)
            return;
        cancelled = true;
        for (RunSlot* slot : queued)
            libusb_cancel_transfer(slot->transfer);
    };

    for (RunSlot& slot : slots) {
        if (next < want && !submit(slot)) {
            cancelQueued();
            break;
        }
    }
    // Waits only on the front transfer, because transfers on one endpoint complete in submission
    // order.
    while (!queued.empty()) {
        RunSlot& head = *queued.front();
        if (!head.done) {
            const int result = libusb_handle_events_completed(context_, &head.done);
            // An interrupted wait is simply repeated; any other event error cancels everything
            // queued.
            if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
                cancelQueued();
            continue;
        }
        queued.pop_front();
        const libusb_transfer& t = *head.transfer;
        if (t.status == LIBUSB_TRANSFER_NO_DEVICE)
            gone_ = true;
        // After a short transfer, later data lands past the hole, so it is drained but not
        // counted.
        if (gap)
            continue;
        // The short transfer's own bytes still count. For example, one full transfer followed by
        // one that returns half its length gives got of one and a half transfers, all of them
        // contiguous.
        got += static_cast<std::size_t>(std::max(t.actual_length, 0));
        if (t.status != LIBUSB_TRANSFER_COMPLETED || t.actual_length != head.length) {
            gap = true;
            cancelQueued();
        } else if (!cancelled && next < want && !submit(head)) {
            cancelQueued();
        }
    }
    // The queue is empty here, so no transfer is still held by libusb.
    for (RunSlot& slot : slots)
        libusb_free_transfer(slot.transfer);
    if (returned)
        *returned = static_cast<std::uint32_t>(got);
    // Succeeds only when every byte arrived with nothing cancelled; otherwise *returned still
    // gives the contiguous prefix.
    return !cancelled && !gap && got == want;
}

// Only a no-device result sets gone_, and nothing clears it again.
void UsbDevice::noteResult(int result)
{
    if (result == LIBUSB_ERROR_NO_DEVICE)
        gone_ = true;
}

} // namespace nx::usb
