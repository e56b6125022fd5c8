// SPI: an event loop over the samples where the clock or chip select changes.
#include "nx/decode/decoders.h"

#include "scan.h"

namespace nx::decode {

bool usable(const SpiSettings& s)
{
    return detail::validChannel(s.clock) && detail::validChannel(s.data) && s.clock != s.data &&
           s.mode >= 0 && s.mode <= 3 && s.frameBits >= 4 && s.frameBits <= 32;
}

namespace {

class WordCollector {
public:
    WordCollector(Frames& out, const SpiSettings& s) : out_(out), bits_(s.frameBits), msb_(s.msbFirst) {}

    void bit(std::uint32_t at, bool b)
    {
        if (got_ == 0) {
            first_ = at;
        }
        value_ = msb_ ? (value_ << 1) | (b ? 1u : 0u) : value_ | (std::uint64_t{b ? 1u : 0u} << got_);
        if (++got_ == bits_) {
            emit(at, 0);
        }
    }

    // Chip select went inactive, or the capture ended, at `at`.
    void cut(std::uint32_t at)
    {
        if (got_ != 0) {
            emit(at > first_ ? at - 1 : first_, kIncomplete);
        }
    }

    void restart() { got_ = 0, value_ = 0; }

private:
    void emit(std::uint32_t end, std::uint16_t flags)
    {
        Frame f;
        f.start = first_;
        f.end = end;
        f.value = static_cast<std::uint32_t>(value_);
        f.flags = flags;
        f.parts = {first_, end + 1, end + 1};
        out_.push_back(f);
        restart();
    }

    Frames& out_;
    int bits_;
    bool msb_;
    int got_ = 0;
    std::uint64_t value_ = 0;
    std::uint32_t first_ = 0;
};

// Events of SPI: a chip-select change, or a clock edge that takes data.
class SpiEvents {
public:
    SpiEvents(std::uint32_t clock, std::uint32_t cs, bool onRising)
        : clock_(clock), cs_(cs), level_(onRising ? clock : 0u)
    {
#if defined(__SSE2__)
        clockLanes_ = _mm_set1_epi32(static_cast<int>(clock_));
        csLanes_ = _mm_set1_epi32(static_cast<int>(cs_));
        levelLanes_ = _mm_set1_epi32(static_cast<int>(level_));
#endif
    }

    bool scalar(std::uint32_t cur, std::uint32_t prev) const
    {
        const std::uint32_t d = cur ^ prev;
        return (d & cs_) != 0 || ((d & clock_) != 0 && (cur & clock_) == level_);
    }

#if defined(__SSE2__)
    __m128i lanes(__m128i cur, __m128i prev) const
    {
        const __m128i d = _mm_xor_si128(cur, prev);
        // A clock edge whose new level is the sampling level.
        const __m128i wrongLevel = _mm_xor_si128(_mm_and_si128(cur, clockLanes_), levelLanes_);
        const __m128i edge = _mm_andnot_si128(wrongLevel, _mm_and_si128(d, clockLanes_));
        return _mm_or_si128(_mm_and_si128(d, csLanes_), edge);
    }
#endif

private:
    std::uint32_t clock_, cs_, level_;
#if defined(__SSE2__)
    __m128i clockLanes_, csLanes_, levelLanes_;
#endif
};

} // namespace

Frames decodeSpi(Samples samples, const SpiSettings& s, DecodeControl control)
{
    Frames out;
    if (!usable(s) || samples.empty()) {
        return out;
    }
    const std::uint32_t* w = samples.data();
    const auto count = static_cast<std::uint32_t>(samples.size());
    out.reserve(detail::frameReserve(count));
    const std::uint32_t clk = 1u << s.clock;
    const std::uint32_t data = 1u << s.data;
    const bool hasCs = detail::validChannel(s.chipSelect) && s.chipSelect != s.clock;
    const std::uint32_t cs = hasCs ? 1u << s.chipSelect : 0u;
    const std::uint32_t csActive = s.csActiveHigh ? cs : 0u;
    // CPOL 0 CPHA 0 and CPOL 1 CPHA 1 take data on the rising edge.
    const bool onRising = ((s.mode >> 1) & 1) == (s.mode & 1);

    WordCollector words(out, s);
    detail::CancelCheck cancel(control.cancel);
    detail::forEachEvent(w, 1, count, SpiEvents(clk, cs, onRising), cancel, [&](std::uint32_t i) {
        const std::uint32_t prev = w[i - 1];
        const std::uint32_t cur = w[i];
        const bool active = (cur & cs) == csActive;
        if (((prev ^ cur) & cs) != 0) {
            if (active) {
                words.restart();
            } else {
                words.cut(i);
            }
        }
        if (((prev ^ cur) & clk) != 0 && active && ((cur & clk) != 0) == onRising) {
            words.bit(i, (cur & data) != 0);
        }
    });
    if (control.cancel != nullptr && __atomic_load_n(control.cancel, __ATOMIC_RELAXED) != 0) {
        return out;
    }
    words.cut(count);
    return out;
}

} // namespace nx::decode
