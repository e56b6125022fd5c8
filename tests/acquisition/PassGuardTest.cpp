// A pass that throws is skipped and logged; the worker loops keep running.
#include "Support.h"

#include "nx/acquisition/PassGuard.h"
#include "nx/clock.h"
#include "nx/sim/simulated_backend.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Collects what the guard writes.
class MemoryLog {
public:
    // data_ and size_ are declared before file_, so their default initialisers run before
    // open_memstream gets their addresses and cannot overwrite what it stores there.
    MemoryLog() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryLog()
    {
        // The stream is closed before the buffer is freed, because closing writes the final buffer
        // pointer and size back into data_ and size_.
        std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    std::string text()
    {
        // The flush brings data_ and size_ up to date with everything written; the buffer may move
        // as it grows, so it is read only after the flush.
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

// This polls up to 1000 times, 10 ms apart (about ten seconds), then checks once more so that a
// condition met at the deadline still counts.
template <typename F>
bool eventually(F condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

int countLines(const std::string& text)
{
    // Only newline characters are counted, so each finished log line counts once and a trailing
    // line without a newline does not.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The simulator, with opening made to throw on demand (a driver fault the
// device library does not catch).
class ThrowingBackend final : public nx::driver::Backend {
public:
    explicit ThrowingBackend(std::shared_ptr<nx::Clock> clock) : sim_(std::move(clock)) {}
    // While throwing is set, every open throws and is counted, so a test can wait for a given
    // number of failed passes; otherwise the call goes to the simulator.
    std::unique_ptr<nx::driver::Device> open(std::string_view name) override
    {
        if (throwing) {
            ++thrown;
            throw std::runtime_error("driver fault");
        }
        return sim_.open(name);
    }
    void pause(std::chrono::milliseconds ms) override { sim_.pause(ms); }

    // These are atomics because the test thread sets and reads them while the device thread calls
    // open.
    std::atomic<bool> throwing{false};
    std::atomic<int> thrown{0};

private:
    nx::sim::SimulatedBackend sim_;
};

// Asks for a repaint; the first `failing` requests throw.
class FailingSink final : public nx::MessageSink {
public:
    void post(int, std::intptr_t, std::intptr_t) override {}
    // With failing at 3, the first three calls throw without counting, and the fourth records
    // invalidation 1.
    void invalidateView() override
    {
        if (failing.load() > 0) {
            --failing;
            throw std::logic_error("repaint fault");
        }
        ++invalidations;
    }
    std::atomic<int> failing{0};
    std::atomic<int> invalidations{0};
};

} // namespace

// 100 straight failures write three lines: the first failure, then summaries at 10 and at 100.
// Recovery adds one line, and a non-standard exception adds one more, for 5 in all.
TEST(PassGuardTest, SkipsAndLogsTheFirstFailureThenEveryPowerOfTenAndTheRecovery)
{
    MemoryLog log;
    nx::PassGuard guard("device pass", log.file());
    EXPECT_TRUE(guard.run([] {}));
    EXPECT_EQ(log.text(), "");

    int ran = 0;
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(guard.run([&] {
            ++ran;
            throw std::runtime_error("read fault");
        }));
    EXPECT_EQ(ran, 100);
    // failures() counts every failed run; failuresInARow, checked below, resets on a success.
    EXPECT_EQ(guard.failures(), 100u);
    EXPECT_EQ(log.text(), "NX: device pass failed and was skipped: read fault\n"
                          "NX: device pass failed 10 times in a row, last: read fault\n"
                          "NX: device pass failed 100 times in a row, last: read fault\n");

    EXPECT_TRUE(guard.run([] {}));
    EXPECT_EQ(guard.failuresInARow(), 0u);
    // A thrown int is not a std::exception, so the log reports an exception of unknown type.
    EXPECT_FALSE(guard.run([] { throw 42; }));
    const std::string text = log.text();
    EXPECT_NE(text.find("NX: device pass runs again after 100 failed passes\n"), std::string::npos);
    EXPECT_NE(text.find("NX: device pass failed and was skipped: an exception of unknown type\n"),
              std::string::npos);
    EXPECT_EQ(countLines(text), 5);
}

TEST(PassGuardTest, BadAllocInAPassIsSkippedToo)
{
    MemoryLog log;
    nx::PassGuard guard("display pass", log.file());
    EXPECT_FALSE(guard.run([] { throw std::bad_alloc(); }));
    // rfind with position 0 checks only that the text starts with the prefix, so the test does not
    // depend on what bad_alloc's message says.
    EXPECT_EQ(log.text().rfind("NX: display pass failed and was skipped: ", 0), 0u);
}

TEST(WorkerLoopTest, TheDeviceThreadSurvivesThrowingPassesAndCapturesAgain)
{
    auto clock = std::make_shared<nx::VirtualClock>();
    auto owned = std::make_unique<ThrowingBackend>(clock);
    // setBackend takes ownership, so a raw pointer is kept to flip the flags; it stays valid until
    // the backend is reset at the end of the test.
    ThrowingBackend* backend = owned.get();
    backend->throwing = true;
    nx::driver::setBackend(std::move(owned));
    {
        nxtest::RecordingSink sink;
        CNXDoc doc;
        doc.setMessageSink(&sink);
        doc.initialiseSettings(0);
        doc.addDefaultBus();
        doc.queueStartupSequence();
        ::testing::internal::CaptureStderr();
        doc.startThreads();
        // Three thrown opens show that the device loop kept running past failed passes.
        ASSERT_TRUE(eventually([&] { return backend->thrown.load() >= 3; }));
        EXPECT_TRUE(doc.threadsRunning());
        // Every open has thrown so far, so no device is connected.
        EXPECT_EQ(doc.deviceConnected(), 0);
        backend->throwing = false;
        ASSERT_TRUE(eventually([&] { return doc.lockDisplayData().shownCapture().hasSamples(); }));
        // The threads are stopped before stderr is read, so no further guard output can arrive
        // after the capture ends.
        doc.stopThreads();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("NX: device pass failed and was skipped: driver fault\n"), std::string::npos) << log;
        EXPECT_NE(log.find("NX: device pass runs again after"), std::string::npos) << log;
    }
    nx::driver::setBackend(nullptr);
}

TEST(WorkerLoopTest, TheDisplayThreadSurvivesAThrowingRepaintRequest)
{
    nx::sim::installSimulator(1, std::make_shared<nx::VirtualClock>());
    {
        FailingSink sink;
        sink.failing = 3;
        CNXDoc doc;
        doc.setMessageSink(&sink);
        doc.initialiseSettings(0);
        doc.addDefaultBus();
        doc.queueStartupSequence();
        ::testing::internal::CaptureStderr();
        doc.startThreads();
        // Each capture asks for a repaint; the first three requests throw,
        // later ones get through.
        ASSERT_TRUE(eventually([&] { return sink.invalidations.load() >= 2; }));
        // failing reached 0, so all three throwing requests happened, and two later ones
        // succeeded.
        EXPECT_EQ(sink.failing.load(), 0);
        doc.stopThreads();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("NX: display pass failed and was skipped: repaint fault\n"), std::string::npos) << log;
    }
    // installSimulator installed a backend; it is cleared here so the next test starts without
    // one.
    nx::driver::setBackend(nullptr);
}
