#pragma once
// The last captures, kept in memory within a budget of bytes.
//
// Entries share their sample arrays with whoever shows, exports or decodes
// them (the arrays are shared, never copied). When the captures listed hold
// more than the budget, the oldest leave first; an entry whose array is in
// use elsewhere is passed over and stays listed, so nothing is freed under
// its user, and leaves at a later addition once it is let go. The newest
// entry never leaves. Any thread may call any member.
#include <nx/acquisition/CaptureObserver.h>
#include <nx/acquisition/CaptureRecord.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace nx::history {

using Clock = std::chrono::system_clock;

// What the History pane lists of an entry (no sample array: a list of these
// holds no capture).
struct EntryInfo {
    std::uint64_t serial = 0; // 1, 2, ... in order of arrival
    Clock::time_point time;   // when the capture arrived
    std::uint32_t sampleCount = 0;
    std::int32_t rateIndex = 0;
    std::uint32_t triggerSample = 0;
    std::optional<bool> matched; // whether a "Stop when" expression matched, once it ran
};

class CaptureHistory final : public nx::CaptureObserver {
public:
    static constexpr std::uint64_t kDefaultBudget = std::uint64_t{1} << 30;

    // `machineMemory` 0: the machine's own. The budget never exceeds half of it.
    explicit CaptureHistory(std::uint64_t budget = kDefaultBudget, std::uint64_t machineMemory = 0);

    // Sets the budget (limited to half the machine's memory) and lets entries
    // go as needed; returns the budget in force.
    std::uint64_t setBudget(std::uint64_t bytes);
    std::uint64_t budget() const;

    // Adds a capture that holds samples (else nothing, and 0 comes back) and
    // returns its serial.
    std::uint64_t add(const CaptureRecord& capture, Clock::time_point time);

    // Lets entries go again (after an export or a decode let go of one).
    void trim();

    std::vector<EntryInfo> entries() const; // oldest first
    std::size_t size() const;
    std::uint64_t heldBytes() const;        // bytes of the arrays listed
    std::uint64_t newestSerial() const;     // 0 when empty

    // The capture of an entry (sharing its array); nothing when it has left.
    std::optional<CaptureRecord> capture(std::uint64_t serial) const;
    std::optional<EntryInfo> info(std::uint64_t serial) const;
    // The entry before / after `serial` (Page Up / Page Down); nothing at the ends.
    std::optional<std::uint64_t> older(std::uint64_t serial) const;
    std::optional<std::uint64_t> newer(std::uint64_t serial) const;

    // Records whether a "Stop when" expression matched; false when the entry has left.
    bool setMatched(std::uint64_t serial, bool matched);
    // The entry that holds this capture's sample array; nothing when none does.
    std::optional<std::uint64_t> serialOf(const CaptureRecord& capture) const;

    void clear();

    void captureTaken(const CaptureRecord& capture) override { add(capture, Clock::now()); }

    // Bytes of memory the machine has.
    static std::uint64_t physicalMemory();

private:
    struct Entry {
        EntryInfo info;
        CaptureRecord capture;
    };
    static std::uint64_t bytesOf(const CaptureRecord& c) { return std::uint64_t{c.sampleCount} * 4; }
    void trimLocked(std::vector<CaptureRecord>& released);
    const Entry* findLocked(std::uint64_t serial) const;

    mutable std::mutex mutex_; // never held while an array is freed
    std::deque<Entry> entries_;
    std::uint64_t machineMemory_;
    std::uint64_t budget_ = kDefaultBudget;
    std::uint64_t held_ = 0;
    std::uint64_t nextSerial_ = 1;
};

} // namespace nx::history
