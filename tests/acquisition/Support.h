/*
 * Support shared by the acquisition tests. RecordingSink stores every posted message under a
 * mutex, so worker threads can post while the test thread reads. imageWord and imageHalf read
 * fields of the device library's register image at byte offsets. ScriptedTest installs a scripted
 * backend for each test and offers helpers that queue one pass's worth of replies. pattern
 * produces deterministic pseudo-random words to use as capture data.
 */
#pragma once
// Test support: a recording message sink, the scripted driver backend
// installed for a test, and reading the device library's register image.
#include "nx/acquisition/CNXDoc.h"
#include "nx/acquisition/MessageSink.h"
#include "nx/scripted_backend.h"

#include <gtest/gtest.h>

#include <QZNXHard.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

namespace nxtest {

// The image the instrument holds after start-up with every setting at its default.
inline constexpr std::array<std::uint8_t, 84> kStartupImage = {
    0x7F, 0x01, 0x11, 0x08, 0xA7, 0x05, 0xA7, 0x05, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04,
    0x00, 0x00, 0x60, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x64, 0x00,
    0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x61, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x64, 0x00,
    0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x1A, 0x2B};


struct Posted {
    int message;
    std::intptr_t wParam;
    std::intptr_t lParam;
    // The defaulted == compares all three fields, which lets std::find and EXPECT_EQ on vectors
    // work with Posted values.
    bool operator==(const Posted&) const = default;
};

// PrintTo lets gtest show Posted values in failure messages instead of raw bytes.
inline void PrintTo(const Posted& p, std::ostream* os)
{
    *os << "{" << p.message << ", " << p.wParam << ", " << p.lParam << "}";
}

class RecordingSink final : public nx::MessageSink {
public:
    void post(int message, std::intptr_t wParam, std::intptr_t lParam) override
    {
        std::lock_guard lock(mutex_);
        posted_.push_back({message, wParam, lParam});
    }
    void invalidateView() override { ++invalidations; }

    std::vector<Posted> posted() const
    {
        std::lock_guard lock(mutex_);
        // posted returns a copy, so callers can iterate over it without holding the lock.
        return posted_;
    }
    std::vector<Posted> only(int message) const
    {
        std::vector<Posted> out;
        // only filters a snapshot and keeps the order in which messages were posted.
        for (const Posted& p : posted())
            if (p.message == message)
                out.push_back(p);
        return out;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        posted_.clear();
    }
    std::atomic<int> invalidations{0};

private:
    // The mutex is mutable so that the const posted() can lock it.
    mutable std::mutex mutex_;
    std::vector<Posted> posted_;
};

inline std::uint32_t imageWord(std::uint16_t device, int offset)
{
    std::uint32_t v = 0;
    // memcpy avoids a misaligned read from an arbitrary byte offset; the value comes back in host
    // byte order.
    std::memcpy(&v, QZNX_RegisterImage(device) + offset, 4);
    return v;
}

inline std::uint16_t imageHalf(std::uint16_t device, int offset)
{
    std::uint16_t v = 0;
    std::memcpy(&v, QZNX_RegisterImage(device) + offset, 2);
    return v;
}

// Installs a scripted backend for the test's lifetime.
class ScriptedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto b = std::make_unique<nx::driver::ScriptedBackend>();
        backend = b.get();
        // setBackend takes ownership; the raw backend pointer stays valid until TearDown replaces
        // the backend.
        nx::driver::setBackend(std::move(b));
    }
    void TearDown() override { nx::driver::setBackend(nullptr); }

    // One capture cycle of a device pass: status "complete", the data, then
    // the live-levels status block.
    void scriptCapture(unsigned device, const std::vector<std::uint32_t>& words, std::uint32_t levels = 0)
    {
        backend->queueStatusBlock(device, levels, 2);
        backend->queueDataReply(device, words);
        backend->queueStatusBlock(device, levels, 0);
    }
    // A pass that polls and finds the capture still running.
    void scriptIdlePoll(unsigned device, std::uint32_t levels = 0)
    {
        backend->queueStatusBlock(device, levels, 0);
        backend->queueStatusBlock(device, levels, 0);
    }

    nx::driver::ScriptedBackend* backend = nullptr;
};

inline std::vector<std::uint32_t> pattern(std::uint32_t count, std::uint32_t seed)
{
    std::vector<std::uint32_t> v(count);
    // Or-ing in 1 keeps the xorshift state from being zero, since a zero state would stay zero
    // forever. As a result, seeds 6 and 7 give the same sequence.
    std::uint32_t x = seed | 1u;
    for (auto& w : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        w = x;
    }
    return v;
}

} // namespace nxtest
