#pragma once
// A bus list: an ordered vector of BusRecord, top to bottom in display order.
#include "nx/model/BusRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CNXSignal {
public:
    CNXSignal() = default;
    CNXSignal(const CNXSignal&) = default;
    // Replaces this list's records by copies of the other's, names included.
    CNXSignal& operator=(const CNXSignal&) = default;
    CNXSignal(CNXSignal&&) noexcept = default;
    CNXSignal& operator=(CNXSignal&&) noexcept = default;
    virtual ~CNXSignal() = default;

    // Appends a default record named by NextBusName, with the lowest free id,
    // the members of `channelMask` and the three display options. Returns 1;
    // the new record is the last one (back()).
    int AddBus(std::uint32_t channelMask, std::int16_t displayOrder, std::int16_t displayStyle,
               std::int32_t displayFormat);
    // Removes the first record with that id; no effect when none has it. Returns 1.
    int RemoveById(std::int32_t id);
    // Removes every record. Returns 1.
    int RemoveAll();
    // Position of the first record with that id; -1 when the id is negative
    // or no record has it.
    int IndexOfId(std::int32_t id) const;
    // "Bus"n for the smallest n >= 1 that no record is named (case-sensitive).
    std::u16string NextBusName() const;
    // The lowest id >= 0 that no record uses.
    std::int32_t NextFreeId() const;

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    bool isValidIndex(long long index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < records_.size();
    }
    // The record at a position, or nullptr when the position is out of range.
    BusRecord* at(long long index) { return isValidIndex(index) ? &records_[index] : nullptr; }
    const BusRecord* at(long long index) const
    {
        return isValidIndex(index) ? &records_[index] : nullptr;
    }
    BusRecord& back() { return records_.back(); }
    const BusRecord& back() const { return records_.back(); }

    // The records themselves, for readers that walk the list and for the
    // workspace reader and the decoders, which append their own records.
    std::vector<BusRecord>& records() { return records_; }
    const std::vector<BusRecord>& records() const { return records_; }

private:
    std::vector<BusRecord> records_;
};

// The single record a view starts with when no workspace could be loaded:
// all 32 channels, LSB on top, Digital, Hex, expanded.
void AddDefaultBus(CNXSignal& list);
