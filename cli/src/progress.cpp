/*
 * Shows capture progress on standard error from a worker thread, only when standard error is a
 * terminal. The thread polls the shared settings every 100 ms, and the destructor stops it and
 * erases the line, so the settings must outlive this object.
 */
#include "progress.h"

#include <nx/acquisition/DeviceSettings.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace nx::cli {

Progress::Progress(const DeviceSettings& settings) : settings_(settings)
{
    if (::isatty(STDERR_FILENO))
        thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

Progress::~Progress()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
        // Joined first so the worker cannot redraw after the carriage return and erase-to-end
        // clear the line.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

void Progress::run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        const std::uint32_t depth = settings_.depth;
        const std::uint32_t got = settings_.wordsReceived();
        // With a depth of 1000 and 420 words received this prints 42%; a depth of zero fails the
        // test, so there is never a division by zero.
        if (got > 0 && got < depth)
            std::fprintf(stderr, "\rFetching %3u%%\033[K", static_cast<unsigned>(100.0 * got / depth));
        else
            std::fprintf(stderr, "\rWaiting for the capture...\033[K");
        std::fflush(stderr);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace nx::cli
