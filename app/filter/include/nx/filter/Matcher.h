#pragma once
// Evaluates a parsed filter expression over one capture: the rows of its
// decoded-packet table, and its samples for pulse conditions.
//
// What matches: an expression that looks at rows (any field, seq, has)
// chooses rows; a pulse condition holds for a row when a pulse it asks for
// overlaps the row's samples. An expression of pulse conditions alone
// chooses pulses: every pulse any of its conditions finds, kept when the
// whole expression holds over that pulse's samples. A capture matches when
// at least one row (or pulse) does.
#include "nx/filter/Pulses.h"
#include "nx/filter/Query.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace nx::decoders {
class PacketTable;
}

namespace nx::filter {

struct Subject {
    const nx::decoders::PacketTable* table = nullptr; // null: no rows
    std::span<const std::uint32_t> samples;           // for pulse conditions
    double samplePeriod = 0;                          // seconds a sample; 0: an external clock
    std::uint32_t triggerSample = 0;                  // time 0
    int valueFormat = -1; // the format value texts are compared in (the table's; -1: each line's own)
};

// One match: a row of the table, or a pulse alone.
struct Item {
    std::int64_t row = -1;            // -1: a pulse (pulse conditions alone)
    std::uint32_t start = 0, end = 0; // the row's or the pulse's first and last sample
    std::optional<Pulse> pulse;       // the pulse the match rests on, when there is one

    bool operator==(const Item&) const = default;
};

class Matcher {
public:
    // Prepares `query` for `subject` (finds its pulses, byte sequences and
    // gaps). None, with `error` set, when the capture cannot answer it: a
    // time on an external clock.
    static std::unique_ptr<Matcher> bind(const Query& query, const Subject& subject, Error& error,
                                         const std::atomic<bool>* stop = nullptr);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // Matches are rows (else pulses).
    bool choosesRows() const;

    // Every matching row in table order (none when the matches are pulses).
    // A set `stop` ends early with the rows found so far.
    std::vector<std::uint32_t> rows(const std::atomic<bool>* stop = nullptr) const;
    // Whether one row matches.
    bool rowMatches(std::size_t row) const;

    // The first match of the capture, if any.
    std::optional<Item> first() const;
    // The next match after `from` (forward), or the one before it; without
    // `from`, the first match that starts at or after `sample` (forward) or
    // the last that starts at or before it.
    std::optional<Item> next(const std::optional<Item>& from, std::uint32_t sample, bool forward) const;

private:
    struct Impl;
    explicit Matcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Parses and evaluates `text` over `subject` in one go: the matching rows,
// or none with `error` set.
std::optional<std::vector<std::uint32_t>> filterRows(std::string_view text, const Subject& subject, Error& error,
                                                     const std::atomic<bool>* stop = nullptr);

} // namespace nx::filter
