// 1-Wire: reset and presence pulses, read/write slots told apart by the
// width of their low pulse, at standard and overdrive speed.
//
// Every low pulse is timed from its falling to its rising edge (the limits
// are the bus's documented ones, widened by about 10 %):
//   standard:  under 15 us a 1; 15 to 132 us a 0 (a 0 is held 60-120 us);
//              432 us or more a reset (at least 480 us).
//   overdrive: under 2 us a 1; 2 to 17.6 us a 0 (6-16 us); 43.2 to 88 us a
//              reset (48-80 us); a standard reset returns to standard speed.
// A low pulse that begins within half the minimum reset-high time after a
// reset ends (240 us, overdrive 24 us) is the presence pulse: the master may
// not begin a slot before then. Pulses of no other width are ignored.
// Bytes are counted from a reset, LSB first, so slots before the first reset
// of the capture are skipped. The first byte after a reset is the ROM
// command: after READ ROM and MATCH ROM the next eight bytes are one ROM
// code with its CRC checked; after Overdrive Skip ROM and Overdrive Match ROM
// given at standard speed, the bus runs at overdrive speed. A ROM code cut by
// a reset or the capture end shows as the bytes that came.
#include "../src/bits.h"
#include "../src/line_bits.h"
#include "../src/modules.h"

#include <algorithm>
#include <array>

namespace nx::protocols {
namespace {

namespace scan = nx::decode::detail;

enum Kind : std::uint8_t { kReset, kPresence, kByte, kRom };
constexpr std::uint32_t kCrcError = 1u << 0;

constexpr std::uint8_t kReadRom = 0x33;
constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kOverdriveSkipRom = 0x3C;
constexpr std::uint8_t kOverdriveMatchRom = 0x69;

// The Dallas/Maxim CRC-8 (x^8 + x^5 + x^4 + 1), bits LSB first.
std::uint8_t crc8(const std::uint8_t* bytes, int count)
{
    std::uint8_t crc = 0;
    for (int k = 0; k < count; ++k) {
        std::uint8_t b = bytes[k];
        for (int i = 0; i < 8; ++i) {
            const bool mix = ((crc ^ b) & 1u) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (mix)
                crc ^= 0x8C;
            b = static_cast<std::uint8_t>(b >> 1);
        }
    }
    return crc;
}

// Pulse widths of one speed, in samples.
struct Timing {
    double one = 0;        // below: a 1
    double zero = 0;       // below (and not a 1): a 0
    double resetMin = 0;   // a reset from here ...
    double resetMax = 0;   // ... up to here
    double presence = 0;   // a pulse starting this soon after a reset is the presence
    double slot = 0;       // the shortest slot, for the end of a byte
};

Timing timing(bool overdrive, double samplePeriod)
{
    const double us = 1e-6 / samplePeriod;
    if (overdrive)
        return {2 * us, 17.6 * us, 43.2 * us, 88 * us, 24 * us, 6 * us};
    return {15 * us, 132 * us, 432 * us, 1e30, 240 * us, 60 * us};
}

class OneWireDecoder final : public detail::FilteringDecoder {
public:
    OneWireDecoder(int io, double samplePeriod)
        : io_(io), standardTiming_(timing(false, samplePeriod)), overdriveTiming_(timing(true, samplePeriod))
    {
    }

    // The line packed a bit a sample: its edges are found a word at a time.
    void decode(const Input& input, Frames& out) override { run(detail::LineBits(input.samples, io_), input, out); }

    void decodeFiltered(const Input& input, std::uint32_t minSamples, Frames& out) override
    {
        detail::LineBits line(input.samples, io_);
        line.removeGlitches(minSamples);
        run(line, input, out);
    }

private:
    // The packed line, as captured or filtered.
    template <typename Line>
    void run(const Line& line, const Input& input, Frames& out)
    {
        const std::uint32_t n = line.size();
        if (n < 2 || !scan::validChannel(io_))
            return;
        out_ = &out;
        n_ = n;
        detail::CancelCheck cancel(input.cancel);
        // A pulse under way when the capture begins has no known width.
        std::uint32_t pos = line.at(0) ? 0 : line.nextChange(0, false);
        while (pos < n && !cancel.stop(pos)) {
            const std::uint32_t fall = line.nextChange(pos, true);
            if (fall >= n)
                break;
            flushPending(fall);
            const std::uint32_t rise = line.nextChange(fall, false);
            if (rise >= n) {
                // Cut by the capture end: only a reset is known by now.
                if (n - fall >= speed().resetMin) {
                    abortRom(fall);
                    push(detail::row(kReset, fall, n - 1));
                }
                break;
            }
            pulse(fall, rise);
            pos = rise;
        }
        if (input.cancel != nullptr && *input.cancel != 0)
            return;
        flushPending(n);
        abortRom(n);
    }

    const Timing& speed() const { return overdrive_ ? overdriveTiming_ : standardTiming_; }

    void push(const Frame& f) { out_->rows.push_back(f); }

    // A byte or ROM frame ends at the latest before the next pulse falls.
    void flushPending(std::uint32_t nextFall)
    {
        if (!pending_)
            return;
        pendingFrame_.end = std::max(pendingFrame_.start, std::min(pendingFrame_.end, nextFall - 1));
        push(pendingFrame_);
        pending_ = false;
    }

    // A ROM code not read to its end: its bytes as they came.
    void abortRom(std::uint32_t nextFall)
    {
        for (int k = 0; k < romCount_; ++k) {
            Frame f = romBytes_[static_cast<std::size_t>(k)];
            const std::uint32_t limit = k + 1 < romCount_ ? romBytes_[static_cast<std::size_t>(k) + 1].start : nextFall;
            f.end = std::max(f.start, std::min(f.end, limit - 1));
            push(f);
        }
        romCount_ = 0;
        romWanted_ = false;
    }

    void pulse(std::uint32_t fall, std::uint32_t rise)
    {
        const Timing& t = speed();
        const double width = rise - fall;
        const bool presence = presenceDue_ && fall - resetEnd_ < t.presence;
        presenceDue_ = false;
        if (width >= standardTiming_.resetMin || (overdrive_ && width >= t.resetMin && width < t.resetMax)) {
            abortRom(fall);
            if (width >= standardTiming_.resetMin)
                overdrive_ = false;
            push(detail::row(kReset, fall, rise - 1));
            seenReset_ = true;
            presenceDue_ = true;
            resetEnd_ = rise;
            bitCount_ = 0;
            byteValue_ = 0;
            command_ = true;
            return;
        }
        if (!seenReset_)
            return;
        if (presence) {
            push(detail::row(kPresence, fall, rise - 1));
            return;
        }
        if (width >= t.zero)
            return; // no slot of this speed
        if (bitCount_ == 0)
            byteStart_ = fall;
        if (width < t.one)
            byteValue_ |= static_cast<std::uint8_t>(1u << bitCount_);
        if (++bitCount_ < 8)
            return;
        const std::uint32_t slotEnd = fall + static_cast<std::uint32_t>(t.slot) - 1;
        byte(byteValue_, std::min(std::max(rise - 1, slotEnd), n_ - 1));
        bitCount_ = 0;
        byteValue_ = 0;
    }

    void byte(std::uint8_t value, std::uint32_t end)
    {
        const Frame f = detail::row(kByte, byteStart_, end, value, 8);
        if (romWanted_) {
            romBytes_[static_cast<std::size_t>(romCount_++)] = f;
            if (romCount_ < 8)
                return;
            std::array<std::uint8_t, 8> code{};
            std::uint64_t rom = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                code[k] = static_cast<std::uint8_t>(romBytes_[k].value);
                rom |= std::uint64_t{code[k]} << (8 * k);
            }
            const std::uint32_t flags = crc8(code.data(), 7) == code[7] ? 0 : kCrcError;
            pendingFrame_ = detail::row(kRom, romBytes_[0].start, f.end, rom, 64, flags);
            pending_ = true;
            romCount_ = 0;
            romWanted_ = false;
            return;
        }
        pendingFrame_ = f;
        pending_ = true;
        if (!command_)
            return;
        command_ = false;
        if (value == kReadRom || value == kMatchRom)
            romWanted_ = true;
        else if ((value == kOverdriveSkipRom || value == kOverdriveMatchRom) && !overdrive_)
            overdrive_ = true;
    }

    int io_;
    Timing standardTiming_, overdriveTiming_;
    Frames* out_ = nullptr;
    std::uint32_t n_ = 0;
    bool overdrive_ = false;
    bool seenReset_ = false;
    bool presenceDue_ = false;
    std::uint32_t resetEnd_ = 0;
    bool command_ = false; // the next byte is a ROM command
    int bitCount_ = 0;
    std::uint8_t byteValue_ = 0;
    std::uint32_t byteStart_ = 0;
    bool romWanted_ = false; // the next bytes are a ROM code
    int romCount_ = 0;
    std::array<Frame, 8> romBytes_{};
    bool pending_ = false;
    Frame pendingFrame_;
};

std::unique_ptr<Decoder> make(const Settings& s, double samplePeriod, std::string& error)
{
    if (samplePeriod <= 0 || samplePeriod > 1e-6) {
        error = "timing 1-Wire slots needs a sample rate of 1 MHz or more";
        return nullptr;
    }
    return std::make_unique<OneWireDecoder>(s.channel("io"), samplePeriod);
}

} // namespace

const Protocol& oneWireProtocol()
{
    static const Protocol p{
        .id = "onewire",
        .title = "1-Wire",
        .settings = {{.key = "io", .label = "IO", .type = SettingType::Channel, .required = true}},
        .kinds = {"reset", "presence", "byte", "rom"},
        .flags = {"crc-error"},
        .needsTime = true,
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
