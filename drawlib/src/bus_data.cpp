// Bus values and rounding.
#include "draw_common.h"

namespace nx::draw {

// Keeps the even bits with 0x55555555 and packs them into the low 16 bits by merging neighbouring
// groups at widths 1, 2, 4 and 8; the odd bits go through the same squeeze after a shift by one
// and land in the high half. Example: w = 0b10 gives 0 in the low half and 1 in the high half, so
// 0x10000.
std::uint32_t deinterleave(std::uint32_t w)
{
    auto squeeze = [](std::uint32_t x) {
        x &= 0x55555555u;
        x = (x | (x >> 1)) & 0x33333333u;
        x = (x | (x >> 2)) & 0x0F0F0F0Fu;
        x = (x | (x >> 4)) & 0x00FF00FFu;
        x = (x | (x >> 8)) & 0x0000FFFFu;
        return x;
    };
    return squeeze(w) | (squeeze(w >> 1) << 16);
}

// Builds one 256-entry table per byte of the deinterleaved mask. table_[j][b] moves the bits of b
// that the mask byte j selects to consecutive positions, starting after the mask bits of the lower
// bytes. Then OR-ing four lookups packs a whole word.
BusPacker::BusPacker(std::uint32_t mask)
{
    const std::uint32_t m = deinterleave(mask);
    int below = 0; // mask bits in the lower bytes
    for (int j = 0; j < 4; ++j) {
        const std::uint32_t mb = (m >> (8 * j)) & 0xFFu;
        for (std::uint32_t b = 0; b < 256; ++b) {
            std::uint32_t v = 0;
            int k = below;
            for (int bit = 0; bit < 8; ++bit) {
                if (!(mb & (1u << bit))) continue;
                if (b & (1u << bit)) v |= 1u << k;
                ++k;
            }
            table_[j][b] = v;
        }
        below += memberCount(mb);
    }
}

std::uint32_t BusPacker::operator()(std::uint32_t word) const
{
    const std::uint32_t w = deinterleave(word);
    return table_[0][w & 0xFFu] | table_[1][(w >> 8) & 0xFFu] | table_[2][(w >> 16) & 0xFFu] |
           table_[3][w >> 24];
}

} // namespace nx::draw

using namespace nx::draw;

extern "C" QZDISPLAY_API uint32_t QZGetBusData(uint32_t word, uint32_t mask)
{
    std::uint32_t w = deinterleave(word), m = deinterleave(mask);
    std::uint32_t result = 0;
    // Visits the mask bits lowest first. m & (~m + 1) isolates the lowest set bit, m &= m - 1
    // clears it, and k is that bit's output position. Example: mask 0b1010 and word 0b1000 (both
    // after deinterleaving) give k=0 clear and k=1 set, so 0b10.
    for (int k = 0; m; ++k, m &= m - 1) {
        if (w & m & (~m + 1)) result |= 1u << k;
    }
    return result;
}

extern "C" QZDISPLAY_API int64_t UserRound(double value)
{
    // Rounds half away from zero, then truncates: -2.5 gives -3.0, which gives -3, and 2.4 gives
    // 2.9, which gives 2. NaN returns 0, and values beyond the int64 range saturate.
    const double v = value < 0 ? value - 0.5 : value + 0.5;
    if (!(v == v)) return 0;
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}
