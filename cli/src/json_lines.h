#pragma once
// JSON Lines output of nxcli (--jsonl): one JSON object per line whose keys
// are the column names of the matching CSV in lower case. Sample numbers and
// values that the CSV shows as numbers are JSON numbers, empty cells null,
// flags an array of their words.
#include <nx/decoders/PacketTable.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace nx::cli {

// One object, built key by key; line() closes it with a line break.
class JsonObject {
public:
    JsonObject& text(std::string_view key, std::string_view value);
    // A string, or null when empty.
    JsonObject& textOrNull(std::string_view key, std::string_view value);
    JsonObject& number(std::string_view key, std::int64_t value);
    JsonObject& number(std::string_view key, std::uint64_t value);
    JsonObject& number(std::string_view key, double value); // null when not finite
    JsonObject& null(std::string_view key);
    // An array of the words of a space-separated text ([] for an empty one).
    JsonObject& words(std::string_view key, std::string_view spaced);
    std::string line() const { return body_ + "}\n"; }

private:
    void key(std::string_view name);
    std::string body_ = "{";
};

// `s` as a JSON string, with its quotes.
std::string jsonString(std::string_view s);

// The frame list of `nxcli decode` (start, end, decoder, kind, value,
// flags) of the given rows (all when null).
bool writeFrameJsonl(std::ostream& out, const nx::decoders::PacketTable& table,
                     const std::vector<std::uint32_t>* rows = nullptr);

// The Decoded Packets table (time, sample, decoder, line, kind, value,
// flags) of the given rows (all when null), values in `format`. Time is in
// seconds from the trigger sample (null on an external clock); values are
// numbers except in the ASCII format and for texts.
bool writePacketJsonl(std::ostream& out, const nx::decoders::PacketTable& table,
                      const std::vector<std::uint32_t>* rows, int format, std::int32_t rateIndex,
                      std::uint32_t triggerSample);

} // namespace nx::cli
