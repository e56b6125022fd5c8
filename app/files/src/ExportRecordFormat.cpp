/*
 * Builds lookup tables once per bus record, so that a 32-bit sample word turns into the record's
 * bus value with four byte lookups. It also provides the text writers for the hex value and level
 * columns. The constructor puts the masked channels into value-bit order, fills byteBits_ from
 * that order, then clamps and checks the member list to decide whether member levels can be copied
 * straight from the value.
 */
#include "ExportRecordFormat.h"

#include <cstring>

namespace nx::files {
namespace {

// ",0,1,..." for the eight bits of every byte value, least significant first.
struct LevelTable {
    // Each entry is 16 characters with no terminator; for example byte 5 gives ",1,0,1,0,0,0,0,0".
    char text[256][16];
    LevelTable()
    {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) {
                text[b][2 * i] = ',';
                text[b][2 * i + 1] = ((b >> i) & 1) ? '1' : '0';
            }
    }
};
const LevelTable levelTable;

// Channels of a mask in value-bit order: even channels ascending, then odd.
int maskOrder(std::uint32_t mask, std::array<int, 32>& order)
{
    // For mask 0xF (channels 0 to 3) the order is 0, 2, 1, 3 and the count returned is 4.
    int n = 0;
    for (int ch = 0; ch < 32; ch += 2)
        if ((mask >> ch) & 1u)
            order[n++] = ch;
    for (int ch = 1; ch < 32; ch += 2)
        if ((mask >> ch) & 1u)
            order[n++] = ch;
    return n;
}

} // namespace

ExportRecordFormat::ExportRecordFormat(const BusRecord& record)
{
    std::array<int, 32> order{};
    const int width = maskOrder(record.channelMask, order);
    for (int bit = 0; bit < width; ++bit) {
        const int ch = order[bit];
        // Example: channel 10 at value bit 2 is bit 2 of byte 1, so every byte value with bit 2
        // set adds 1 << 2 to byteBits_[1].
        const int byte = ch / 8;
        const int inByte = ch % 8;
        for (int b = 0; b < 256; ++b)
            if ((b >> inByte) & 1)
                byteBits_[byte][b] |= 1u << bit;
    }

    // Clamped to 0..32 because channels_ holds 32 entries.
    memberCount_ = record.memberCount < 0 ? 0 : (record.memberCount > 32 ? 32 : record.memberCount);
    membersFollowValue_ = memberCount_ <= width;
    for (int k = 0; k < memberCount_; ++k) {
        channels_[k] = record.members[k].channel;
        if (channels_[k] != order[k])
            membersFollowValue_ = false;
    }
}

char* ExportRecordFormat::writeHex(char* out, std::uint32_t v)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::memcpy(out, ",0x", 3);
    out += 3;
    // Leading zero digits are skipped, but shift stops at 0, so 0 still prints as ",0x0" and 0x1A
    // prints as ",0x1A".
    int shift = 28;
    while (shift > 0 && ((v >> shift) & 0xF) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        *out++ = digits[(v >> shift) & 0xF];
    return out;
}

char* ExportRecordFormat::writeLevels(char* out, std::uint32_t bits, int count)
{
    while (count >= 8) {
        std::memcpy(out, levelTable.text[bits & 0xFF], 16);
        out += 16;
        bits >>= 8;
        count -= 8;
    }
    if (count > 0) {
        std::memcpy(out, levelTable.text[bits & 0xFF], 16); // room is reserved; only 2*count count
        out += 2 * count;
    }
    return out;
}

} // namespace nx::files
