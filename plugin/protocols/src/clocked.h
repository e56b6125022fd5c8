#pragma once
// Clocked protocols (debug ports, management interfaces): the levels of all
// lines at each chosen edge of a clock line, found a block at a time so a
// decoder can look a few bits ahead and step back when a pattern fails.
#include "bits.h"

#include <cstdint>
#include <span>
#include <vector>

namespace nx::protocols::detail {

class ClockEdges {
public:
    ClockEdges(std::span<const std::uint32_t> samples, int clock, bool rising, const volatile std::int32_t* cancel)
        : w_(samples.data()), clock_(samples, clock), rising_(rising), cancel_(cancel)
    {
    }

    // Whether the capture has an edge k (counted from the first).
    bool has(std::size_t k)
    {
        while (k - base_ >= at_.size())
            if (!more())
                return false;
        return true;
    }
    // The sample of edge k and the levels there; k must have been checked with has().
    std::uint32_t at(std::size_t k) const { return at_[k - base_]; }
    std::uint32_t word(std::size_t k) const { return w_[at_[k - base_]]; }
    bool level(std::size_t k, std::uint32_t bit) const { return (word(k) & bit) != 0; }
    // Edges before k are no longer needed.
    void drop(std::size_t k)
    {
        const std::size_t n = k - base_;
        if (n >= 4096 && n * 2 >= at_.size()) {
            at_.erase(at_.begin(), at_.begin() + static_cast<std::ptrdiff_t>(n));
            base_ = k;
        }
    }
    bool cancelled() { return cancel_.stop(next_); }
    std::uint32_t size() const { return clock_.size(); }

private:
    bool more()
    {
        if (done_ || cancel_.stop(next_))
            return false;
        const std::size_t had = at_.size();
        const std::uint32_t n = clock_.size();
        for (int k = 0; k < 256; ++k) {
            const std::uint32_t before = clock_.nextChange(next_, rising_);
            const std::uint32_t edge = before >= n ? n : clock_.nextChange(before, !rising_);
            if (edge >= n) {
                done_ = true;
                break;
            }
            at_.push_back(edge);
            next_ = edge + 1;
        }
        return at_.size() != had;
    }

    const std::uint32_t* w_;
    Line clock_;
    bool rising_;
    CancelCheck cancel_;
    std::vector<std::uint32_t> at_;
    std::size_t base_ = 0;
    std::uint32_t next_ = 0;
    bool done_ = false;
};

// A value's bits as hex digits, least significant bit first in `bits`.
inline std::string hexOfBits(const std::vector<bool>& bits)
{
    const std::size_t digits = bits.empty() ? 1 : (bits.size() + 3) / 4;
    std::string out(digits, '0');
    for (std::size_t d = 0; d < digits; ++d) {
        unsigned v = 0;
        for (std::size_t b = 0; b < 4; ++b)
            if (d * 4 + b < bits.size() && bits[d * 4 + b])
                v |= 1u << b;
        out[digits - 1 - d] = "0123456789ABCDEF"[v];
    }
    return "0x" + out;
}

} // namespace nx::protocols::detail
