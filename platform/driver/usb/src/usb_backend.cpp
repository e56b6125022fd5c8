/*
 * Finds instruments through libusb, opens one by its driver name and records why an instrument
 * could not be opened. Each call lists the bus afresh, keeps the devices whose vendor and product
 * id is in the id list, and sorts them by bus and port path; a device's index is its place in that
 * sorted list. Opening claims the interfaces that own the first bulk endpoints and hands the
 * handle to a UsbDevice. Problems are kept per bus location in a map that several threads share
 * under the Impl mutex, and accessProblem reports them. If libusb_init fails, no instrument is
 * ever found and the start problem is reported instead.
 */
#include "nx/usb/usb_backend.h"

#include "usb_device.h"

#include <libusb.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

namespace nx::usb {

namespace {

constexpr std::string_view kNamePrefix = "d7316-";

// The device pointer belongs to the DeviceList it came from and is only used while that list
// exists.
struct Candidate {
    libusb_device* device = nullptr;
    UsbLocation where;
};

// Two devices at the same location text share one problem entry; a device with an unreadable port
// path keys as "bus N, port ?".
std::string key(const UsbLocation& where)
{
    return where.text();
}

std::string accessMessage(const UsbLocation& where)
{
    return "No permission to open the instrument " + toText(where.id) + " on USB " + where.text()
        + ": copy the udev rule " + std::string(kUdevRuleName)
        + " to /etc/udev/rules.d (the package installs it for you), run "
          "\"sudo udevadm control --reload\", then plug the instrument in again.";
}

std::string busyMessage(const UsbLocation& where)
{
    return "The instrument " + toText(where.id) + " on USB " + where.text()
        + " is in use by another program; close that program to use it here.";
}

// The listed devices that are instruments, in index order.
std::vector<Candidate> instrumentsIn(libusb_device** list, const UsbIdList& ids)
{
    std::vector<Candidate> found;
    // A null list from a failed enumeration gives no instruments; otherwise the walk stops at the
    // list's null terminator.
    for (libusb_device** d = list; d && *d; ++d) {
        libusb_device_descriptor descriptor{};
        // A device whose descriptor cannot be read is left out, so it takes no index.
        if (libusb_get_device_descriptor(*d, &descriptor) != LIBUSB_SUCCESS)
            continue;
        const UsbId id{descriptor.idVendor, descriptor.idProduct};
        if (!ids.contains(id))
            continue;
        Candidate c;
        c.device = *d;
        c.where.id = id;
        c.where.bus = libusb_get_bus_number(*d);
        std::uint8_t ports[8];
        // A path deeper than the eight-entry buffer makes libusb return an error, so the ports
        // stay empty and the device sorts first on its bus.
        const int depth = libusb_get_port_numbers(*d, ports, sizeof ports);
        if (depth > 0)
            c.where.ports.assign(ports, ports + depth);
        found.push_back(std::move(c));
    }
    // Lexicographic order on the port path: on bus 1, {2} comes before {2,3}, and {2,3} before
    // {3}. Ties keep libusb's listing order.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.where.bus != b.where.bus)
            return a.where.bus < b.where.bus;
        return a.where.ports < b.where.ports;
    });
    return found;
}

class DeviceList {
public:
    explicit DeviceList(libusb_context* context)
    {
        // With no context or a failed listing, list_ stays null and get() yields no devices.
        if (context && libusb_get_device_list(context, &list_) < 0)
            list_ = nullptr;
    }
    ~DeviceList()
    {
        // Unreferences the devices as well, so Candidate pointers taken from this list must not be
        // used afterwards.
        if (list_)
            libusb_free_device_list(list_, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    libusb_device** get() const { return list_; }

private:
    libusb_device** list_ = nullptr;
};

} // namespace

// Ports {2,3} on bus 1 give "bus 1, port 2.3"; an empty path gives "bus 1, port ?".
std::string UsbLocation::text() const
{
    std::string s = "bus " + std::to_string(bus) + ", port ";
    if (ports.empty())
        return s + "?";
    for (std::size_t i = 0; i < ports.size(); ++i)
        s += (i ? "." : "") + std::to_string(ports[i]);
    return s;
}

// The part after the prefix must be one to five characters that from_chars reads completely as a
// number from 0 to 65535. "…-007" gives 7; "…-", "…-x", "…--1" and "…-99999" give -1.
int indexOfName(std::string_view name)
{
    if (!name.starts_with(kNamePrefix))
        return -1;
    name.remove_prefix(kNamePrefix.size());
    if (name.empty() || name.size() > 5)
        return -1;
    int index = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
    if (ec != std::errc() || end != name.data() + name.size() || index < 0 || index > 65535)
        return -1;
    return index;
}

// startProblem is written only in the constructor and is read without the lock; problems is shared
// between threads and guarded by mutex.
struct UsbBackend::Impl {
    UsbIdList ids;
    UsbTimeouts timeouts;
    libusb_context* context = nullptr;
    std::string startProblem;

    mutable std::mutex mutex;
    // Per place on the bus: why the instrument there could not be opened.
    std::map<std::string, std::string> problems;

    // Drops the entries whose location no longer holds an instrument, so the message for an
    // unplugged instrument stops being reported.
    void forgetAbsent(const std::vector<Candidate>& present)
    {
        std::lock_guard lock(mutex);
        std::erase_if(problems, [&](const auto& entry) {
            return std::none_of(present.begin(), present.end(),
                                [&](const Candidate& c) { return key(c.where) == entry.first; });
        });
    }
    // Empty text clears the entry for that location.
    void setProblem(const UsbLocation& where, std::string text)
    {
        std::lock_guard lock(mutex);
        if (text.empty())
            problems.erase(key(where));
        else
            problems[key(where)] = std::move(text);
    }
};

UsbBackend::UsbBackend(UsbIdList ids, UsbTimeouts timeouts) : impl_(std::make_unique<Impl>())
{
    impl_->ids = std::move(ids);
    impl_->timeouts = timeouts;
    const int result = libusb_init(&impl_->context);
    if (result != LIBUSB_SUCCESS) {
        // A null context makes open() and instruments() return nothing, and accessProblem() report
        // startProblem.
        impl_->context = nullptr;
        impl_->startProblem = std::string("USB cannot be used on this machine (")
            + libusb_strerror(result) + "), so no instrument can be found.";
    }
}

UsbBackend::~UsbBackend()
{
    if (impl_->context)
        libusb_exit(impl_->context);
}

// Lists the bus again on each call, so the index refers to the instruments present now. An index
// past the end returns null without recording a problem.
std::unique_ptr<nx::driver::Device> UsbBackend::open(std::string_view name)
{
    const int index = indexOfName(name);
    if (index < 0 || !impl_->context)
        return nullptr;
    DeviceList list(impl_->context);
    const std::vector<Candidate> present = instrumentsIn(list.get(), impl_->ids);
    impl_->forgetAbsent(present);
    if (static_cast<std::size_t>(index) >= present.size())
        return nullptr;
    const Candidate& chosen = present[static_cast<std::size_t>(index)];

    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(chosen.device, &handle);
    // Only an access error is recorded; any other failure to open returns null with no message.
    if (opened != LIBUSB_SUCCESS) {
        if (opened == LIBUSB_ERROR_ACCESS)
            impl_->setProblem(chosen.where, accessMessage(chosen.where));
        return nullptr;
    }
    // With no bulk endpoints, the interface list is empty, nothing is claimed, and bulk requests
    // on the handle then fail in bulk().
    Endpoints endpoints = findEndpoints(chosen.device);
    // A kernel driver bound to the instrument is set aside while we hold it.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    for (std::size_t i = 0; i < endpoints.interfaces.size(); ++i) {
        const int claimed = libusb_claim_interface(handle, endpoints.interfaces[i]);
        if (claimed == LIBUSB_SUCCESS)
            continue;
        // Releases the interfaces this call has already claimed before closing, so a partial claim
        // is not left behind.
        for (std::size_t k = 0; k < i; ++k)
            libusb_release_interface(handle, endpoints.interfaces[k]);
        libusb_close(handle);
        if (claimed == LIBUSB_ERROR_BUSY)
            impl_->setProblem(chosen.where, busyMessage(chosen.where));
        else if (claimed == LIBUSB_ERROR_ACCESS)
            impl_->setProblem(chosen.where, accessMessage(chosen.where));
        return nullptr;
    }
    // A successful open clears any earlier problem recorded at this location.
    impl_->setProblem(chosen.where, {});
    return std::make_unique<UsbDevice>(impl_->context, handle, std::move(endpoints),
                                       impl_->timeouts);
}

// A start problem takes precedence. Otherwise the entry with the smallest key in string order is
// returned, so "bus 1, port 3" is reported before "bus 1, port 4".
std::string UsbBackend::accessProblem() const
{
    if (!impl_->startProblem.empty())
        return impl_->startProblem;
    std::lock_guard lock(impl_->mutex);
    return impl_->problems.empty() ? std::string() : impl_->problems.begin()->second;
}

std::vector<UsbLocation> UsbBackend::instruments() const
{
    std::vector<UsbLocation> found;
    if (!impl_->context)
        return found;
    DeviceList list(impl_->context);
    for (const Candidate& c : instrumentsIn(list.get(), impl_->ids))
        found.push_back(c.where);
    return found;
}

UsbBackend* installUsbBackend(const std::filesystem::path& folder,
                              std::vector<std::string>* idErrors)
{
    // The errors are copied before the list is moved into the backend.
    UsbIdList ids = readIdFile(folder / std::string(kIdFileName));
    if (idErrors)
        *idErrors = ids.errors;
    auto backend = std::make_unique<UsbBackend>(std::move(ids));
    UsbBackend* raw = backend.get();
    // setBackend hands back the previous backend, which is destroyed at the end of this statement;
    // the returned raw pointer stays valid as long as the driver layer keeps this backend.
    nx::driver::setBackend(std::move(backend));
    return raw;
}

} // namespace nx::usb
