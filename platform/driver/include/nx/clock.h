#pragma once
// Time source for the simulated instrument and for code that waits on it.
// SteadyClock is the real one; VirtualClock only moves when told to, so
// tests of long captures run at once and always the same way.
#include <atomic>
#include <chrono>
#include <thread>

namespace nx {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds now() const = 0;
    virtual void sleepFor(std::chrono::nanoseconds d) = 0;
};

class SteadyClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override
    {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
    void sleepFor(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
};

class VirtualClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(t_.load()); }
    // Sleeping on a virtual clock moves it on by the time asked for.
    void sleepFor(std::chrono::nanoseconds d) override { advance(d); }
    void advance(std::chrono::nanoseconds d) { t_ += d.count(); }

private:
    std::atomic<long long> t_{0};
};

} // namespace nx
