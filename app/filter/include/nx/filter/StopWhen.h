#pragma once
// Stop when: tests the captures of a run against a filter expression on a
// worker thread, each one decoded with the decoders switched on, in the
// order they arrive, until one holds a match. The match is handed on once;
// the run is stopped by whoever receives it.
#include "nx/filter/Matcher.h"

#include <nx/acquisition/CaptureObserver.h>
#include <nx/acquisition/CaptureRecord.h>
#include <nx/decoders/DecoderSettings.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace nx::filter {

class StopWhen final : public nx::CaptureObserver {
public:
    struct Match {
        CaptureRecord capture; // the capture that holds it (its array shared)
        Item item;             // the first matching row or pulse
        std::string what;      // the row's line, kind and value, or "a pulse of N samples"
        std::uint64_t count = 0; // captures tested since arming, this one included
        // Set instead of a match when a capture cannot answer the expression
        // (a time on an external clock, no decoder switched on): the watch
        // ends there.
        std::string error;
    };
    // Told of each capture tested under the current arming, on the worker
    // thread, whether it held a match (not for a capture that could not
    // answer the expression).
    using Tested = std::function<void(const CaptureRecord& capture, bool matched)>;
    // `matched` is called on the worker thread: it must only post. `tested`
    // runs there too, before `matched` for the matching capture.
    explicit StopWhen(std::function<void(Match)> matched, Tested tested = {});
    ~StopWhen() override;
    StopWhen(const StopWhen&) = delete;
    StopWhen& operator=(const StopWhen&) = delete;

    // Starts testing the captures offered from now on against `expression`
    // with the decoders of `settings`; false, with `error`, for a faulty
    // expression (the watch is then off).
    bool arm(const std::string& expression, const nx::decoders::DecoderSettings& settings, Error& error);
    // Stops testing; captures queued are dropped.
    void disarm();
    bool armed() const;
    std::string expression() const;
    std::uint64_t tested() const;

    // Queues a capture to test (any thread); ignored when not armed or once
    // a capture matched.
    void offer(const CaptureRecord& capture);
    void captureTaken(const CaptureRecord& capture) override { offer(capture); }

    // Whether this capture waits to be tested or is being tested (its
    // answer is still to come).
    bool pending(const CaptureRecord& capture) const;

    // Waits until every capture queued has been tested.
    void waitIdle();

private:
    void run(std::stop_token stop);

    std::function<void(Match)> matched_;
    Tested tested_callback_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::deque<CaptureRecord> queue_;
    std::optional<Query> query_;
    std::string expression_;
    nx::decoders::DecoderSettings settings_;
    std::uint64_t generation_ = 0; // a new arming drops what an older one still tests
    std::uint64_t tested_ = 0;
    bool busy_ = false;
    const std::uint32_t* testing_ = nullptr; // the array under test, while busy_
    bool done_ = false; // a capture matched
    std::jthread worker_;
};

// The first match of `query` in one capture, decoded with the decoders of
// `settings`; none when it holds none. `error` is set when the capture
// cannot answer the expression (a time on an external clock, no decoder for
// an expression over rows).
std::optional<StopWhen::Match> testCapture(const Query& query, const nx::decoders::DecoderSettings& settings,
                                           const CaptureRecord& capture, Error& error);

} // namespace nx::filter
