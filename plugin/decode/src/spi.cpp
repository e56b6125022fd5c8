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

} // namespace

Frames decodeSpi(Samples samples, const SpiSettings& s, DecodeControl control)
{
    Frames out;
    if (!usable(s) || samples.empty()) {
        return out;
    }
    const std::uint32_t* w = samples.data();
    const auto count = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t clk = 1u << s.clock;
    const std::uint32_t data = 1u << s.data;
    const bool hasCs = detail::validChannel(s.chipSelect) && s.chipSelect != s.clock;
    const std::uint32_t cs = hasCs ? 1u << s.chipSelect : 0u;
    const std::uint32_t csActive = s.csActiveHigh ? cs : 0u;
    const std::uint32_t mask = clk | cs;
    // CPOL 0 CPHA 0 and CPOL 1 CPHA 1 take data on the rising edge.
    const bool onRising = ((s.mode >> 1) & 1) == (s.mode & 1);

    WordCollector words(out, s);
    detail::CancelCheck cancel(control.cancel);
    std::uint32_t prev = w[0] & mask;
    for (std::uint32_t i = detail::findChange(w, 1, count, mask, prev); i < count;
         i = detail::findChange(w, i + 1, count, mask, prev)) {
        if (cancel.stop(i)) {
            return out;
        }
        const std::uint32_t cur = w[i] & mask;
        const bool active = (cur & cs) == csActive;
        if (((prev ^ cur) & cs) != 0) {
            if (active) {
                words.restart();
            } else {
                words.cut(i);
            }
        }
        if (((prev ^ cur) & clk) != 0 && active && ((cur & clk) != 0) == onRising) {
            words.bit(i, (w[i] & data) != 0);
        }
        prev = cur;
    }
    words.cut(count);
    return out;
}

} // namespace nx::decode
