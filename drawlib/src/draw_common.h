#pragma once
// Helpers shared by the drawing functions.
#include "QZDisplayDll.h"

#include <nx/surface.h>

#include <cmath>
#include <cstdint>

namespace nx::draw {

// Truncation toward zero, limited to the int range (NaN gives 0).
inline int truncToInt(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int>(v);
}

// x of the centre sample: left + (right - left) / 2, truncating.
inline int centreX(std::int32_t left, std::int32_t right)
{
    return static_cast<int>(left + ((std::int64_t)right - left) / 2);
}

inline Surface* surfaceOf(HDC_NX dc) { return Surface::fromHandle(dc); }

// Selects a solid 1-pixel pen for the lifetime of the scope.
class PenScope {
public:
    PenScope(Surface& s, PenStyle style, ColorRef color) : s_(s), old_(s.selectPen({style, 1, color})) {}
    ~PenScope() { s_.selectPen(old_); }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    Surface& s_;
    Pen old_;
};

// Packs bus values fast for one mask; same result as QZGetBusData.
class BusPacker {
public:
    explicit BusPacker(std::uint32_t mask);
    std::uint32_t operator()(std::uint32_t word) const;

private:
    std::uint32_t table_[4][256];
};

// Even bits of w into the low half, odd bits into the high half.
std::uint32_t deinterleave(std::uint32_t w);

// Number of bits set.
inline int memberCount(std::uint32_t mask) { return __builtin_popcount(mask); }

} // namespace nx::draw
