#pragma once
// The inner loop every decoder shares: find the next sample where some
// masked bits differ from a reference value.
#include <cstdint>

namespace nx::decode::detail {

// First index in [from, count) whose word differs from `ref` in the bits of
// `mask`; count when there is none. Looks at a few words one by one (busy
// lines change often), then at blocks of 32 at a time.
inline std::uint32_t findChange(const std::uint32_t* w, std::uint32_t from, std::uint32_t count,
                                std::uint32_t mask, std::uint32_t ref)
{
    if (from >= count) {
        return count;
    }
    ref &= mask;
    std::uint32_t i = from;
    const std::uint32_t near = count - from > 8 ? from + 8 : count;
    for (; i < near; ++i) {
        if ((w[i] & mask) != ref) {
            return i;
        }
    }
    constexpr std::uint32_t kBlock = 32;
    while (count - i >= kBlock) {
        std::uint32_t any = 0;
        for (std::uint32_t k = 0; k < kBlock; ++k) {
            any |= (w[i + k] ^ ref) & mask;
        }
        if (any != 0) {
            break;
        }
        i += kBlock;
    }
    for (; i < count; ++i) {
        if ((w[i] & mask) != ref) {
            return i;
        }
    }
    return count;
}

// Checks the cancel flag once per stretch of samples.
class CancelCheck {
public:
    explicit CancelCheck(const volatile std::int32_t* flag) : flag_(flag) {}
    bool stop(std::uint32_t position)
    {
        if (flag_ == nullptr || position < next_) {
            return false;
        }
        next_ = position + (1u << 20);
        return *flag_ != 0;
    }

private:
    const volatile std::int32_t* flag_;
    std::uint32_t next_ = 0;
};

inline bool validChannel(int c) { return c >= 0 && c < 32; }

} // namespace nx::decode::detail
