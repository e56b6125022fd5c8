// I2C: an event loop over the plane words where SCL or SDA changes.
#include "nx/decode/decoders.h"
#include "nx/decode/i2c_batches.h"

#include "walk.h"

namespace nx::decode {

bool usable(const I2cSettings& s)
{
    return detail::validChannel(s.scl) && detail::validChannel(s.sda) && s.scl != s.sda;
}

namespace {

// The byte being clocked in since the last condition or acknowledge.
class ByteCollector {
public:
    explicit ByteCollector(Frames& out) : out_(&out) {}

    bool busy() const { return inTransfer_; }

    void start(std::uint32_t at)
    {
        const bool repeated = inTransfer_;
        pending_ = false; // the clock pulse of the condition is no bit
        closeByte(at);
        condition(repeated ? FrameKind::RepeatedStart : FrameKind::Start, at);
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
        condition(FrameKind::Stop, at);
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
        // Worked out in registers and written in place: a frame built
        // aside and copied costs a stall.
        const std::uint32_t end = at > first_ ? at - 1 : first_;
        const bool address = addressNext_;
        std::uint32_t value = byte_;
        std::uint16_t flags = bits_ == 9 ? (nack_ ? kNack : kAck) : kIncomplete;
        std::uint32_t parity = end + 1;
        std::uint32_t stop = end + 1;
        if (bits_ >= 8) {
            if (address) {
                value = byte_ >> 1;
                flags |= (byte_ & 1u) != 0 ? kRead : kWrite;
                parity = rw_;
            } else if (bits_ == 9) {
                parity = ack_;
            }
            if (bits_ == 9) {
                stop = ack_;
            }
        }
        Frame& f = out_->emplace_back();
        f.start = first_;
        f.end = end;
        f.value = value;
        f.kind = address ? FrameKind::Address : FrameKind::Data;
        f.flags = flags;
        f.parts = {first_, parity, stop};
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

    void condition(FrameKind kind, std::uint32_t at)
    {
        Frame& f = out_->emplace_back();
        f.kind = kind;
        f.start = at;
        f.end = at;
        f.parts = {at, at, at};
    }

    Frames* out_;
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

// Works on 64 samples at a time: the events are any SCL edge and an SDA
// change while SCL stays high (a condition); SDA moving while SCL is low
// changes nothing, and outside a transfer only a condition does.
class I2cWalk final : public detail::PlaneWalk {
public:
    I2cWalk(const I2cSettings& s, Frames& out, const std::function<void(const Frames&)>* take)
        : channels_{s.scl, s.sda}, out_(out), take_(take), bytes_(out)
    {
    }

    std::span<const int> channels() const override { return channels_; }

    void chunk(std::uint32_t base, std::uint32_t words, const std::uint64_t* const* planes) override
    {
        const std::uint64_t* sclPlane = planes[0];
        const std::uint64_t* sdaPlane = planes[1];
        if (base == 0) {
            sclCarry_.begin(sclPlane[0]);
            sdaCarry_.begin(sdaPlane[0]);
        }
        // The state in local copies for the chunk, so that it stays in
        // registers instead of being stored and read at every edge.
        ByteCollector bytes = bytes_;
        detail::PlaneCarry sclCarry = sclCarry_, sdaCarry = sdaCarry_;
        for (std::uint32_t j = 0; j < words; ++j) {
            const std::uint64_t scl = sclPlane[j];
            const std::uint64_t sda = sdaPlane[j];
            const std::uint64_t sclWas = sclCarry.previous(scl);
            const std::uint64_t sdaWas = sdaCarry.previous(sda);
            const std::uint64_t condition = scl & sclWas & (sda ^ sdaWas);
            std::uint64_t events = (scl ^ sclWas) | condition;
            if (events == 0) {
                continue;
            }
            const std::uint32_t at0 = base + j * 64;
            while (events != 0) {
                if (!bytes.busy()) {
                    // Clock edges outside a transfer change nothing: on to the next condition.
                    const std::uint64_t conditions = events & condition;
                    if (conditions == 0) {
                        break;
                    }
                    events &= ~((conditions & (~conditions + 1)) - 1);
                }
                const int k = __builtin_ctzll(events);
                events &= events - 1;
                const std::uint32_t at = at0 + static_cast<std::uint32_t>(k);
                if (((condition >> k) & 1u) != 0) {
                    if (((sda >> k) & 1u) != 0) {
                        bytes.stop(at);
                    } else {
                        bytes.start(at);
                    }
                } else if (((scl >> k) & 1u) != 0) {
                    bytes.risingEdge(at, ((sda >> k) & 1u) != 0);
                } else {
                    bytes.fallingEdge(at);
                }
            }
            if (take_ != nullptr && out_.size() >= kBatch) {
                handOn();
            }
        }
        bytes_ = bytes;
        sclCarry_ = sclCarry;
        sdaCarry_ = sdaCarry;
    }

    void finish(std::uint32_t count) override
    {
        bytes_.end(count); // a byte cut by the end; complete when its ninth bit came
        handOn();
    }

    void handOn()
    {
        if (take_ != nullptr && !out_.empty()) {
            (*take_)(out_);
            out_.clear();
        }
    }

private:
    static constexpr std::size_t kBatch = 2048;
    int channels_[2];
    Frames& out_;
    const std::function<void(const Frames&)>* take_;
    ByteCollector bytes_;
    detail::PlaneCarry sclCarry_, sdaCarry_;
};

} // namespace

Frames decodeI2c(Samples samples, const I2cSettings& s, DecodeControl control)
{
    Frames out;
    if (!usable(s) || samples.empty()) {
        return out;
    }
    out.reserve(detail::frameReserve(static_cast<std::uint32_t>(samples.size())));
    I2cWalk walk(s, out, nullptr);
    detail::PlaneWalk* walks[] = {&walk};
    detail::walkPlanes(samples, walks, control);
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
    I2cWalk walk(s, batch, &take);
    detail::PlaneWalk* walks[] = {&walk};
    if (!detail::walkPlanes(samples, walks, control)) {
        walk.handOn();
    }
}

namespace detail {

std::unique_ptr<PlaneWalk> i2cWalk(const I2cSettings& s, Frames& out, const std::function<void(const Frames&)>* take)
{
    return std::make_unique<I2cWalk>(s, out, take);
}

} // namespace detail

} // namespace nx::decode
