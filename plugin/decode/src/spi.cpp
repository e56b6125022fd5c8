// SPI: an event loop over the plane words where the clock or chip select
// changes; the data lines of one bus take their bits at the same edges.
#include "nx/decode/decoders.h"

#include "nx/decode/spi_lines.h"

#include "walk.h"

#include <algorithm>

namespace nx::decode {

bool usable(const SpiSettings& s)
{
    return detail::validChannel(s.clock) && detail::validChannel(s.data) && s.clock != s.data &&
           s.mode >= 0 && s.mode <= 3 && s.frameBits >= 4 && s.frameBits <= 32;
}

namespace {

// The words of up to M data lines sharing a clock and chip select: the
// lines take their bits at the same clock edges, so a word of every line
// begins and ends at the same samples.
template <int M>
class WordCollector {
public:
    WordCollector(Frames* const* out, const SpiSettings& s) : bits_(s.frameBits), msb_(s.msbFirst)
    {
        for (int m = 0; m < M; ++m) {
            out_[m] = out[m];
        }
    }

    // A bit of every line at sample `at`: bit k of each line's plane word.
    void bit(std::uint32_t at, const std::uint64_t* data, int k)
    {
        if (got_ == 0) {
            first_ = at;
        }
        for (int m = 0; m < M; ++m) {
            const std::uint64_t b = (data[m] >> k) & 1u;
            value_[m] = msb_ ? (value_[m] << 1) | b : value_[m] | (b << got_);
        }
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

    void restart()
    {
        got_ = 0;
        for (auto& v : value_) {
            v = 0;
        }
    }

private:
    void emit(std::uint32_t end, std::uint16_t flags)
    {
        for (int m = 0; m < M; ++m) {
            // Filled in place: a frame built aside and copied costs a stall.
            Frame& f = out_[m]->emplace_back();
            f.start = first_;
            f.end = end;
            f.value = static_cast<std::uint32_t>(value_[m]);
            f.flags = flags;
            f.parts = {first_, end + 1, end + 1};
        }
        restart();
    }

    Frames* out_[M];
    int bits_;
    bool msb_;
    int got_ = 0;
    std::uint64_t value_[M] = {};
    std::uint32_t first_ = 0;
};

// M data lines of the bus `s` (its own data channel aside). Events are a
// chip-select change and a clock edge to the sampling level while chip
// select is active (or always without one).
template <int M>
class SpiWalk final : public detail::PlaneWalk {
public:
    SpiWalk(const SpiSettings& s, const int* data, Frames* const* out)
        : hasCs_(detail::validChannel(s.chipSelect) && s.chipSelect != s.clock),
          // CPOL 0 CPHA 0 and CPOL 1 CPHA 1 take data on the rising edge.
          onRising_(((s.mode >> 1) & 1) == (s.mode & 1)), csActiveHigh_(s.csActiveHigh), words_(out, s)
    {
        channels_[0] = s.clock;
        channels_[1] = hasCs_ ? s.chipSelect : s.clock;
        for (int m = 0; m < M; ++m) {
            channels_[2 + m] = data[m];
        }
    }

    std::span<const int> channels() const override { return channels_; }

    void chunk(std::uint32_t base, std::uint32_t planeWords, const std::uint64_t* const* planes) override
    {
        if (base == 0) {
            clockCarry_.begin(planes[0][0]);
            csCarry_.begin(planes[1][0]);
        }
        // Local copies for the chunk: they stay in registers.
        WordCollector<M> words = words_;
        detail::PlaneCarry clockCarry = clockCarry_, csCarry = csCarry_;
        const std::uint64_t sampleLevel = onRising_ ? 0 : ~std::uint64_t{0};
        for (std::uint32_t j = 0; j < planeWords; ++j) {
            const std::uint64_t clock = planes[0][j];
            const std::uint64_t clockWas = clockCarry.previous(clock);
            const std::uint64_t sampling = (clock ^ clockWas) & (clock ^ sampleLevel);
            std::uint64_t csMoved = 0;
            std::uint64_t active = ~std::uint64_t{0};
            if (hasCs_) {
                const std::uint64_t cs = planes[1][j];
                csMoved = cs ^ csCarry.previous(cs);
                active = csActiveHigh_ ? cs : ~cs;
            }
            std::uint64_t take = sampling & active;
            if ((take | csMoved) == 0) {
                continue;
            }
            std::uint64_t dataWords[M];
            for (int m = 0; m < M; ++m) {
                dataWords[m] = planes[2 + m][j];
            }
            const std::uint32_t at0 = base + j * 64;
            if (csMoved == 0) {
                while (take != 0) {
                    const int k = __builtin_ctzll(take);
                    take &= take - 1;
                    words.bit(at0 + static_cast<std::uint32_t>(k), dataWords, k);
                }
                continue;
            }
            // Chip select moves in this word: every event in turn.
            std::uint64_t events = take | csMoved;
            while (events != 0) {
                const int k = __builtin_ctzll(events);
                events &= events - 1;
                const std::uint32_t at = at0 + static_cast<std::uint32_t>(k);
                if (((csMoved >> k) & 1u) != 0) {
                    if (((active >> k) & 1u) != 0) {
                        words.restart();
                    } else {
                        words.cut(at);
                    }
                }
                if (((take >> k) & 1u) != 0) {
                    words.bit(at, dataWords, k);
                }
            }
        }
        words_ = words;
        clockCarry_ = clockCarry;
        csCarry_ = csCarry;
    }

    void finish(std::uint32_t count) override { words_.cut(count); }

private:
    bool hasCs_;
    bool onRising_;
    bool csActiveHigh_;
    int channels_[2 + M];
    WordCollector<M> words_;
    detail::PlaneCarry clockCarry_, csCarry_;
};

} // namespace

namespace detail {

std::unique_ptr<PlaneWalk> spiWalk(const SpiSettings& s, std::span<const int> data, Frames* const* out)
{
    switch (data.size()) {
    case 1: return std::make_unique<SpiWalk<1>>(s, data.data(), out);
    case 2: return std::make_unique<SpiWalk<2>>(s, data.data(), out);
    case 3: return std::make_unique<SpiWalk<3>>(s, data.data(), out);
    case 4: return std::make_unique<SpiWalk<4>>(s, data.data(), out);
    default: return nullptr;
    }
}

// The walks of a bus's usable data lines, four lines at most a walk.
void addSpiWalks(const SpiSettings& s, std::span<const int> dataChannels, Frames* const* out, std::uint32_t count,
                 std::vector<std::unique_ptr<PlaneWalk>>& walks)
{
    std::vector<int> data;
    std::vector<Frames*> lines;
    for (std::size_t l = 0; l < dataChannels.size(); ++l) {
        SpiSettings one = s;
        one.data = dataChannels[l];
        if (usable(one)) {
            data.push_back(dataChannels[l]);
            lines.push_back(out[l]);
            out[l]->reserve(frameReserve(count));
        }
    }
    constexpr std::size_t kAtOnce = 4;
    for (std::size_t from = 0; from < data.size(); from += kAtOnce) {
        const std::size_t now = std::min(kAtOnce, data.size() - from);
        walks.push_back(spiWalk(s, std::span<const int>(data.data() + from, now), lines.data() + from));
    }
}

} // namespace detail

std::vector<Frames> decodeSpiLines(Samples samples, const SpiSettings& s, std::span<const int> dataChannels,
                                   DecodeControl control)
{
    std::vector<Frames> out(dataChannels.size());
    if (samples.empty()) {
        return out;
    }
    std::vector<Frames*> lines;
    for (Frames& f : out) {
        lines.push_back(&f);
    }
    std::vector<std::unique_ptr<detail::PlaneWalk>> walks;
    detail::addSpiWalks(s, dataChannels, lines.data(), static_cast<std::uint32_t>(samples.size()), walks);
    std::vector<detail::PlaneWalk*> ptrs;
    for (const auto& w : walks) {
        ptrs.push_back(w.get());
    }
    detail::walkPlanes(samples, ptrs, control);
    return out;
}

Frames decodeSpi(Samples samples, const SpiSettings& s, DecodeControl control)
{
    if (!usable(s) || samples.empty()) {
        return {};
    }
    const int data[1] = {s.data};
    return std::move(decodeSpiLines(samples, s, data, control)[0]);
}

} // namespace nx::decode
