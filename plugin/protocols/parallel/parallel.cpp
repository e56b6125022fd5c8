// Clocked parallel data: the value of the data channels at each chosen edge
// of the clock; bit k is the k-th data channel listed. A word is read from
// the first sample that shows the new clock level and lasts until the sample
// before the next chosen edge (the last one until the end of the capture).
#include "../src/bits.h"
#include "../src/line_bits.h"
#include "../src/modules.h"

#include <array>

namespace nx::protocols {
namespace {

namespace scan = nx::decode::detail;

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

class ParallelDecoder final : public detail::FilteringDecoder {
public:
    explicit ParallelDecoder(const Settings& s)
        : clk_(s.channel("clk")), bits_(static_cast<int>(s.channels("data").size())), gather_(s.channels("data")),
          rise_(s.text("edge") != "fall"), fall_(s.text("edge") != "rise")
    {
        for (int c : s.channels("data"))
            if (scan::validChannel(c))
                data_ |= 1u << c;
    }

    // The clock's edges and the data there as the filter leaves them (with
    // minSamples under 2, as captured).
    void decodeFiltered(const Input& input, std::uint32_t minSamples, Frames& out) override
    {
        const auto n = static_cast<std::uint32_t>(input.samples.size());
        if (n < 2 || !scan::validChannel(clk_))
            return;
        detail::CancelCheck cancel(input.cancel);
        detail::FilteredClock clock(input.samples, clk_, data_, minSamples);
        out.rows.reserve(out.rows.size() + clock.countEdges(rise_, fall_) + 1);
        // The open word in plain variables, each row's fields stored in its
        // place: a row put together on the stack and copied in wide moves
        // stalls on every word.
        std::uint32_t start = 0;
        std::uint64_t value = 0;
        bool open = false;
        clock.forEachEdge(rise_, fall_, cancel, [&](std::uint32_t i, std::uint32_t word) {
            if (open)
                put(out, start, i - 1, value);
            start = i;
            value = gather_(word);
            open = true;
        });
        if (open && !(input.cancel != nullptr && *input.cancel != 0))
            put(out, start, n - 1, value);
    }

    void decode(const Input& input, Frames& out) override { decodeFiltered(input, 0, out); }

private:
    void put(Frames& out, std::uint32_t start, std::uint32_t end, std::uint64_t value) const
    {
        Frame& f = out.rows.emplace_back();
        f.start = start;
        f.end = end;
        f.value = value;
        f.bits = static_cast<std::uint8_t>(bits_);
    }

    int clk_;
    int bits_;
    Gather gather_;
    bool rise_, fall_;
    std::uint32_t data_ = 0;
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
