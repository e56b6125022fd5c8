// Stop when, end to end on the simulated instrument's intermittent scene on
// a virtual clock: the engine captures over and over, every capture is
// handed to the watch, which decodes and tests it off the engine's threads;
// the first capture with the status line's fault stops the run, and it is
// that capture (not the first, not a later one) that comes back.
#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/clock.h>
#include <nx/decoders/PacketTable.h>
#include <nx/driver.h>
#include <nx/filter/StopWhen.h>
#include <nx/history/CaptureHistory.h>
#include <nx/sim/signals.h>
#include <nx/sim/simulated_backend.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

using namespace std::chrono_literals;
namespace im = nx::sim::intermittent;

class QuietSink final : public nx::MessageSink {
public:
    void post(int, std::intptr_t, std::intptr_t) override {}
    void invalidateView() override {}
};

// Captures handed to the watch, and kept to check the match against.
class Taken final : public nx::CaptureObserver {
public:
    explicit Taken(nx::filter::StopWhen& watch) : watch_(watch) {}
    void captureTaken(const CaptureRecord& c) override
    {
        {
            std::lock_guard lock(mutex_);
            all.push_back(c);
        }
        watch_.captureTaken(c);
    }
    std::vector<CaptureRecord> all;
    std::mutex mutex_;

private:
    nx::filter::StopWhen& watch_;
};

// The status words of a capture, decoded on B14 at 115200 baud.
std::vector<std::uint32_t> statusWords(const CaptureRecord& c)
{
    nx::decoders::DecoderSettings s;
    s.uart.enabled = 1;
    s.uart.baudIndex = 9;
    s.uart.txEnabled = 1;
    s.uart.txChannel = im::kStatusLine;
    const auto table = nx::decoders::PacketTable::decode(
        std::span<const std::uint32_t>(c.samples.get(), c.sampleCount), c.rateIndex, c.triggerSample,
        nx::decoders::packetLines(s, c.rateIndex).lines);
    std::vector<std::uint32_t> out;
    for (std::size_t r = 0; r < table->size(); ++r)
        out.push_back(table->frame(r).value);
    return out;
}

TEST(StopWhen, TheRunStopsOnTheCaptureThatHoldsTheIntermittentFault)
{
    auto clock = std::make_shared<nx::VirtualClock>();
    nx::sim::installSimulator(1, clock, nx::sim::Scene::Intermittent);
    QuietSink sink;
    CNXDoc doc;
    doc.setMessageSink(&sink);
    doc.initialiseSettings(0);
    doc.addDefaultBus();
    doc.queueStartupSequence();
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 17));  // 2 MS/s
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, 1));  // 10K: 5 ms, one status word

    std::mutex mutex;
    std::optional<nx::filter::StopWhen::Match> match;
    nx::filter::StopWhen watch([&](nx::filter::StopWhen::Match m) {
        std::lock_guard lock(mutex);
        match = std::move(m);
    });
    Taken taken(watch);
    doc.addCaptureObserver(&taken);
    nx::decoders::DecoderSettings s;
    s.uart.enabled = 1;
    s.uart.baudIndex = 9;
    s.uart.txEnabled = 1;
    s.uart.txChannel = im::kStatusLine;
    nx::filter::Error error;
    ASSERT_TRUE(watch.arm("has framing-error && value == 0xEE", s, error)) << error.describe();

    bool stopped = false;
    for (int pass = 0; pass < 5000 && !stopped; ++pass) {
        clock->advance(100ms);
        doc.runDevicePass();
        doc.runDisplayPass();
        watch.waitIdle();
        std::lock_guard lock(mutex);
        if (match && doc.runState() != 0) {
            doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 0));
            stopped = true;
        }
    }
    ASSERT_TRUE(stopped);
    doc.runDevicePass();
    EXPECT_EQ(doc.runState(), 0);
    ASSERT_TRUE(match->error.empty()) << match->error;
    EXPECT_FALSE(watch.armed()); // once matched, the watch rests
    EXPECT_GT(match->count, 1u) << "the fault is in one capture of many";
    EXPECT_EQ(match->count, watch.tested());

    // Every capture before the match is free of the fault; the match holds it.
    std::lock_guard lock(taken.mutex_);
    ASSERT_GE(taken.all.size(), match->count);
    for (std::uint64_t k = 0; k + 1 < match->count; ++k) {
        const auto words = statusWords(taken.all[k]);
        EXPECT_EQ(std::count(words.begin(), words.end(), im::kFault), 0) << "capture " << k + 1;
    }
    EXPECT_EQ(match->capture.samples, taken.all[match->count - 1].samples);
    const auto words = statusWords(match->capture);
    EXPECT_GE(std::count(words.begin(), words.end(), im::kFault), 1);
    EXPECT_NE(match->what.find("data"), std::string::npos) << match->what;

    // Captures offered after the match are not tested.
    watch.offer(taken.all.front());
    watch.waitIdle();
    EXPECT_EQ(watch.tested(), match->count);
    nx::driver::setBackend(nullptr);
}

// The engine hands each capture to the history and then to the watch, shown
// or not, however far the watch lags behind: every capture up to the match is
// tested once, in order, and its history entry says whether it matched.
TEST(StopWhen, EveryCaptureIsTestedOnceAndItsHistoryEntryIsMarked)
{
    auto clock = std::make_shared<nx::VirtualClock>();
    nx::sim::installSimulator(1, clock, nx::sim::Scene::Intermittent);
    QuietSink sink;
    CNXDoc doc;
    doc.setMessageSink(&sink);
    doc.initialiseSettings(0);
    doc.addDefaultBus();
    doc.queueStartupSequence();
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 17));
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, 1));

    nx::history::CaptureHistory history;
    std::mutex mutex;
    std::optional<nx::filter::StopWhen::Match> match;
    std::vector<std::pair<const std::uint32_t*, bool>> answers; // in the order given
    nx::filter::StopWhen watch(
        [&](nx::filter::StopWhen::Match m) {
            std::lock_guard lock(mutex);
            match = std::move(m);
        },
        [&](const CaptureRecord& c, bool matched) {
            {
                std::lock_guard lock(mutex);
                answers.emplace_back(c.samples.get(), matched);
            }
            const auto serial = history.serialOf(c);
            ASSERT_TRUE(serial) << "the history keeps a capture before the watch hears of it";
            history.setMatched(*serial, matched);
        });
    doc.addCaptureObserver(&history);
    doc.addCaptureObserver(&watch);
    doc.setFollowNewest(false); // none of the run is shown: each is tested all the same
    nx::decoders::DecoderSettings s;
    s.uart.enabled = 1;
    s.uart.baudIndex = 9;
    s.uart.txEnabled = 1;
    s.uart.txChannel = im::kStatusLine;
    nx::filter::Error error;
    ASSERT_TRUE(watch.arm("has framing-error && value == 0xEE", s, error)) << error.describe();

    // No waiting for the watch between passes: captures queue up behind it.
    bool matchedOnce = false;
    for (int pass = 0; pass < 5000 && !matchedOnce; ++pass) {
        clock->advance(100ms);
        doc.runDevicePass();
        doc.runDisplayPass();
        if (pass % 16 == 15)
            watch.waitIdle();
        std::lock_guard lock(mutex);
        matchedOnce = match.has_value();
    }
    ASSERT_TRUE(matchedOnce);
    // A few more captures after the match: kept, not tested.
    for (int pass = 0; pass < 5; ++pass) {
        clock->advance(100ms);
        doc.runDevicePass();
        doc.runDisplayPass();
    }
    watch.waitIdle();
    std::lock_guard lock(mutex);
    ASSERT_TRUE(match->error.empty()) << match->error;
    EXPECT_GT(match->count, 1u);
    ASSERT_EQ(answers.size(), match->count);
    const auto entries = history.entries();
    ASSERT_GT(entries.size(), match->count) << "captures go on arriving after the match";
    for (std::size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE(k);
        if (k < answers.size()) {
            EXPECT_EQ(history.capture(entries[k].serial)->samples.get(), answers[k].first);
            EXPECT_EQ(answers[k].second, k + 1 == match->count);
            EXPECT_EQ(entries[k].matched, std::optional<bool>(k + 1 == match->count));
        } else {
            EXPECT_EQ(entries[k].matched, std::nullopt);
        }
    }
    EXPECT_EQ(history.capture(entries[match->count - 1].serial)->samples, match->capture.samples);
    nx::driver::setBackend(nullptr);
}

// The answer for a capture is pending from the moment it is queued until its
// history entry could be marked.
TEST(StopWhen, ACaptureIsPendingUntilItsAnswerIsGiven)
{
    std::mutex gate;
    std::atomic<int> answered{0};
    nx::filter::StopWhen watch([](nx::filter::StopWhen::Match) {},
                               [&](const CaptureRecord&, bool) {
                                   std::lock_guard wait(gate);
                                   ++answered;
                               });
    std::unique_lock held(gate); // holds the watch inside its first answer; let go before the watch goes
    nx::filter::Error error;
    ASSERT_TRUE(watch.arm("pulse(A0, high) < 1us", {}, error)) << error.describe();
    auto capture = [] {
        std::shared_ptr<std::uint32_t[]> words(new std::uint32_t[64]());
        CaptureRecord c;
        c.valid = 1;
        c.samples = words;
        c.sampleCount = 64;
        c.rateIndex = 17;
        return c;
    };
    const CaptureRecord first = capture(), second = capture(), other = capture();
    EXPECT_FALSE(watch.pending(first));
    watch.offer(first);
    watch.offer(second);
    EXPECT_TRUE(watch.pending(first));
    EXPECT_TRUE(watch.pending(second));
    EXPECT_FALSE(watch.pending(other));
    held.unlock();
    watch.waitIdle();
    EXPECT_EQ(answered.load(), 2);
    EXPECT_FALSE(watch.pending(first));
    EXPECT_FALSE(watch.pending(second));
}

TEST(StopWhen, ACaptureThatCannotAnswerEndsTheWatchWithAReason)
{
    std::optional<nx::filter::StopWhen::Match> got;
    std::mutex mutex;
    nx::filter::StopWhen watch([&](nx::filter::StopWhen::Match m) {
        std::lock_guard lock(mutex);
        got = std::move(m);
    });
    nx::filter::Error error;
    EXPECT_FALSE(watch.arm("kind = data", {}, error));
    EXPECT_EQ(error.column, 6);
    EXPECT_FALSE(watch.armed());
    ASSERT_TRUE(watch.arm("kind == data", {}, error)); // no decoder switched on
    std::shared_ptr<std::uint32_t[]> words(new std::uint32_t[4096]());
    CaptureRecord c;
    c.valid = 1;
    c.samples = words;
    c.sampleCount = 4096;
    watch.offer(c);
    watch.waitIdle();
    std::lock_guard lock(mutex);
    ASSERT_TRUE(got);
    EXPECT_NE(got->error.find("no decoder is switched on"), std::string::npos) << got->error;
}

} // namespace
