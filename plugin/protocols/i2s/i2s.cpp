// I2S and its left- and right-justified relatives: words of both channels,
// MSB first, taken at rising edges of the bit clock.
//
// I2S: WS low is the left channel; the MSB comes one clock after WS changes,
// so the bit at the rising edge where the new WS is first seen still belongs
// to the word before. Left-justified: WS high is left, the MSB at the first
// rising edge with the new WS. Right-justified: WS high is left, the word is
// the last N bits before WS changes. Bits of a slot beyond the word length
// are ignored; a slot shorter than the word gives an incomplete word whose
// missing low bits read 0, as a receiver of the longer word takes them
// (right-justified: the bits received, at the bottom). A word is known to
// begin only at a WS change, so words before the first change seen are
// skipped. A word runs from the rising edge of its first bit to the sample
// before the rising edge after its last one.
#include "../src/bits.h"
#include "../src/line_bits.h"
#include "../src/modules.h"

#include <algorithm>
#include <array>

namespace nx::protocols {
namespace {

namespace scan = nx::decode::detail;

enum Kind : std::uint8_t { kLeft, kRight };
constexpr std::uint32_t kIncomplete = 1u << 0;

enum class Format { I2s, Left, Right };

Format formatOf(const std::string& text)
{
    if (text == "left")
        return Format::Left;
    if (text == "right")
        return Format::Right;
    return Format::I2s;
}

class I2sDecoder final : public detail::FilteringDecoder {
public:
    explicit I2sDecoder(const Settings& s)
        : sck_(s.channel("sck")), ws_(s.channel("ws")), sd_(s.channel("sd")),
          bits_(static_cast<int>(s.integer("bits"))), format_(formatOf(s.text("format")))
    {
    }

    void decode(const Input& input, Frames& out) override { decodeFiltered(input, 0, out); }

    // The words at the bit clock's rising edges, with the filter applied to
    // the clock and to WS and SD there (minSamples under 2: as captured).
    void decodeFiltered(const Input& input, std::uint32_t minSamples, Frames& out) override
    {
        const auto n = static_cast<std::uint32_t>(input.samples.size());
        if (n < 2 || !scan::validChannel(sck_) || !scan::validChannel(ws_) || !scan::validChannel(sd_) ||
            bits_ < 1 || bits_ > 32)
            return;
        const std::uint32_t wsBit = 1u << ws_;
        const std::uint32_t sdBit = 1u << sd_;
        out_ = &out;
        out.rows.reserve(out.rows.size() + scan::frameReserve(n));
        detail::CancelCheck cancel(input.cancel);
        detail::FilteredClock clock(input.samples, sck_, wsBit | sdBit, minSamples);
        bool seen = false;
        bool lastWs = false;
        clock.forEachEdge(true, false, cancel, [&](std::uint32_t i, std::uint32_t word) {
            const bool ws = (word & wsBit) != 0;
            const std::uint32_t bit = (word & sdBit) != 0 ? 1u : 0u;
            if (pending_) {
                pendingFrame_.end = i - 1;
                out.rows.push_back(pendingFrame_);
                pending_ = false;
            }
            const bool changed = seen && ws != lastWs;
            seen = true;
            lastWs = ws;
            switch (format_) {
            case Format::I2s:
                if (startNext_) {
                    begin(i, nextKind_);
                    startNext_ = false;
                }
                if (active_)
                    add(bit);
                if (changed) {
                    if (active_)
                        finish(kIncomplete);
                    startNext_ = true;
                    nextKind_ = ws ? kRight : kLeft;
                }
                break;
            case Format::Left:
                if (changed) {
                    if (active_) {
                        finish(kIncomplete);
                        pendingFrame_.end = i - 1;
                        out.rows.push_back(pendingFrame_);
                        pending_ = false;
                    }
                    begin(i, ws ? kLeft : kRight);
                }
                if (active_)
                    add(bit);
                break;
            case Format::Right:
                if (changed) {
                    if (slotOpen_)
                        rightJustified(i);
                    slotOpen_ = true;
                    count_ = 0;
                    value_ = 0;
                    kind_ = ws ? kLeft : kRight;
                }
                if (slotOpen_) {
                    value_ = (value_ << 1) | bit;
                    edges_[count_ & 31u] = i;
                    ++count_;
                }
                break;
            }
        });
        if (input.cancel != nullptr && *input.cancel != 0)
            return;
        // The capture ends: a word waiting for its end ends with it, and a
        // word still short of bits is cut. A right-justified slot still
        // open has not shown which bits are its word.
        if (active_)
            finish(kIncomplete);
        if (pending_) {
            pendingFrame_.end = n - 1;
            out.rows.push_back(pendingFrame_);
            pending_ = false;
        }
    }

private:
    void begin(std::uint32_t at, Kind kind)
    {
        active_ = true;
        kind_ = kind;
        start_ = at;
        count_ = 0;
        value_ = 0;
    }

    void add(std::uint32_t bit)
    {
        value_ = (value_ << 1) | bit;
        if (++count_ == static_cast<std::uint32_t>(bits_))
            finish(0);
    }

    // The word read so far waits for the next rising edge, which ends it.
    void finish(std::uint32_t flags)
    {
        pendingFrame_ = Frame{};
        pendingFrame_.value = value_ << (static_cast<std::uint32_t>(bits_) - count_);
        pendingFrame_.start = start_;
        pendingFrame_.kind = kind_;
        pendingFrame_.bits = static_cast<std::uint8_t>(bits_);
        pendingFrame_.flags = flags;
        pending_ = true;
        active_ = false;
    }

    // Right-justified: the slot that ends before the edge `at` holds the
    // word in its last bits.
    void rightJustified(std::uint32_t at)
    {
        const std::uint32_t m = std::min(count_, static_cast<std::uint32_t>(bits_));
        Frame f;
        f.value = m >= 64 ? value_ : value_ & ((std::uint64_t{1} << m) - 1);
        f.start = edges_[(count_ - m) & 31u];
        f.end = at - 1;
        f.kind = kind_;
        f.bits = static_cast<std::uint8_t>(bits_);
        f.flags = m < static_cast<std::uint32_t>(bits_) ? kIncomplete : 0;
        out_->rows.push_back(f);
    }

    int sck_, ws_, sd_;
    int bits_;
    Format format_;
    Frames* out_ = nullptr;
    // The word being read.
    bool active_ = false;
    Kind kind_ = kLeft;
    std::uint32_t start_ = 0;
    std::uint32_t count_ = 0;
    std::uint64_t value_ = 0;
    // A finished word whose end is the sample before the next rising edge.
    bool pending_ = false;
    Frame pendingFrame_;
    // I2S: the next rising edge begins a word of this channel.
    bool startNext_ = false;
    Kind nextKind_ = kLeft;
    // Right-justified: a slot has begun, and the edges of its last 32 bits.
    bool slotOpen_ = false;
    std::array<std::uint32_t, 32> edges_{};
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    return std::make_unique<I2sDecoder>(s);
}

} // namespace

const Protocol& i2sProtocol()
{
    static const Protocol p{
        .id = "i2s",
        .title = "I2S",
        .settings = {{.key = "sck", .label = "SCK", .type = SettingType::Channel, .required = true},
                     {.key = "ws", .label = "WS", .type = SettingType::Channel, .required = true},
                     {.key = "sd", .label = "SD", .type = SettingType::Channel, .required = true},
                     {.key = "bits", .label = "Bits a word", .type = SettingType::Integer, .fallback = "16", .min = 1,
                      .max = 32},
                     {.key = "format", .label = "Format", .type = SettingType::Choice, .fallback = "i2s",
                      .choices = {"i2s", "left", "right"}}},
        .kinds = {"left", "right"},
        .flags = {"incomplete"},
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
