/*
 * Keeps the bus records in a vector, gives each new record the lowest unused id and the first free
 * "Bus"n name, and finds or removes records by id with linear scans.
 */
#include "nx/model/CNXSignal.h"

#include <algorithm>

int CNXSignal::AddBus(std::uint32_t channelMask, std::int16_t displayOrder, std::int16_t displayStyle,
                      std::int32_t displayFormat)
{
    BusRecord record;
    record.name = NextBusName();
    record.id = NextFreeId();
    record.SetMembers(channelMask);
    record.displayOrder = displayOrder;
    record.displayStyle = displayStyle;
    record.displayFormat = displayFormat;
    records_.push_back(std::move(record));
    return 1;
}

int CNXSignal::RemoveById(std::int32_t id)
{
    const int index = IndexOfId(id);
    if (index >= 0)
        records_.erase(records_.begin() + index);
    return 1;
}

int CNXSignal::RemoveAll()
{
    records_.clear();
    return 1;
}

int CNXSignal::IndexOfId(std::int32_t id) const
{
    if (id < 0)
        return -1;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

std::int32_t CNXSignal::NextFreeId() const
{
    std::vector<std::int32_t> used;
    used.reserve(records_.size());
    for (const BusRecord& r : records_)
        used.push_back(r.id);
    std::sort(used.begin(), used.end());
    // Over the sorted ids the candidate climbs past each match: ids 0, 0, 1, 3 give 2, because the
    // repeated 0 and any negative id fall below the candidate and are skipped.
    std::int32_t candidate = 0;
    for (std::int32_t id : used) {
        if (id == candidate)
            ++candidate;
        else if (id > candidate)
            break;
    }
    return candidate;
}

std::u16string CNXSignal::NextBusName() const
{
    // The loop always ends: at most size() names can be taken, so some n up to size() + 1 is free.
    for (unsigned n = 1;; ++n) {
        std::u16string candidate = u"Bus";
        for (char c : std::to_string(n))
            candidate.push_back(static_cast<char16_t>(c));
        const bool taken = std::any_of(records_.begin(), records_.end(),
                                       [&](const BusRecord& r) { return r.name == candidate; });
        if (!taken)
            return candidate;
    }
}

void AddDefaultBus(CNXSignal& list)
{
    // Mask with all bits set, LSB on top, Digital, Hex; back() is the record just appended.
    list.AddBus(0xFFFFFFFFu, 0, 1, 2);
    list.back().expanded = 1;
}
