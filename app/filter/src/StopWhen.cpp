/*
 * Tests captures against a parsed filter query on a background worker thread and reports the first
 * capture that holds a match, or the first error. `arm` parses an expression and, under the mutex,
 * empties the queue, zeroes the count and bumps a generation counter; `offer` queues captures only
 * while armed and not done. The worker pops one capture, copies the query and settings, tests it
 * unlocked with `testCapture`, then relocks and keeps the answer only if no arm or disarm happened
 * meanwhile. A match or error sets `done_`, which stops further offers until the next `arm`;
 * `pending` and `waitIdle` let callers see queued or in-test captures and wait for the queue to
 * drain.
 */
#include "nx/filter/StopWhen.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/decoders/PacketTable.h>

namespace nx::filter {

// Returns nullopt both for "no match" and for a failure; callers tell them apart by whether
// `error.message` was filled in.
std::optional<StopWhen::Match> testCapture(const Query& query, const nx::decoders::DecoderSettings& settings,
                                           const CaptureRecord& capture, Error& error)
{
    // A capture without samples gives neither a match nor an error.
    if (!capture.hasSamples())
        return std::nullopt;
    const std::span<const std::uint32_t> words(capture.samples.get(), capture.sampleCount);
    std::shared_ptr<const nx::decoders::PacketTable> table;
    // Frames are decoded only when the query looks at rows; otherwise `table` stays null and the
    // subject carries a null table.
    if (query.usesRows()) {
        nx::decoders::PacketLines lines = nx::decoders::packetLines(settings, capture.rateIndex);
        // With no decoder lines the query cannot be answered, so the first reported problem (or a
        // general message) becomes the error, with column 0.
        if (lines.lines.empty()) {
            error = {0, lines.problems.empty() ? "the expression looks at decoded frames, and no decoder is switched on"
                                               : lines.problems.front()};
            return std::nullopt;
        }
        table = nx::decoders::PacketTable::decode(words, capture.rateIndex, capture.triggerSample,
                                                  std::move(lines.lines));
    }
    const auto rate = static_cast<unsigned>(capture.rateIndex);
    // An external clock has no fixed sample period, so 0.0 is passed in its place.
    const Subject subject{table.get(), words, isExternalClock(rate) ? 0.0 : samplePeriod(rate),
                          capture.triggerSample, -1};
    const auto matcher = Matcher::bind(query, subject, error);
    if (!matcher)
        return std::nullopt;
    const auto item = matcher->first();
    if (!item)
        return std::nullopt;
    StopWhen::Match m;
    m.capture = capture;
    m.item = *item;
    // A non-negative row is a decoded frame, described as its line, kind and, when present, its
    // value, all joined by spaces.
    if (item->row >= 0) {
        const auto r = static_cast<std::size_t>(item->row);
        m.what = table->text(r, nx::decoders::kLineColumn) + " " + table->text(r, nx::decoders::kKindColumn);
        const std::string value = table->text(r, nx::decoders::kValueColumn);
        if (!value.empty())
            m.what += " " + value;
    } else {
        // `end` is inclusive: a pulse from sample 10 to 14 is "a pulse of 5 samples".
        m.what = "a pulse of " + std::to_string(item->end - item->start + 1) + " samples";
    }
    return m;
}

StopWhen::StopWhen(std::function<void(Match)> matched, Tested tested)
    : matched_(std::move(matched)), tested_callback_(std::move(tested))
{
    // The worker starts only after both callbacks are stored, since `run` calls them.
    worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

StopWhen::~StopWhen()
{
    // The stop request also wakes the stop-aware wait in `run`; the `std::jthread` member joins
    // the worker when it is destroyed.
    worker_.request_stop();
    wake_.notify_all();
}

bool StopWhen::arm(const std::string& expression, const nx::decoders::DecoderSettings& settings, Error& error)
{
    // Parsing happens before the lock is taken, so the worker is held up only by the reset below.
    auto query = Query::parse(expression, error);
    std::lock_guard lock(mutex_);
    // A new generation makes the worker discard the result of any test already running when it
    // relocks.
    ++generation_;
    queue_.clear();
    tested_ = 0;
    done_ = false;
    query_ = std::move(query);
    // A failed parse leaves the watch disarmed with an empty expression, and `false` is returned.
    expression_ = query_ ? expression : std::string();
    settings_ = settings;
    return query_.has_value();
}

void StopWhen::disarm()
{
    std::lock_guard lock(mutex_);
    // `done_` and `tested_` are left as they are, so `tested()` still reports the last count after
    // disarming.
    ++generation_;
    queue_.clear();
    query_.reset();
    expression_.clear();
}

bool StopWhen::armed() const
{
    std::lock_guard lock(mutex_);
    // After a match or an error this is false until the next `arm`.
    return query_.has_value() && !done_;
}

std::string StopWhen::expression() const
{
    std::lock_guard lock(mutex_);
    return expression_;
}

std::uint64_t StopWhen::tested() const
{
    std::lock_guard lock(mutex_);
    return tested_;
}

void StopWhen::offer(const CaptureRecord& capture)
{
    if (!capture.hasSamples())
        return;
    {
        std::lock_guard lock(mutex_);
        if (!query_ || done_)
            return;
        // `pending` recognises queued captures by their samples pointer, not by the whole record.
        queue_.push_back(capture);
    }
    wake_.notify_all();
}

bool StopWhen::pending(const CaptureRecord& capture) const
{
    if (!capture.hasSamples())
        return false;
    std::lock_guard lock(mutex_);
    // The capture under test is no longer in the queue, so it is found through `testing_` while
    // `busy_` is set.
    if (busy_ && testing_ == capture.samples.get())
        return true;
    for (const CaptureRecord& queued : queue_)
        if (queued.samples == capture.samples)
            return true;
    return false;
}

void StopWhen::waitIdle()
{
    std::unique_lock lock(mutex_);
    // Returns at once when already idle; otherwise the worker wakes it after a test that leaves
    // the queue empty.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void StopWhen::run(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // The wait also returns on a stop request with the queue still empty, hence the check
        // below.
        wake_.wait(lock, stop, [this] { return !queue_.empty(); });
        if (stop.stop_requested())
            break;
        CaptureRecord capture = std::move(queue_.front());
        queue_.pop_front();
        // The queue is non-empty only while a query is set, because `offer` checks for one and
        // `arm` and `disarm` clear the queue; the copies let `arm` replace them during the
        // unlocked test.
        const Query query = *query_;
        const nx::decoders::DecoderSettings settings = settings_;
        const std::uint64_t generation = generation_;
        busy_ = true;
        testing_ = capture.samples.get();
        lock.unlock();
        Error error;
        auto match = testCapture(query, settings, capture, error);
        lock.lock();
        // The result counts only if the same arming is still live and no earlier capture has
        // already ended it.
        if (generation == generation_ && query_ && !done_) {
            ++tested_;
            // An error with no match becomes a `Match` holding only the error text, so it also
            // ends the watch.
            if (!match && !error.message.empty()) {
                match = Match{};
                match->error = error.describe();
            }
            if (match) {
                done_ = true;
                queue_.clear();
                // `count` includes this capture: a match in the third capture tested gives 3.
                match->count = tested_;
            }
            // The callbacks run unlocked; a new arming meanwhile starts afresh
            // and the answers belong to this one.
            lock.unlock();
            // The per-capture callback is skipped for captures whose test failed.
            if (tested_callback_ && error.message.empty())
                tested_callback_(capture, match.has_value());
            if (match)
                matched_(std::move(*match));
            lock.lock();
        }
        lock.unlock();
        capture = {}; // the capture may go as soon as it is tested, never under the lock
        lock.lock();
        // `busy_` clears only after the capture is released, so `waitIdle` returns once the
        // samples are gone.
        busy_ = false;
        testing_ = nullptr;
        if (queue_.empty())
            idle_.notify_all();
    }
}

} // namespace nx::filter
