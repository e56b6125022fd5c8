// Clocked parallel data: the value of the data channels at each chosen edge
// of the clock; bit k is the k-th data channel listed. A word is read from
// the first sample that shows the new clock level and lasts until the sample
// before the next chosen edge (the last one until the end of the capture).
#include "../src/bits.h"
#include "../src/modules.h"

#include <array>

namespace nx::protocols {
namespace {

namespace scan = nx::decode::detail;

// The clock edges a word is taken on: rising ones, falling ones or both.
class ClockEdges {
public:
    ClockEdges(std::uint32_t clock, bool rise, bool fall)
        : rise_(rise ? clock : 0u), fall_(fall ? clock : 0u)
    {
#if defined(__SSE2__)
        riseLanes_ = _mm_set1_epi32(static_cast<int>(rise_));
        fallLanes_ = _mm_set1_epi32(static_cast<int>(fall_));
#endif
    }

    bool scalar(std::uint32_t cur, std::uint32_t prev) const
    {
        return ((cur & ~prev & rise_) | (prev & ~cur & fall_)) != 0;
    }

    // The number of chosen edges in the samples.
    std::uint32_t count(const std::uint32_t* w, std::uint32_t n) const
    {
        std::uint32_t edges = 0;
        std::uint32_t i = 1;
#if defined(__SSE2__)
        // Each lane counts the samples without an edge (a compare gives -1).
        const __m128i zero = _mm_setzero_si128();
        __m128i quiet = zero;
        const std::uint32_t first = i;
        for (; n - i >= 4; i += 4) {
            const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
            const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i - 1));
            quiet = _mm_sub_epi32(quiet, _mm_cmpeq_epi32(lanes(cur, prev), zero));
        }
        alignas(16) std::uint32_t q[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(q), quiet);
        edges = (i - first) - (q[0] + q[1] + q[2] + q[3]);
#endif
        for (; i < n; ++i)
            edges += scalar(w[i], w[i - 1]) ? 1u : 0u;
        return edges;
    }

#if defined(__SSE2__)
    __m128i lanes(__m128i cur, __m128i prev) const
    {
        const __m128i up = _mm_and_si128(_mm_andnot_si128(prev, cur), riseLanes_);
        const __m128i down = _mm_and_si128(_mm_andnot_si128(cur, prev), fallLanes_);
        return _mm_or_si128(up, down);
    }
#endif

private:
    std::uint32_t rise_, fall_;
#if defined(__SSE2__)
    __m128i riseLanes_, fallLanes_;
#endif
};

// Gathers the data channels of a sample word into a value: one table per
// byte of the word says which value bits that byte's channels carry.
class Gather {
public:
    explicit Gather(const std::vector<int>& channels)
    {
        for (auto& t : table_)
            t.fill(0);
        for (std::size_t k = 0; k < channels.size() && k < 32; ++k) {
            const int c = channels[k];
            if (!scan::validChannel(c))
                continue;
            auto& t = table_[static_cast<std::size_t>(c / 8)];
            const std::uint32_t in = 1u << (c % 8);
            for (std::uint32_t b = 0; b < 256; ++b)
                if ((b & in) != 0)
                    t[b] |= 1u << k;
        }
    }

    std::uint32_t operator()(std::uint32_t w) const
    {
        return table_[0][w & 0xFFu] | table_[1][(w >> 8) & 0xFFu] | table_[2][(w >> 16) & 0xFFu] |
               table_[3][w >> 24];
    }

private:
    std::array<std::array<std::uint32_t, 256>, 4> table_;
};

class ParallelDecoder final : public Decoder {
public:
    explicit ParallelDecoder(const Settings& s)
        : clk_(s.channel("clk")), bits_(static_cast<int>(s.channels("data").size())), gather_(s.channels("data")),
          rise_(s.text("edge") != "fall"), fall_(s.text("edge") != "rise")
    {
    }

    void decode(const Input& input, Frames& out) override
    {
        const auto n = static_cast<std::uint32_t>(input.samples.size());
        if (n < 2 || !scan::validChannel(clk_))
            return;
        const std::uint32_t* w = input.samples.data();
        detail::CancelCheck cancel(input.cancel);
        // A busy clock gives a word every few samples: room for all of them
        // at once costs less than moving the list as it grows.
        const ClockEdges edges(1u << clk_, rise_, fall_);
        out.rows.reserve(out.rows.size() + edges.count(w, n) + 1);
        Frame f;
        f.bits = static_cast<std::uint8_t>(bits_);
        bool open = false;
        scan::forEachEvent(w, 1, n, edges, cancel, [&](std::uint32_t i) {
            if (open) {
                f.end = i - 1;
                out.rows.push_back(f);
            }
            f.start = i;
            f.value = gather_(w[i]);
            open = true;
        });
        if (open && !(input.cancel != nullptr && *input.cancel != 0)) {
            f.end = n - 1;
            out.rows.push_back(f);
        }
    }

private:
    int clk_;
    int bits_;
    Gather gather_;
    bool rise_, fall_;
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    return std::make_unique<ParallelDecoder>(s);
}

} // namespace

const Protocol& parallelProtocol()
{
    static const Protocol p{
        .id = "parallel",
        .title = "Parallel",
        .settings = {{.key = "clk", .label = "Clock", .type = SettingType::Channel, .required = true},
                     {.key = "data", .label = "Data", .type = SettingType::Channels, .required = true, .max = 31},
                     {.key = "edge", .label = "Clock edge", .type = SettingType::Choice, .fallback = "rise",
                      .choices = {"rise", "fall", "both"}}},
        .kinds = {"data"},
        .flags = {},
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
