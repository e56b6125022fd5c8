// The process-wide backend. Opening and pausing share the lock, so several
// threads may talk to different devices at once; replacing the backend waits
// until no open or pause is in flight.
#include "nx/driver.h"

#include <mutex>
#include <shared_mutex>
#include <thread>

namespace nx::driver {

namespace {

struct BackendSlot {
    std::shared_mutex mutex;
    std::unique_ptr<Backend> backend;
};

BackendSlot& slot()
{
    static BackendSlot s;
    return s;
}

} // namespace

Device::~Device() = default;

Backend::~Backend() = default;

void Backend::pause(std::chrono::milliseconds ms)
{
    std::this_thread::sleep_for(ms);
}

std::string Backend::accessProblem() const
{
    return {};
}

std::unique_ptr<Backend> setBackend(std::unique_ptr<Backend> backend)
{
    auto& s = slot();
    std::unique_lock lock(s.mutex);
    std::swap(s.backend, backend);
    return backend;
}

Backend* currentBackend()
{
    auto& s = slot();
    std::shared_lock lock(s.mutex);
    return s.backend.get();
}

std::unique_ptr<Device> openDevice(std::string_view name)
{
    auto& s = slot();
    std::shared_lock lock(s.mutex);
    if (!s.backend) {
        return nullptr;
    }
    return s.backend->open(name);
}

void pause(std::chrono::milliseconds ms)
{
    auto& s = slot();
    std::shared_lock lock(s.mutex);
    if (s.backend) {
        s.backend->pause(ms);
    } else {
        std::this_thread::sleep_for(ms);
    }
}

std::string accessProblem()
{
    auto& s = slot();
    std::shared_lock lock(s.mutex);
    return s.backend ? s.backend->accessProblem() : std::string();
}

} // namespace nx::driver
