#pragma once
// Formats the columns of one bus record for a sample word: ",0x<value>" and
// ",<level>" per member. Bus values come from per-byte tables, member levels
// from a table of comma-separated bit pairs.
#include "nx/model/BusRecord.h"

#include <array>
#include <cstdint>

namespace nx::files {

class ExportRecordFormat {
public:
    // Upper bound of the bytes one record adds to a line.
    static constexpr std::size_t kMaxBytes = 3 + 8 + 2 * 32 + 16; // levels are copied 16 bytes at a time

    explicit ExportRecordFormat(const BusRecord& record);

    // Writes the record's columns for `word` at `out`; returns the end.
    char* format(char* out, std::uint32_t word) const
    {
        const std::uint32_t v = value(word);
        out = writeHex(out, v);
        if (membersFollowValue_)
            return writeLevels(out, v, memberCount_);
        for (int k = 0; k < memberCount_; ++k) {
            const int ch = channels_[k];
            *out++ = ',';
            *out++ = (ch >= 0 && ch < 32 && ((word >> ch) & 1u)) ? '1' : '0';
        }
        return out;
    }

    std::uint32_t value(std::uint32_t w) const
    {
        return byteBits_[0][w & 0xFF] | byteBits_[1][(w >> 8) & 0xFF] | byteBits_[2][(w >> 16) & 0xFF] |
               byteBits_[3][w >> 24];
    }

private:
    static char* writeHex(char* out, std::uint32_t v);
    static char* writeLevels(char* out, std::uint32_t bits, int count);

    std::array<std::array<std::uint32_t, 256>, 4> byteBits_{}; // bus value contribution of each byte
    std::array<int, 32> channels_{};
    int memberCount_ = 0;
    bool membersFollowValue_ = true; // member k is value bit k (the record's invariant holds)
};

} // namespace nx::files
