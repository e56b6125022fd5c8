// I2C: an event loop over the samples where SCL or SDA changes.
#include "nx/decode/decoders.h"
#include "nx/decode/i2c_batches.h"

#include "scan.h"

namespace nx::decode {

bool usable(const I2cSettings& s)
{
    return detail::validChannel(s.scl) && detail::validChannel(s.sda) && s.scl != s.sda;
}

namespace {

// The byte being clocked in since the last condition or acknowledge.
class ByteCollector {
public:
    explicit ByteCollector(Frames& out) : out_(out) {}

    void start(std::uint32_t at)
    {
        const bool repeated = inTransfer_;
        pending_ = false; // the clock pulse of the condition is no bit
        closeByte(at);
        out_.push_back(condition(repeated ? FrameKind::RepeatedStart : FrameKind::Start, at));
        inTransfer_ = true;
        addressNext_ = true;
    }

    void stop(std::uint32_t at)
    {
        if (!inTransfer_) {
            return; // a stop without a start seen: nothing to close
        }
        pending_ = false;
        closeByte(at);
        out_.push_back(condition(FrameKind::Stop, at));
        inTransfer_ = false;
    }

    // SDA is taken at the rising edge; the bit counts once SCL falls again,
    // since a start or stop condition may come while SCL is high.
    void risingEdge(std::uint32_t at, bool sda)
    {
        if (inTransfer_ && bits_ < 9) {
            pending_ = true;
            pendingAt_ = at;
            pendingSda_ = sda;
        }
    }

    void fallingEdge(std::uint32_t at)
    {
        commitPending();
        if (bits_ == 9) {
            closeByte(at);
        }
    }

    // The end of the capture at `count`: a bit whose clock is still high counts.
    void end(std::uint32_t count)
    {
        commitPending();
        closeByte(count);
    }

    // A byte in progress ends just before `at` (a condition, a falling
    // clock after the acknowledge, or the end of the capture at count).
    void closeByte(std::uint32_t at)
    {
        if (bits_ == 0) {
            return;
        }
        Frame f;
        f.start = first_;
        f.end = at > first_ ? at - 1 : first_;
        f.kind = addressNext_ ? FrameKind::Address : FrameKind::Data;
        if (bits_ >= 8) {
            f.value = f.kind == FrameKind::Address ? byte_ >> 1 : byte_;
            if (f.kind == FrameKind::Address) {
                f.flags |= (byte_ & 1u) != 0 ? kRead : kWrite;
            }
            f.parts.data = first_;
            f.parts.parity = f.kind == FrameKind::Address ? rw_ : (bits_ == 9 ? ack_ : f.end + 1);
            f.parts.stop = bits_ == 9 ? ack_ : f.end + 1;
        } else {
            f.value = byte_;
            f.parts = {first_, f.end + 1, f.end + 1};
        }
        if (bits_ == 9) {
            f.flags |= nack_ ? kNack : kAck;
        } else {
            f.flags |= kIncomplete;
        }
        out_.push_back(f);
        bits_ = 0;
        byte_ = 0;
        addressNext_ = false;
    }

private:
    void commitPending()
    {
        if (!pending_) {
            return;
        }
        pending_ = false;
        const std::uint32_t at = pendingAt_;
        if (bits_ == 0) {
            first_ = at;
        } else if (bits_ == 7) {
            rw_ = at;
        } else if (bits_ == 8) {
            ack_ = at;
        }
        if (bits_ < 8) {
            byte_ = (byte_ << 1) | (pendingSda_ ? 1u : 0u);
        } else {
            nack_ = pendingSda_;
        }
        ++bits_;
    }

    static Frame condition(FrameKind kind, std::uint32_t at)
    {
        Frame f;
        f.kind = kind;
        f.start = at;
        f.end = at;
        f.parts = {at, at, at};
        return f;
    }

    Frames& out_;
    bool inTransfer_ = false;
    bool addressNext_ = false;
    int bits_ = 0;
    std::uint32_t byte_ = 0;
    bool nack_ = false;
    std::uint32_t first_ = 0, rw_ = 0, ack_ = 0;
    bool pending_ = false;
    bool pendingSda_ = false;
    std::uint32_t pendingAt_ = 0;
};

// Events of I2C: any SCL edge, and an SDA change while SCL stays high
// (a condition). SDA moving while SCL is low changes nothing.
class I2cEvents {
public:
    I2cEvents(int scl, int sda) : scl_(1u << scl), sda_(1u << sda), up_(sda > scl), shift_(up_ ? sda - scl : scl - sda)
    {
#if defined(__SSE2__)
        sclLanes_ = _mm_set1_epi32(static_cast<int>(scl_));
        sdaLanes_ = _mm_set1_epi32(static_cast<int>(sda_));
        count_ = _mm_cvtsi32_si128(shift_);
#endif
    }

    bool scalar(std::uint32_t cur, std::uint32_t prev) const
    {
        const std::uint32_t d = cur ^ prev;
        const bool sclHigh = (cur & prev & scl_) != 0;
        return (d & scl_) != 0 || (sclHigh && (d & sda_) != 0);
    }

#if defined(__SSE2__)
    __m128i lanes(__m128i cur, __m128i prev) const
    {
        const __m128i d = _mm_xor_si128(cur, prev);
        const __m128i high = _mm_and_si128(_mm_and_si128(cur, prev), sclLanes_);
        const __m128i atSda = up_ ? _mm_sll_epi32(high, count_) : _mm_srl_epi32(high, count_);
        return _mm_or_si128(_mm_and_si128(d, sclLanes_), _mm_and_si128(_mm_and_si128(d, sdaLanes_), atSda));
    }
#endif

private:
    std::uint32_t scl_, sda_;
    bool up_;
    int shift_;
#if defined(__SSE2__)
    __m128i sclLanes_, sdaLanes_, count_;
#endif
};

// Decodes into `out`; with `take`, hands `out` on whenever it holds a
// batch, and at the end, emptying it each time.
void runI2c(Samples samples, const I2cSettings& s, DecodeControl control, Frames& out,
            const std::function<void(const Frames&)>* take)
{
    constexpr std::size_t kBatch = 2048;
    const std::uint32_t* w = samples.data();
    const auto count = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t sclBit = 1u << s.scl;
    const std::uint32_t sdaBit = 1u << s.sda;
    const auto handOn = [&] {
        if (take != nullptr && !out.empty()) {
            (*take)(out);
            out.clear();
        }
    };

    ByteCollector bytes(out);
    detail::CancelCheck cancel(control.cancel);
    detail::forEachEvent(w, 1, count, I2cEvents(s.scl, s.sda), cancel, [&](std::uint32_t i) {
        const std::uint32_t prev = w[i - 1];
        const std::uint32_t cur = w[i];
        const bool sclWas = (prev & sclBit) != 0;
        const bool sclIs = (cur & sclBit) != 0;
        if (sclWas && sclIs) {
            // SDA moved while the clock is high: a condition.
            if ((cur & sdaBit) != 0) {
                bytes.stop(i);
            } else {
                bytes.start(i);
            }
        } else if (sclIs) {
            bytes.risingEdge(i, (cur & sdaBit) != 0);
        } else {
            bytes.fallingEdge(i);
        }
        if (out.size() >= kBatch) {
            handOn();
        }
    });
    if (control.cancel != nullptr && __atomic_load_n(control.cancel, __ATOMIC_RELAXED) != 0) {
        handOn();
        return;
    }
    bytes.end(count); // a byte cut by the end; complete when its ninth bit came
    handOn();
}

} // namespace

Frames decodeI2c(Samples samples, const I2cSettings& s, DecodeControl control)
{
    Frames out;
    if (!usable(s) || samples.empty()) {
        return out;
    }
    out.reserve(detail::frameReserve(static_cast<std::uint32_t>(samples.size())));
    runI2c(samples, s, control, out, nullptr);
    return out;
}

void decodeI2cInBatches(Samples samples, const I2cSettings& s, DecodeControl control,
                        const std::function<void(const Frames&)>& take)
{
    if (!usable(s) || samples.empty()) {
        return;
    }
    Frames batch;
    batch.reserve(4096);
    runI2c(samples, s, control, batch, &take);
}

} // namespace nx::decode
