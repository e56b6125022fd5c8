#pragma once
// A progress line on a terminal while a capture is awaited and fetched:
// "Waiting for trigger..." then "Fetching  42%". Silent when standard error
// is not a terminal.
#include <atomic>
#include <thread>

class DeviceSettings;

namespace nx::cli {

class Progress {
public:
    explicit Progress(const DeviceSettings& settings);
    ~Progress(); // clears the line

private:
    void run(std::stop_token stop);

    const DeviceSettings& settings_;
    std::jthread thread_;
};

} // namespace nx::cli
