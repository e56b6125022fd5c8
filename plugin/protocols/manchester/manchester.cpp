// Manchester: one transition in the middle of every bit; words of a frame
// that starts after the line idles for two bit times or more.
//
// The first edge after an idle is the middle of the frame's first bit (so a
// frame's first bit begins at the idle level). From each mid-bit edge the
// next one is due a bit time later, with at most one edge at the bit
// boundary between; the bit clock re-synchronises on every mid-bit edge and
// follows the measured bit time, so a rate a few percent off still decodes.
// IEEE: a rising mid-bit edge is a 1; Thomas: a falling one. The frame ends
// when the line idles two bit times; a word it leaves short is incomplete.
// A missing mid-bit transition while the line goes on ends the frame with a
// manchester-error word, and decoding picks up after the next idle. A word
// cut short keeps each bit it got at its place; the bits it lacks read 0.
#include "../src/bits.h"
#include "../src/line_bits.h"
#include "../src/modules.h"

#include <algorithm>
#include <cmath>

namespace nx::protocols {
namespace {

namespace scan = nx::decode::detail;

constexpr std::uint32_t kIncomplete = 1u << 0;
constexpr std::uint32_t kManchesterError = 1u << 1;

// Positions and the bit time are kept in 1/256 sample: the bit-to-bit
// loop runs on whole numbers.
constexpr int kFraction = 8;
constexpr std::int64_t kOne = std::int64_t{1} << kFraction;

class ManchesterDecoder final : public detail::FilteringDecoder {
public:
    explicit ManchesterDecoder(const Settings& s, double samplesPerBit)
        : in_(s.channel("in")), L_(static_cast<std::int64_t>(std::llround(samplesPerBit * kOne))),
          idle_(static_cast<std::uint32_t>(std::min(std::ceil(2 * samplesPerBit), 4.0e9))),
          ieee_(s.text("convention") == "ieee"), bits_(static_cast<int>(s.integer("bits"))),
          msbFirst_(s.text("order") == "msb")
    {
    }

    void decode(const Input& input, Frames& out) override { run(detail::Line(input.samples, in_), input, out); }

    void decodeFiltered(const Input& input, std::uint32_t minSamples, Frames& out) override
    {
        // Edges come every half bit: the captured samples with the removed
        // pulses patched read faster here than the packed line.
        run(detail::PatchedLine(input.samples, in_, minSamples), input, out);
    }

private:
    // The line as captured, or as filtered.
    template <typename Line>
    void run(const Line& line, const Input& input, Frames& out)
    {
        const std::uint32_t n = line.size();
        if (n < 2 || !scan::validChannel(in_) || bits_ < 1 || bits_ > 64)
            return;
        out_ = &out;
        n_ = n;
        out.rows.reserve(out.rows.size() + scan::frameReserve(n));
        detail::CancelCheck cancel(input.cancel);
        // Edge to edge until one follows an idle of two bit times (the
        // capture start counts as an edge: a capture may begin idle).
        std::uint32_t last = 0;
        std::uint32_t e = line.nextEdge(1);
        while (e < n && !cancel.stop(e)) {
            if (e - last >= idle_) {
                const Gap gap = frame(line, e, cancel);
                last = gap.lastEdge;
                e = gap.next;
                continue;
            }
            last = e;
            e = line.nextEdge(e + 1);
        }
    }

    // Where a frame stopped: the edge after it, and the last edge before that.
    struct Gap {
        std::uint32_t next;
        std::uint32_t lastEdge;
    };

    // Reads the frame whose first mid-bit edge is `first`.
    template <typename Line>
    Gap frame(const Line& line, std::uint32_t first, detail::CancelCheck& cancel)
    {
        const std::uint32_t n = line.size();
        period_ = L_;
        count_ = 0;
        value_ = 0;
        mid_ = first;
        addBit(line.at(first));
        for (;;) {
            if (cancel.stop(mid_))
                return {n, n};
            // A boundary edge comes half a bit after the mid-bit edge; the
            // next mid-bit edge is the first one from three quarters on.
            const bool after = line.at(mid_);
            const auto from = mid_ + static_cast<std::uint32_t>((3 * period_ + 4 * kOne - 1) >> (kFraction + 2));
            if (from >= n) {
                endFrame();
                return {n, n};
            }
            const bool before = line.at(from - 1);
            const std::uint32_t next = line.nextChange(from, before);
            const std::int64_t d = std::int64_t{next - mid_} << kFraction;
            if (next < n && 2 * d < 3 * period_) {
                // Follow the bit time slowly: one edge placed a sample off
                // must not move the clock much.
                period_ = std::clamp(period_ + (d - period_) / 8, L_ * 4 / 5, L_ * 5 / 4);
                mid_ = next;
                addBit(line.at(next));
                continue;
            }
            const std::uint32_t lastEdge = before == after ? mid_ : line.nextChange(mid_, after);
            if (next >= n || next - lastEdge >= idle_) {
                endFrame(); // the line idles: the frame is over
                return {next, lastEdge};
            }
            error();
            return {next, next};
        }
    }

    // The mid-bit edge at mid_ went up (`rising`) or down.
    void addBit(bool rising)
    {
        const std::uint64_t b = rising == ieee_ ? 1u : 0u;
        if (count_ == 0)
            wordStart_ = (std::int64_t{mid_} << kFraction) - period_ / 2;
        if (msbFirst_)
            value_ |= b << (bits_ - 1 - count_);
        else
            value_ |= b << count_;
        if (++count_ == bits_)
            emit(0, (std::int64_t{mid_} << kFraction) + period_ / 2);
    }

    // The nearest sample to a position.
    std::uint32_t sample(std::int64_t at) const
    {
        const std::int64_t s = (at + kOne / 2) >> kFraction;
        return s <= 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(s, n_));
    }

    // The word read so far, up to (not including) the position `end`.
    void emit(std::uint32_t flags, std::int64_t end)
    {
        Frame f;
        f.value = value_;
        f.start = std::min(sample(wordStart_), n_ - 1);
        const std::uint32_t next = sample(end);
        f.end = std::clamp<std::uint32_t>(next > 0 ? next - 1 : 0, f.start, n_ - 1);
        f.bits = static_cast<std::uint8_t>(bits_);
        f.flags = flags;
        out_->rows.push_back(f);
        count_ = 0;
        value_ = 0;
    }

    void endFrame()
    {
        if (count_ > 0)
            emit(kIncomplete, (std::int64_t{mid_} << kFraction) + period_ / 2);
    }

    // No transition in the middle of the bit after mid_: the word so far
    // (or that bit alone) ends with that bit.
    void error()
    {
        const std::int64_t bitStart = (std::int64_t{mid_} << kFraction) + period_ / 2;
        if (count_ == 0)
            wordStart_ = bitStart;
        emit(kManchesterError, bitStart + period_);
    }

    int in_;
    std::int64_t L_;    // the bit time set
    std::uint32_t idle_; // two bit times, in whole samples
    bool ieee_;
    int bits_;
    bool msbFirst_;
    Frames* out_ = nullptr;
    std::uint32_t n_ = 0;
    std::int64_t period_ = 0; // the bit time followed in this frame
    std::uint32_t mid_ = 0;   // the last mid-bit edge
    std::int64_t wordStart_ = 0;
    int count_ = 0;
    std::uint64_t value_ = 0;
};

std::unique_ptr<Decoder> make(const Settings& s, double samplePeriod, std::string& error)
{
    const double spb = detail::samplesPerBit(static_cast<double>(s.integer("bitrate")), samplePeriod);
    if (spb < 4) {
        error = "a bit at this bit rate is shorter than four samples; capture at a higher rate";
        return nullptr;
    }
    return std::make_unique<ManchesterDecoder>(s, spb);
}

} // namespace

const Protocol& manchesterProtocol()
{
    static const Protocol p{
        .id = "manchester",
        .title = "Manchester",
        .settings = {{.key = "in", .label = "Input", .type = SettingType::Channel, .required = true},
                     {.key = "bitrate", .label = "Bit rate (bit/s)", .type = SettingType::Integer, .required = true,
                      .fallback = "100000", .min = 1, .max = 100000000},
                     {.key = "convention", .label = "Convention", .type = SettingType::Choice, .fallback = "ieee",
                      .choices = {"ieee", "thomas"}},
                     {.key = "bits", .label = "Bits a word", .type = SettingType::Integer, .fallback = "8", .min = 1,
                      .max = 64},
                     {.key = "order", .label = "Bit order", .type = SettingType::Choice, .fallback = "msb",
                      .choices = {"msb", "lsb"}}},
        .kinds = {"data"},
        .flags = {"incomplete", "manchester-error"},
        .needsTime = true,
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
