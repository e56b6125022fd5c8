// UART: from idle to start edge by scanning, then straight to the middle of
// each bit.
#include "nx/decode/decoders.h"

#include "walk.h"

#include "scan.h"

#include <algorithm>
#include <cmath>

namespace nx::decode {

bool usable(const UartSettings& s)
{
    return detail::validChannel(s.channel) && std::isfinite(s.samplesPerBit) &&
           s.samplesPerBit >= 2.0 && s.samplesPerBit < 1e9 && s.dataBits >= 5 && s.dataBits <= 16 &&
           (s.stopBits == 1 || s.stopBits == 2);
}

namespace {

bool parityOk(Parity parity, std::uint32_t ones, bool bit)
{
    switch (parity) {
    case Parity::Odd: return ((ones + (bit ? 1 : 0)) & 1u) == 1;
    case Parity::Even: return ((ones + (bit ? 1 : 0)) & 1u) == 0;
    case Parity::Mark: return bit;
    case Parity::Space: return !bit;
    case Parity::None: return true;
    }
    return true;
}

// Walks the channel's plane: from idle to the start edge by whole plane
// words, then straight to the middle of each bit. A word may run on into
// later chunks; the walk then waits there for its next bit.
class UartWalk final : public detail::PlaneWalk {
public:
    UartWalk(const UartSettings& s, std::uint32_t count, Frames& out)
        : s_(s), count_(count), out_(out), parityBits_(s.parity == Parity::None ? 0 : 1),
          total_(1 + s.dataBits + parityBits_ + s.stopBits)
    {
        // Where each bit's middle lies from the start edge, worked out once.
        for (int k = 0; k < total_; ++k) {
            middle_[k] = static_cast<std::uint64_t>((k + 0.5) * s_.samplesPerBit);
        }
        length_ = static_cast<std::uint64_t>(total_ * s_.samplesPerBit);
        const int parts[3] = {1, 1 + s.dataBits, 1 + s.dataBits + parityBits_};
        for (int p = 0; p < 3; ++p) {
            part_[p] = static_cast<std::uint64_t>(parts[p] * s_.samplesPerBit);
        }
        flip_ = s.inverted ? ~std::uint64_t{0} : 0;
    }

    std::span<const int> channels() const override { return {&s_.channel, 1}; }

    void chunk(std::uint32_t base, std::uint32_t words, const std::uint64_t* const* planes) override
    {
        const std::uint64_t* plane = planes[0];
        const std::uint64_t end = std::min<std::uint64_t>(base + std::uint64_t{words} * 64, count_);
        // The logical level (1 at rest) of sample i of this chunk.
        auto logical = [&](std::uint64_t i) {
            const std::uint64_t at = i - base;
            return (((plane[at >> 6] ^ flip_) >> (at & 63)) & 1u) != 0;
        };
        // The first sample in [from, end) at logical `level`; end when none.
        auto seek = [&](std::uint64_t from, bool level) {
            from = std::max<std::uint64_t>(from, base);
            if (from >= end) {
                return end;
            }
            const std::uint64_t flip = level != s_.inverted ? 0 : ~std::uint64_t{0};
            const std::uint64_t at = from - base;
            std::uint64_t j = at >> 6;
            std::uint64_t m = (plane[j] ^ flip) & (~std::uint64_t{0} << (at & 63));
            while (m == 0) {
                if (++j >= words) {
                    return end;
                }
                m = plane[j] ^ flip;
            }
            return std::min(base + j * 64 + static_cast<std::uint64_t>(__builtin_ctzll(m)), end);
        };
        for (;;) {
            switch (phase_) {
            case Phase::Rest: {
                const std::uint64_t r = seek(pos_, true);
                pos_ = r;
                if (r >= end) {
                    return;
                }
                phase_ = Phase::Start;
                break;
            }
            case Phase::Start: {
                const std::uint64_t r = seek(pos_, false);
                pos_ = r;
                if (r >= end) {
                    if (r >= count_) {
                        phase_ = Phase::Done;
                    }
                    return;
                }
                begin(r);
                break;
            }
            case Phase::Bits:
                if (k_ == 0 && !cut_ && s0_ + middle_[total_ - 1] < end) {
                    whole(logical); // the common case: the whole word lies in this chunk
                    break;
                }
                if (!bits(end, logical)) {
                    return;
                }
                break;
            case Phase::Done: return;
            }
        }
    }

    void finish(std::uint32_t) override {}

private:
    enum class Phase { Rest, Start, Bits, Done };

    std::uint64_t at(int k) const { return s0_ + middle_[k]; }
    // Where part p (data, parity, stop) of the word begins.
    std::uint32_t boundary(int p) const
    {
        const std::uint64_t b = s0_ + part_[p];
        return static_cast<std::uint32_t>(b < count_ ? b : count_);
    }

    void begin(std::uint64_t s0)
    {
        s0_ = s0;
        frameEnd_ = s0 + length_ - 1;
        // Cut by the end of the capture: only the bits that arrived count.
        cut_ = frameEnd_ >= count_ || at(total_ - 1) >= count_ || at(0) >= count_;
        k_ = at(0) < count_ ? 0 : 1; // the middle of the start bit, when there is one
        value_ = 0;
        ones_ = 0;
        flags_ = 0;
        phase_ = Phase::Bits;
    }

    // A word none of whose bits lies past this chunk: a loop for each part.
    template <typename Logical>
    void whole(const Logical& logical)
    {
        const std::uint64_t s0 = s0_;
        if (logical(s0 + middle_[0])) {
            pos_ = s0 + middle_[0]; // a glitch, not a start bit
            phase_ = Phase::Rest;
            return;
        }
        const int dataBits = s_.dataBits;
        std::uint32_t value = 0;
        std::uint32_t ones = 0;
        if (s_.msbFirst) {
            for (int k = 1; k <= dataBits; ++k) {
                const std::uint32_t one = logical(s0 + middle_[k]) ? 1u : 0u;
                ones += one;
                value = (value << 1) | one;
            }
        } else {
            for (int k = 1; k <= dataBits; ++k) {
                const std::uint32_t one = logical(s0 + middle_[k]) ? 1u : 0u;
                ones += one;
                value |= one << (k - 1);
            }
        }
        std::uint16_t flags = 0;
        if (parityBits_ != 0 && !parityOk(s_.parity, ones, logical(s0 + middle_[1 + dataBits]))) {
            flags |= kParityError;
        }
        for (int k = 1 + dataBits + parityBits_; k < total_; ++k) {
            if (!logical(s0 + middle_[k])) {
                flags |= kFramingError;
            }
        }
        Frame& f = out_.emplace_back();
        f.start = static_cast<std::uint32_t>(s0);
        f.end = static_cast<std::uint32_t>(frameEnd_);
        f.value = value;
        f.kind = FrameKind::Data;
        f.flags = flags;
        f.parts = {boundary(0), boundary(1), boundary(2)};
        pos_ = s0 + middle_[total_ - 1];
        phase_ = Phase::Rest;
    }

    // Takes the word's bits lying before `end`; false when it needs later samples.
    template <typename Logical>
    bool bits(std::uint64_t end, const Logical& logical)
    {
        const int last = cut_ ? s_.dataBits : total_ - 1;
        // Locals for the loop, so they stay in registers.
        int k = k_;
        std::uint32_t value = value_;
        std::uint32_t ones = ones_;
        std::uint16_t flags = flags_;
        bool waiting = false;
        for (; k <= last; ++k) {
            const std::uint64_t q = s0_ + middle_[k];
            if (cut_ && q >= count_) {
                break;
            }
            if (q >= end) {
                waiting = true;
                break;
            }
            const bool b = logical(q);
            if (k == 0) {
                if (b) {
                    pos_ = q; // a glitch, not a start bit
                    phase_ = Phase::Rest;
                    return true;
                }
            } else if (k <= s_.dataBits) {
                const std::uint32_t one = b ? 1u : 0u;
                ones += one;
                value = s_.msbFirst ? (value << 1) | one : value | (one << (k - 1));
            } else if (parityBits_ != 0 && k == 1 + s_.dataBits) {
                if (!parityOk(s_.parity, ones, b)) {
                    flags |= kParityError;
                }
            } else if (!b) {
                flags |= kFramingError;
            }
        }
        k_ = k;
        value_ = value;
        ones_ = ones;
        flags_ = flags;
        if (waiting) {
            return false;
        }
        Frame& f = out_.emplace_back();
        f.start = static_cast<std::uint32_t>(s0_);
        f.kind = FrameKind::Data;
        f.value = value_;
        f.parts = {boundary(0), boundary(1), boundary(2)};
        if (cut_) {
            f.end = count_ - 1;
            f.flags = kIncomplete;
            phase_ = Phase::Done;
            return true;
        }
        f.end = static_cast<std::uint32_t>(frameEnd_);
        f.flags = flags_;
        pos_ = at(total_ - 1);
        phase_ = Phase::Rest;
        return true;
    }

    UartSettings s_;
    std::uint32_t count_;
    Frames& out_;
    int parityBits_;
    int total_;
    std::uint64_t middle_[1 + 16 + 1 + 2] = {};
    std::uint64_t length_ = 0;
    std::uint64_t part_[3] = {};
    std::uint64_t flip_ = 0; // turns plane bits into logical levels
    Phase phase_ = Phase::Rest;
    std::uint64_t pos_ = 0;
    std::uint64_t s0_ = 0;
    std::uint64_t frameEnd_ = 0;
    bool cut_ = false;
    int k_ = 0;
    std::uint32_t value_ = 0;
    std::uint32_t ones_ = 0;
    std::uint16_t flags_ = 0;
};

} // namespace

// Alone, a line reads the samples straight: a UART looks at a few samples
// a word, which costs less than taking the channel's planes first.
Frames decodeUart(Samples samples, const UartSettings& s, DecodeControl control)
{
    Frames out;
    if (!usable(s) || samples.empty()) {
        return out;
    }
    const std::uint32_t* w = samples.data();
    const auto count = static_cast<std::uint32_t>(samples.size());
    out.reserve(detail::frameReserve(count));
    const std::uint32_t bit = 1u << s.channel;
    const std::uint32_t idle = s.inverted ? 0u : bit; // the line at rest (logical 1)
    const int parityBits = s.parity == Parity::None ? 0 : 1;
    const int total = 1 + s.dataBits + parityBits + s.stopBits;
    const double spb = s.samplesPerBit;
    auto logical = [&](std::uint32_t i) { return (w[i] & bit) == idle; };

    detail::CancelCheck cancel(control.cancel);
    std::uint32_t pos = 0;
    while (pos < count) {
        if (cancel.stop(pos)) {
            return out;
        }
        // Wait for the line at rest, then for the start edge.
        const std::uint32_t rest = detail::findChange(w, pos, count, bit, ~idle);
        const std::uint32_t s0 = detail::findChange(w, rest, count, bit, idle);
        if (s0 >= count) {
            break;
        }
        auto at = [&](int k) {
            return static_cast<std::uint64_t>(s0) + static_cast<std::uint64_t>((k + 0.5) * spb);
        };
        const std::uint64_t mid = at(0);
        if (mid < count && logical(static_cast<std::uint32_t>(mid))) {
            pos = static_cast<std::uint32_t>(mid); // a glitch, not a start bit
            continue;
        }
        Frame f;
        f.start = s0;
        f.kind = FrameKind::Data;
        const std::uint64_t frameEnd = s0 + static_cast<std::uint64_t>(total * spb) - 1;
        auto boundary = [&](int k) {
            const std::uint64_t b = s0 + static_cast<std::uint64_t>(k * spb);
            return static_cast<std::uint32_t>(b < count ? b : count);
        };
        f.parts.data = boundary(1);
        f.parts.parity = boundary(1 + s.dataBits);
        f.parts.stop = boundary(1 + s.dataBits + parityBits);
        if (frameEnd >= count || at(total - 1) >= count || mid >= count) {
            // Cut by the end of the capture: the bits that arrived.
            std::uint32_t value = 0;
            int got = 0;
            for (int k = 1; k <= s.dataBits && at(k) < count; ++k, ++got) {
                const bool b = logical(static_cast<std::uint32_t>(at(k)));
                value = s.msbFirst ? (value << 1) | (b ? 1u : 0u) : value | ((b ? 1u : 0u) << got);
            }
            f.value = value;
            f.end = count - 1;
            f.flags = kIncomplete;
            out.push_back(f);
            break;
        }
        std::uint32_t value = 0;
        std::uint32_t ones = 0;
        for (int k = 0; k < s.dataBits; ++k) {
            const bool b = logical(static_cast<std::uint32_t>(at(1 + k)));
            ones += b ? 1u : 0u;
            value = s.msbFirst ? (value << 1) | (b ? 1u : 0u) : value | ((b ? 1u : 0u) << k);
        }
        f.value = value;
        if (parityBits != 0 &&
            !parityOk(s.parity, ones, logical(static_cast<std::uint32_t>(at(1 + s.dataBits))))) {
            f.flags |= kParityError;
        }
        const int firstStop = 1 + s.dataBits + parityBits;
        for (int k = firstStop; k < total; ++k) {
            if (!logical(static_cast<std::uint32_t>(at(k)))) {
                f.flags |= kFramingError;
            }
        }
        f.end = static_cast<std::uint32_t>(frameEnd);
        out.push_back(f);
        pos = static_cast<std::uint32_t>(at(total - 1));
    }
    return out;
}

namespace detail {

std::unique_ptr<PlaneWalk> uartWalk(const UartSettings& s, std::uint32_t count, Frames& out)
{
    return std::make_unique<UartWalk>(s, count, out);
}

} // namespace detail

} // namespace nx::decode
