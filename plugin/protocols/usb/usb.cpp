// USB at low (1.5 Mbit/s) and full speed (12 Mbit/s) from D+ and D-: the
// idle line is J (full speed: D+ high, low speed: D- high), a packet starts
// with the J-to-K edge of its SYNC and ends with SE0 (both lines low) for
// about two bits and a J. Bits are NRZI (a 0 changes the line, a 1 keeps
// it), a 0 is stuffed after six 1s; the receiver's bit clock follows every
// edge. Fields go LSB first: the PID and its complement, then a token's
// address, endpoint and CRC5, a start of frame's number and CRC5, or a data
// packet's bytes and CRC16. SE0 longer than 2.5 us is a bus reset.
#include "../src/bits.h"
#include "../src/modules.h"
#include "../src/texts.h"

#include <cmath>
#include <vector>

namespace nx::protocols {
namespace {

enum Kind : std::uint8_t { kSync, kPid, kAddress, kEndpoint, kFrame, kData, kCrc5, kCrc16, kEop, kReset };
enum Flag : std::uint32_t { kCrcError = 1u << 0, kStuffError = 1u << 1, kPidError = 1u << 2 };

constexpr double kResetSeconds = 2.5e-6;

const char* pidName(unsigned pid)
{
    static const char* const names[16] = {"0x0",  "OUT",   "ACK", "DATA0", "PING",  "SOF",  "NYET",  "DATA2",
                                          "SPLIT", "IN",   "NAK", "DATA1", "PRE",   "SETUP", "STALL", "MDATA"};
    return names[pid & 15u];
}

// CRC5 and CRC16 of bits in the order sent, with the shift register
// reflected so that the result goes out LSB first like every other field.
unsigned crc5(const std::vector<std::uint8_t>& bits, std::size_t from, std::size_t count)
{
    unsigned c = 0x1F;
    for (std::size_t k = from; k < from + count; ++k)
        c = ((c ^ bits[k]) & 1u) != 0 ? (c >> 1) ^ 0x14u : c >> 1;
    return ~c & 0x1Fu;
}

unsigned crc16(const std::vector<std::uint8_t>& bits, std::size_t from, std::size_t count)
{
    unsigned c = 0xFFFF;
    for (std::size_t k = from; k < from + count; ++k)
        c = ((c ^ bits[k]) & 1u) != 0 ? (c >> 1) ^ 0xA001u : c >> 1;
    return ~c & 0xFFFFu;
}

class UsbDecoder final : public Decoder {
public:
    UsbDecoder(int dp, int dm, bool full, double samplesPerBit, double samplePeriod)
        : dp_(1u << dp), dm_(1u << dm), mask_(dp_ | dm_), j_(full ? dp_ : dm_), k_(full ? dm_ : dp_),
          L_(samplesPerBit), resetSamples_(kResetSeconds / samplePeriod)
    {
    }

    void decode(const Input& input, Frames& out) override
    {
        w_ = input.samples.data();
        n_ = static_cast<std::uint32_t>(input.samples.size());
        detail::CancelCheck cancel(input.cancel);
        out.rows.reserve(out.rows.size() + n_ / 32 + 16);
        std::uint32_t pos = 0;
        while (pos < n_ && !cancel.stop(pos)) {
            const std::uint32_t p = detail::findChange(w_, pos, n_, mask_, j_);
            if (p >= n_)
                return;
            const std::uint32_t s = w_[p] & mask_;
            if (s == 0) {
                const std::uint32_t q = detail::findChange(w_, p, n_, mask_, 0);
                if (q - p >= resetSamples_)
                    out.rows.push_back(detail::row(kReset, p, q - 1));
                pos = q;
            } else if (s == k_ && p > 0) {
                pos = packet(p, out);
            } else {
                pos = detail::findChange(w_, p, n_, mask_, s); // not a packet's start: wait for idle
            }
        }
    }

private:
    std::uint32_t state(std::uint32_t i) const { return w_[i] & mask_; }
    // The sample nearest t (kept inside the capture); a cast, not floor(), on this hot path.
    std::uint32_t at(double t) const
    {
        if (t <= 0)
            return 0;
        const double r = t + 0.5;
        return r >= n_ ? n_ - 1 : static_cast<std::uint32_t>(r);
    }

    // Reads the packet whose SYNC starts with the edge at p; returns where
    // to look for the next one.
    std::uint32_t packet(std::uint32_t p, Frames& out)
    {
        bits_.clear();
        starts_.clear();
        double edge = p;
        int since = 0; // bits since the last edge
        std::uint32_t last = p - 1;
        std::uint32_t prev = j_;
        int ones = 0;
        bool stuffError = false;
        std::uint32_t se0 = n_;
        std::uint32_t bitStart = p;
        for (;;) {
            std::uint32_t c = at(edge + (since + 0.5) * L_);
            if (c <= last || c + 1 >= n_)
                break; // the capture ends inside the packet
            std::uint32_t s = state(c);
            if (s != prev) {
                // The edge lies after the last bit's middle and at or before
                // c, most likely half a bit before c: look there first.
                const std::uint32_t was = state(last);
                const double guess = static_cast<double>(c) - 0.5 * L_;
                std::uint32_t e = guess <= last + 1.0 ? last + 1 : static_cast<std::uint32_t>(guess);
                if (state(e) == was) {
                    while (e < c && state(e) == was)
                        ++e;
                } else {
                    while (e > last + 1 && state(e - 1) != was)
                        --e;
                }
                if (e <= c && (state(e) == s || s == 0)) {
                    // The edge starts this bit: the bit clock follows it.
                    edge = e;
                    since = 0;
                    c = at(edge + 0.5 * L_);
                    if (c + 1 >= n_)
                        break;
                    s = state(c);
                    bitStart = e;
                }
            } else {
                bitStart = at(edge + since * L_);
            }
            if (s == 0) {
                se0 = detail::findChange(w_, last + 1, n_, mask_, state(last));
                break;
            }
            if (s != j_ && s != k_)
                break; // SE1: not USB signalling
            const bool one = s == prev;
            prev = s;
            last = c;
            ++since;
            if (ones == 6) {
                ones = 0;
                if (one) {
                    stuffError = true;
                    break;
                }
                continue; // the stuffed 0
            }
            ones = one ? ones + 1 : 0;
            bits_.push_back(one ? 1 : 0);
            starts_.push_back(bitStart);
        }
        const std::uint32_t end = se0 < n_ ? se0 : last + 1;
        starts_.push_back(end); // where the last bit ends
        emit(out, stuffError);
        if (se0 >= n_) {
            // No SE0 found yet: after a stuff error, the packet's end; else the capture ended.
            if (!stuffError)
                return n_;
            se0 = findSe0(last + 1);
            if (se0 >= n_)
                return n_;
        }
        const std::uint32_t idle = detail::findChange(w_, se0, n_, mask_, 0);
        const std::uint32_t eopEnd = idle >= n_ ? n_ - 1 : std::min<std::uint32_t>(n_ - 1, at(idle + L_) - 1);
        out.rows.push_back(detail::row(kEop, se0, eopEnd < se0 ? se0 : eopEnd));
        return idle;
    }

    std::uint32_t findSe0(std::uint32_t from) const
    {
        for (std::uint32_t i = from; i < n_;) {
            if (state(i) == 0)
                return i;
            i = detail::findChange(w_, i, n_, mask_, state(i));
        }
        return n_;
    }

    // A field of `count` bits from bit `from`, LSB first.
    std::uint64_t field(std::size_t from, std::size_t count) const
    {
        std::uint64_t v = 0;
        for (std::size_t b = 0; b < count; ++b)
            if (bits_[from + b] != 0)
                v |= std::uint64_t{1} << b;
        return v;
    }
    Frame span(std::uint8_t kind, std::size_t from, std::size_t count, std::uint64_t value, int bits,
               std::uint32_t flags = 0) const
    {
        const std::uint32_t s = starts_[from];
        const std::uint32_t e = starts_[from + count];
        return detail::row(kind, s, e > s ? e - 1 : s, value, bits, flags);
    }

    void emit(Frames& out, bool stuffError)
    {
        const std::size_t first = out.rows.size();
        const std::size_t n = bits_.size();
        auto finish = [&] {
            if (stuffError && out.rows.size() > first)
                out.rows.back().flags |= kStuffError;
        };
        if (n < 8 || field(0, 8) != 0x80) {
            finish();
            return; // no SYNC: noise rather than a packet
        }
        out.rows.push_back(span(kSync, 0, 8, 0, 0));
        if (n < 16) {
            finish();
            return;
        }
        const auto pidByte = static_cast<unsigned>(field(8, 8));
        const unsigned pid = pidByte & 15u;
        const bool pidOk = (pidByte >> 4) == (~pid & 15u);
        pidTexts_.add(out, span(kPid, 8, 8, 0, 0, pidOk ? 0u : kPidError), pid, [pid] { return std::string(pidName(pid)); });
        const std::size_t rest = n - 16;
        if (pid == 0x1 || pid == 0x9 || pid == 0xD || pid == 0x4) {
            if (rest >= 16) {
                out.rows.push_back(span(kAddress, 16, 7, field(16, 7), 7));
                out.rows.push_back(span(kEndpoint, 23, 4, field(23, 4), 4));
                const unsigned crc = static_cast<unsigned>(field(27, 5));
                out.rows.push_back(span(kCrc5, 27, 5, crc, 5, crc == crc5(bits_, 16, 11) ? 0u : kCrcError));
            }
        } else if (pid == 0x5) {
            if (rest >= 16) {
                out.rows.push_back(span(kFrame, 16, 11, field(16, 11), 11));
                const unsigned crc = static_cast<unsigned>(field(27, 5));
                out.rows.push_back(span(kCrc5, 27, 5, crc, 5, crc == crc5(bits_, 16, 11) ? 0u : kCrcError));
            }
        } else if ((pid & 3u) == 3u) { // DATA0, DATA1, DATA2, MDATA
            const std::size_t bytes = rest / 8;
            if (bytes >= 2) {
                for (std::size_t b = 0; b + 2 < bytes; ++b)
                    out.rows.push_back(span(kData, 16 + 8 * b, 8, field(16 + 8 * b, 8), 8));
                const std::size_t at = 16 + 8 * (bytes - 2);
                const unsigned crc = static_cast<unsigned>(field(at, 16));
                out.rows.push_back(span(kCrc16, at, 16, crc, 16, crc == crc16(bits_, 16, at - 16) ? 0u : kCrcError));
            } else if (bytes == 1) {
                out.rows.push_back(span(kData, 16, 8, field(16, 8), 8, kCrcError));
            }
        }
        finish();
    }

    std::uint32_t dp_, dm_, mask_, j_, k_;
    double L_;
    double resetSamples_;
    const std::uint32_t* w_ = nullptr;
    std::uint32_t n_ = 0;
    std::vector<std::uint8_t> bits_;
    std::vector<std::uint32_t> starts_;
    detail::SharedTexts<16> pidTexts_;
};

std::unique_ptr<Decoder> make(const Settings& s, double samplePeriod, std::string& error)
{
    const bool full = s.text("speed") == "full";
    const double spb = detail::samplesPerBit(full ? 12e6 : 1.5e6, samplePeriod);
    if (spb < 2) {
        error = detail::tooFast("speed");
        return nullptr;
    }
    return std::make_unique<UsbDecoder>(s.channel("dp"), s.channel("dm"), full, spb, samplePeriod);
}

} // namespace

const Protocol& usbProtocol()
{
    static const Protocol p{
        .id = "usb",
        .title = "USB",
        .settings = {{.key = "dp", .label = "D+", .type = SettingType::Channel, .required = true},
                     {.key = "dm", .label = "D-", .type = SettingType::Channel, .required = true},
                     {.key = "speed", .label = "Speed", .type = SettingType::Choice, .fallback = "full",
                      .choices = {"low", "full"}}},
        .kinds = {"sync", "pid", "address", "endpoint", "frame", "data", "crc5", "crc16", "eop", "reset"},
        .flags = {"crc-error", "stuff-error", "pid-error"},
        .needsTime = true,
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
