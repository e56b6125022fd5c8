#pragma once
// The driver layer: stands in for the instrument's kernel-mode USB driver.
//
// A device is opened by name ("d7316-N") and answers three device I/O
// control requests (bulk read, bulk write, vendor request) with the codes
// and buffer layouts of the EZ-USB general-purpose driver interface. One
// backend serves the whole process: the simulated instrument, a scriptable
// backend for tests, or a real USB backend.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#if defined(NXDRIVER_BUILD)
#define NXDRIVER_API __attribute__((visibility("default")))
#else
#define NXDRIVER_API
#endif

namespace nx::driver {

inline constexpr std::uint32_t kBulkRead = 0x0022204E;      // in: pipe 1; out: up to 512 bytes
inline constexpr std::uint32_t kBulkWrite = 0x00222051;     // in: pipe 0; out: the bytes to send
inline constexpr std::uint32_t kVendorRequest = 0x00222059; // in: 10-byte header; out: 10 data bytes
inline constexpr std::size_t kPacketBytes = 512;

// One open handle. Closed when destroyed.
class NXDRIVER_API Device {
public:
    virtual ~Device();
    // Issues one request. `returned` receives the byte count the request
    // reports (bytes read for a bulk read, bytes written for a bulk write).
    // Returns false when the request fails.
    virtual bool control(std::uint32_t code, const void* in, std::size_t inSize, void* out,
                         std::size_t outSize, std::uint32_t* returned) = 0;
};

class NXDRIVER_API Backend {
public:
    virtual ~Backend();
    // Opens the device object of that name; nullptr when it does not exist.
    virtual std::unique_ptr<Device> open(std::string_view name) = 0;
    // The pauses the device library makes between requests. A backend on a
    // virtual clock advances that clock instead of sleeping.
    virtual void pause(std::chrono::milliseconds ms);
    // What keeps a present instrument from opening (no access rights, in
    // use elsewhere), as a sentence telling the user what to do; empty when
    // nothing does.
    virtual std::string accessProblem() const;
};

// Replaces the process-wide backend and returns the previous one. With no
// backend set, no device opens. Replacing waits for opens and pauses in
// flight; devices opened through a backend must be released before that
// backend is destroyed. A backend must not call these functions itself.
NXDRIVER_API std::unique_ptr<Backend> setBackend(std::unique_ptr<Backend> backend);
NXDRIVER_API Backend* currentBackend();

// Opens through the current backend; nullptr when absent.
NXDRIVER_API std::unique_ptr<Device> openDevice(std::string_view name);
NXDRIVER_API void pause(std::chrono::milliseconds ms);
// The current backend's access problem; empty without a backend.
NXDRIVER_API std::string accessProblem();

} // namespace nx::driver
