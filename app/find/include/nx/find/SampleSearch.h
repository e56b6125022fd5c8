#pragma once
// Finding the next or previous sample where a condition holds: a channel
// pattern (levels of the channels of a mask), a bus value (the same, through
// the bus's members), an edge of one channel, or a pattern and an edge on
// the same sample, as the trigger conditions are.
#include <nx/model/BusRecord.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nx::find {

enum class Edge : std::uint8_t { Rise, Fall, Either };

struct Condition {
    std::uint32_t mask = 0;  // channels whose levels must be those of `value`
    std::uint32_t value = 0; // bits outside the mask are ignored
    int edgeChannel = -1;    // -1: no edge part
    Edge edge = Edge::Either;

    // True when the condition has a part (a mask or an edge channel).
    bool any() const { return mask != 0 || (edgeChannel >= 0 && edgeChannel < 32); }
};

// The pattern of a bus value: value bit k is the level of member k (the
// bus's value order). Bits of `value` beyond the members are ignored.
Condition busValueCondition(const BusRecord& bus, std::uint64_t value);

// Whether sample s holds the condition. An edge at s is a change from s - 1
// to s, so sample 0 never holds an edge part.
bool holdsAt(std::span<const std::uint32_t> words, std::size_t s, const Condition& c);

// The first sample after `from` (from + 1 .. end) that holds the condition;
// none when no sample does or the condition has no part.
std::optional<std::uint32_t> findNext(std::span<const std::uint32_t> words, std::uint32_t from, const Condition& c);
// The last sample before `from` (from - 1 .. 0) that holds it. `from` may be
// past the end: the search then starts at the last sample.
std::optional<std::uint32_t> findPrevious(std::span<const std::uint32_t> words, std::uint32_t from,
                                          const Condition& c);

} // namespace nx::find

namespace nx::find {

// A typed number as the trigger settings take it: 1010b (binary), 1Fh or
// 0x1F (hex), or decimal; at most 32 bits. None for anything else.
std::optional<std::uint32_t> parseNumber(std::string_view text);

} // namespace nx::find
