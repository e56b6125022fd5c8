// CAN 2.0 (classic): standard and extended frames, bit de-stuffing from SOF
// to the end of the CRC, CRC-15, acknowledge and end of frame. The bit
// clock is hard-synchronised on SOF and re-synchronised on every recessive-
// to-dominant edge; a frame is looked for only after seven recessive bits,
// so decoding picks up at the next frame after a broken one.
#include "../src/bits.h"
#include "../src/line_bits.h"
#include "../src/modules.h"

namespace nx::protocols {
namespace {

enum Kind : std::uint8_t { kSof, kId, kDlc, kData, kCrc, kAck, kEof, kError };
enum Flag : std::uint32_t {
    kExtended = 1u << 0,
    kRtr = 1u << 1,
    kCrcError = 1u << 2,
    kAckMissing = 1u << 3,
    kStuffError = 1u << 4,
    kFormError = 1u << 5,
};

constexpr int kIdleBits = 7;

struct Bit {
    bool level = true;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

class CanDecoder final : public detail::FilteringDecoder {
public:
    CanDecoder(int rx, double samplesPerBit, double samplePoint)
        : rx_(rx), L_(samplesPerBit), samplePointOffset_(samplePoint * samplesPerBit)
    {
    }

    void decode(const Input& input, Frames& out) override
    {
        const detail::LineBits line(input.samples, rx_);
        run(line, input, out);
    }

    void decodeFiltered(const Input& input, std::uint32_t minSamples, Frames& out) override
    {
        detail::LineBits line(input.samples, rx_);
        line.removeGlitches(minSamples);
        run(line, input, out);
    }

private:
    void run(const detail::LineBits& line, const Input& input, Frames& out)
    {
        detail::CancelCheck cancel(input.cancel);
        const std::uint32_t n = line.size();
        std::uint32_t pos = 0;
        while (pos < n && !cancel.stop(pos)) {
            std::uint32_t high = line.nextChange(pos, false);
            if (high >= n)
                return;
            // The end of frame of a good frame counts as recessive time.
            if (high == pos && eofAt_ == pos)
                high = eofStart_;
            const std::uint32_t sof = line.nextChange(high, true);
            if (sof >= n)
                return;
            if (sof - high < (kIdleBits - 0.5) * L_) {
                pos = sof;
                const std::uint32_t next = line.nextChange(sof, false);
                pos = next > pos ? next : pos + 1;
                continue;
            }
            pos = frame(line, sof, out);
        }
    }

    // Reads the raw bit that starts at bitStart_ and moves bitStart_ to the
    // next bit, re-synchronised on a recessive-to-dominant edge before the
    // next sample point. False at the end of the capture.
    bool raw(const detail::LineBits& line, Bit& bit)
    {
        const std::uint32_t n = line.size();
        // bitStart_ >= 0 and s + 0.5 < n below: rounding to the nearest
        // sample needs no clamping.
        const double s = bitStart_ + samplePointOffset_;
        if (s + 0.5 >= n)
            return false;
        const auto sampled = static_cast<std::uint32_t>(s + 0.5);
        bit.level = line.at(sampled);
        bit.start = static_cast<std::uint32_t>(bitStart_ + 0.5);
        double next = bitStart_ + L_;
        const double limit = next + samplePointOffset_;
        const std::uint32_t from = sampled + 1;
        const auto end = static_cast<std::uint32_t>(std::min<double>(limit, n));
        if (from < end && end - from <= 64) [[likely]] {
            // The samples up to the next sample point in one word: the first
            // fall, after the first rise when the bit is dominant.
            const std::uint64_t x = line.window(from);
            const std::uint64_t valid = end - from == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (end - from)) - 1;
            // After a dominant sample point, only falls after the first rise
            // count (none when it stays low); all without branches. Whether
            // the bit ends on an edge stays a branch: when it is predicted,
            // the next bit's reading need not wait for this one's.
            const std::uint64_t rises = x & valid;
            const std::uint64_t firstRise = rises & (0 - rises);
            const std::uint64_t falls =
                ~x & valid & ((std::uint64_t{0} - (bit.level ? 1u : 0u)) | (std::uint64_t{0} - firstRise));
            if (falls != 0)
                next = from + static_cast<std::uint32_t>(__builtin_ctzll(falls));
        } else if (bit.level && from < end) {
            const std::uint32_t fall = line.nextChange(from, end, true);
            if (fall < end)
                next = fall;
        } else if (from < end) {
            const std::uint32_t rise = line.nextChange(from, end, false);
            if (rise < end) {
                const std::uint32_t fall = line.nextChange(rise, end, true);
                if (fall < end)
                    next = fall;
            }
        }
        bitStart_ = next;
        const std::uint32_t nextSample = detail::sampleAt(next, n);
        bit.end = nextSample > bit.start ? nextSample - 1 : bit.start;
        return true;
    }

    // A de-stuffed bit. False at the end of the capture or on a stuff error
    // (then stuffError_ is set and errorBit_ is the offending bit).
    bool stuffed(const detail::LineBits& line, Bit& bit)
    {
        if (!raw(line, bit))
            return false;
        if (run_ == 5) {
            if (bit.level == runLevel_) {
                stuffError_ = true;
                errorBit_ = bit;
                return false;
            }
            runLevel_ = bit.level;
            run_ = 1;
            if (!raw(line, bit))
                return false;
        }
        // Without branches: the levels of data bits are not predictable.
        run_ = bit.level == runLevel_ ? run_ + 1 : 1;
        runLevel_ = bit.level;
        crcBit(bit.level);
        return true;
    }

    void crcBit(bool b)
    {
        const unsigned next = (b ? 1u : 0u) ^ ((crc_ >> 14) & 1u);
        crc_ = static_cast<std::uint16_t>(((crc_ << 1) & 0x7FFF) ^ (0x4599u & (0u - next)));
    }

    // Reads `count` de-stuffed bits MSB first into value.
    bool field(const detail::LineBits& line, int count, std::uint64_t& value, std::uint32_t& start, std::uint32_t& end)
    {
        Bit b;
        value = 0;
        for (int k = 0; k < count; ++k) {
            if (!stuffed(line, b))
                return false;
            if (k == 0)
                start = b.start;
            end = b.end;
            value = (value << 1) | (b.level ? 1u : 0u);
        }
        return true;
    }

    // Decodes the frame whose SOF edge is at `sof`; returns where to go on.
    std::uint32_t frame(const detail::LineBits& line, std::uint32_t sof, Frames& out)
    {
        bitStart_ = sof;
        run_ = 0;
        runLevel_ = true;
        crc_ = 0;
        stuffError_ = false;
        Bit b;
        auto fail = [&](std::uint32_t flags, const Bit& at) -> std::uint32_t {
            out.rows.push_back(detail::row(kError, at.start, at.end, 0, 0, flags));
            return at.end + 1;
        };
        auto broken = [&]() -> std::uint32_t {
            if (stuffError_)
                return fail(kStuffError, errorBit_);
            return line.size(); // the capture ended inside the frame
        };
        if (!stuffed(line, b))
            return broken();
        out.rows.push_back(detail::row(kSof, b.start, b.end));
        std::uint64_t id = 0, v = 0;
        std::uint32_t idStart = 0, end = 0, s = 0;
        if (!field(line, 11, id, idStart, end))
            return broken();
        Bit rtrOrSrr, ide;
        if (!stuffed(line, rtrOrSrr) || !stuffed(line, ide))
            return broken();
        std::uint32_t flags = 0;
        int idBits = 11;
        Bit rtr = rtrOrSrr;
        if (ide.level) {
            std::uint64_t low = 0;
            if (!field(line, 18, low, s, end) || !stuffed(line, rtr))
                return broken();
            id = (id << 18) | low;
            idBits = 29;
            flags |= kExtended;
        }
        if (rtr.level)
            flags |= kRtr;
        out.rows.push_back(detail::row(kId, idStart, rtr.end, id, idBits, flags));
        Bit reserved;
        if (!stuffed(line, reserved) || (ide.level && !stuffed(line, reserved)))
            return broken();
        std::uint64_t dlc = 0;
        std::uint32_t dlcStart = 0;
        if (!field(line, 4, dlc, dlcStart, end))
            return broken();
        out.rows.push_back(detail::row(kDlc, dlcStart, end, dlc, 4));
        const int bytes = rtr.level ? 0 : static_cast<int>(dlc > 8 ? 8 : dlc);
        for (int k = 0; k < bytes; ++k) {
            if (!field(line, 8, v, s, end))
                return broken();
            out.rows.push_back(detail::row(kData, s, end, v, 8));
        }
        const std::uint16_t computed = crc_;
        std::uint64_t crc = 0;
        if (!field(line, 15, crc, s, end))
            return broken();
        out.rows.push_back(detail::row(kCrc, s, end, crc, 15, crc == computed ? 0u : kCrcError));
        // A sixth equal bit right after the CRC is still a stuff bit.
        if (run_ == 5) {
            if (!raw(line, b))
                return line.size();
            if (b.level == runLevel_)
                return fail(kStuffError, b);
        }
        Bit delimiter, slot, ackDelimiter;
        if (!raw(line, delimiter))
            return line.size();
        if (!delimiter.level)
            return fail(kFormError, delimiter);
        if (!raw(line, slot) || !raw(line, ackDelimiter))
            return line.size();
        out.rows.push_back(detail::row(kAck, slot.start, ackDelimiter.end, 0, 0, slot.level ? kAckMissing : 0u));
        if (!ackDelimiter.level)
            return fail(kFormError, ackDelimiter);
        std::uint32_t eofStart = 0;
        for (int k = 0; k < kIdleBits; ++k) {
            if (!raw(line, b))
                return line.size();
            if (k == 0)
                eofStart = b.start;
            if (!b.level)
                return fail(kFormError, b);
        }
        out.rows.push_back(detail::row(kEof, eofStart, b.end));
        eofStart_ = eofStart;
        eofAt_ = b.end + 1;
        return eofAt_;
    }

    int rx_;
    double L_;
    double samplePointOffset_; // from the start of a bit to its sample point
    // Bit reader state of the frame being read.
    double bitStart_ = 0;
    int run_ = 0;
    bool runLevel_ = true;
    std::uint16_t crc_ = 0;
    bool stuffError_ = false;
    Bit errorBit_;
    // Where the last good frame's end of frame began, and the sample after it.
    std::uint32_t eofStart_ = 0;
    std::uint32_t eofAt_ = 0xFFFFFFFFu;
};

std::unique_ptr<Decoder> make(const Settings& s, double samplePeriod, std::string& error)
{
    const double spb = detail::samplesPerBit(static_cast<double>(s.integer("bitrate")), samplePeriod);
    if (spb < 2) {
        error = detail::tooFast("bit rate");
        return nullptr;
    }
    return std::make_unique<CanDecoder>(s.channel("rx"), spb, static_cast<double>(s.integer("sample-point")) / 100.0);
}

} // namespace

const Protocol& canProtocol()
{
    static const Protocol p{
        .id = "can",
        .title = "CAN",
        .settings = {{.key = "rx", .label = "RX", .type = SettingType::Channel, .required = true},
                     {.key = "bitrate", .label = "Bit rate (bit/s)", .type = SettingType::Integer, .required = true,
                      .fallback = "500000", .min = 1, .max = 10000000},
                     {.key = "sample-point", .label = "Sample point (%)", .type = SettingType::Integer,
                      .fallback = "75", .min = 50, .max = 95}},
        .kinds = {"sof", "id", "dlc", "data", "crc", "ack", "eof", "error"},
        .flags = {"extended", "rtr", "crc-error", "ack-missing", "stuff-error", "form-error"},
        .quietFlags = kExtended | kRtr,
        .needsTime = true,
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
