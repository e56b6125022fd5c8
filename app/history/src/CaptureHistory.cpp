/*
 * Keeps captures in a deque in serial order and counts the bytes of their sample arrays in held_
 * against budget_. add, setBudget and trim each end in trimLocked, which moves evicted records
 * into a local vector of the caller. That vector, like clear's deque, is declared before the lock
 * guard, so it is destroyed after the mutex is released and arrays are freed outside it. Lookups
 * by serial rely on serials rising along the deque, since entries are only appended at the back
 * and erased.
 */
#include "nx/history/CaptureHistory.h"

#include <unistd.h>

#include <algorithm>

namespace nx::history {

std::uint64_t CaptureHistory::physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // Twice the default budget means the halving in setBudget still leaves the default in force.
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t{2} * kDefaultBudget; // unknown: the default budget fits
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

CaptureHistory::CaptureHistory(std::uint64_t budget, std::uint64_t machineMemory)
    : machineMemory_(machineMemory != 0 ? machineMemory : physicalMemory())
{
    setBudget(budget);
}

std::uint64_t CaptureHistory::setBudget(std::uint64_t bytes)
{
    std::vector<CaptureRecord> released;
    std::uint64_t inForce = 0;
    {
        std::lock_guard lock(mutex_);
        // With 8 GiB of memory the cap is 4 GiB, so a request for 6 GiB gives 4 GiB. Lowering the
        // budget evicts entries at once.
        budget_ = std::min(bytes, machineMemory_ / 2);
        inForce = budget_;
        trimLocked(released);
    }
    return inForce; // `released` frees its arrays outside the lock
}

std::uint64_t CaptureHistory::budget() const
{
    std::lock_guard lock(mutex_);
    return budget_;
}

std::uint64_t CaptureHistory::add(const CaptureRecord& capture, Clock::time_point time)
{
    if (!capture.hasSamples())
        return 0;
    std::vector<CaptureRecord> released;
    std::lock_guard lock(mutex_);
    Entry e;
    e.info.serial = nextSerial_++;
    e.info.time = time;
    e.info.sampleCount = capture.sampleCount;
    e.info.rateIndex = capture.rateIndex;
    e.info.triggerSample = capture.triggerSample;
    e.capture = capture;
    // Four bytes per sample: 1,000,000 samples count as 4,000,000 bytes. They are added before
    // trimming, so the new entry counts towards the budget.
    held_ += bytesOf(capture);
    entries_.push_back(std::move(e));
    trimLocked(released);
    // The newest entry is never evicted, so back() is the one just added.
    return entries_.back().info.serial;
}

void CaptureHistory::trim()
{
    std::vector<CaptureRecord> released;
    std::lock_guard lock(mutex_);
    trimLocked(released);
}

void CaptureHistory::trimLocked(std::vector<CaptureRecord>& released)
{
    // Oldest first, never the newest, passing over arrays in use elsewhere
    // (their count is this entry's reference plus theirs).
    for (std::size_t i = 0; held_ > budget_ && i + 1 < entries_.size();) {
        // An erase leaves i in place because the next entry slides into it; only a skipped entry
        // advances i. Take a budget of 10 MB holding 14 MB in entries of 4 MB, 4 MB (in use
        // elsewhere) and 6 MB: the first entry leaves, 10 MB is held, and the loop stops because
        // held no longer exceeds the budget.
        if (entries_[i].capture.samples.use_count() > 1) {
            ++i;
            continue;
        }
        held_ -= bytesOf(entries_[i].capture);
        // The record is moved out, so its reference is dropped only when the caller's vector is
        // destroyed after unlocking.
        released.push_back(std::move(entries_[i].capture));
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

std::vector<EntryInfo> CaptureHistory::entries() const
{
    std::lock_guard lock(mutex_);
    std::vector<EntryInfo> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_)
        out.push_back(e.info);
    return out;
}

std::size_t CaptureHistory::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::uint64_t CaptureHistory::heldBytes() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

std::uint64_t CaptureHistory::newestSerial() const
{
    std::lock_guard lock(mutex_);
    return entries_.empty() ? 0 : entries_.back().info.serial;
}

const CaptureHistory::Entry* CaptureHistory::findLocked(std::uint64_t serial) const
{
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), serial,
                                     [](const Entry& e, std::uint64_t s) { return e.info.serial < s; });
    return it != entries_.end() && it->info.serial == serial ? &*it : nullptr;
}

std::optional<CaptureRecord> CaptureHistory::capture(std::uint64_t serial) const
{
    std::lock_guard lock(mutex_);
    if (const Entry* e = findLocked(serial))
        return e->capture;
    return std::nullopt;
}

std::optional<EntryInfo> CaptureHistory::info(std::uint64_t serial) const
{
    std::lock_guard lock(mutex_);
    if (const Entry* e = findLocked(serial))
        return e->info;
    return std::nullopt;
}

std::optional<std::uint64_t> CaptureHistory::older(std::uint64_t serial) const
{
    std::lock_guard lock(mutex_);
    std::optional<std::uint64_t> found;
    // The linear scan also works for a serial no longer listed: it gives the largest listed serial
    // below it.
    for (const Entry& e : entries_) {
        if (e.info.serial >= serial)
            break;
        found = e.info.serial;
    }
    return found;
}

std::optional<std::uint64_t> CaptureHistory::newer(std::uint64_t serial) const
{
    std::lock_guard lock(mutex_);
    // This likewise gives the smallest listed serial above `serial`, whether or not that serial is
    // still listed.
    for (const Entry& e : entries_)
        if (e.info.serial > serial)
            return e.info.serial;
    return std::nullopt;
}

bool CaptureHistory::setMatched(std::uint64_t serial, bool matched)
{
    std::lock_guard lock(mutex_);
    // The cast only removes the const that findLocked adds; the entry belongs to this non-const
    // object.
    auto* e = const_cast<Entry*>(findLocked(serial));
    if (e == nullptr)
        return false;
    e->info.matched = matched;
    return true;
}

std::optional<std::uint64_t> CaptureHistory::serialOf(const CaptureRecord& capture) const
{
    if (!capture.hasSamples())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    // This matches by array identity, not content: a capture holding an equal copy of the samples
    // in another array finds nothing.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) // the newest is the likeliest
        if (it->capture.samples == capture.samples)
            return it->info.serial;
    return std::nullopt;
}

void CaptureHistory::clear()
{
    std::deque<Entry> released;
    std::lock_guard lock(mutex_);
    released.swap(entries_);
    // nextSerial_ is not reset, so serials do not repeat after a clear.
    held_ = 0;
}

} // namespace nx::history
