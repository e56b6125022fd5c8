// USB at low (1.5 Mbit/s) and full speed (12 Mbit/s) from D+ and D-: the
// idle line is J (full speed: D+ high, low speed: D- high), a packet starts
// with the J-to-K edge of its SYNC and ends with SE0 (both lines low) for
// about two bits and a J. Bits are NRZI (a 0 changes the line, a 1 keeps
// it), a 0 is stuffed after six 1s; the receiver's bit clock follows every
// edge it reads a new state after (a glitch that ends before the next bit's
// middle is not read and moves nothing), and a bit read with both lines
// high (SE1) drops the packet. Fields go LSB first: the PID and its
// complement, then a token's address, endpoint and CRC5, a start of frame's
// number and CRC5, or a data packet's bytes and CRC16. SE0 longer than
// 2.5 us is a bus reset.
#include "../src/bits.h"
#include "../src/modules.h"
#include "../src/texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// CRC5 of bits in the order sent, with the shift register reflected so
// that the result goes out LSB first like every other field.
unsigned crc5(const std::vector<std::uint8_t>& bits, std::size_t from, std::size_t count)
{
    unsigned c = 0x1F;
    for (std::size_t k = from; k < from + count; ++k)
        c = ((c ^ bits[k]) & 1u) != 0 ? (c >> 1) ^ 0x14u : c >> 1;
    return ~c & 0x1Fu;
}

// CRC16 the same way, a byte (eight bits sent, LSB first) a step.
struct Crc16Table {
    std::array<std::uint16_t, 256> t{};
    constexpr Crc16Table()
    {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned c = v;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) != 0 ? (c >> 1) ^ 0xA001u : c >> 1;
            t[v] = static_cast<std::uint16_t>(c);
        }
    }
};
constexpr Crc16Table kCrc16Bytes;

class UsbDecoder final : public Decoder {
public:
    UsbDecoder(int dp, int dm, bool full, double samplesPerBit, double samplePeriod)
        : dpChannel_(dp), dmChannel_(dm), dp_(1u << dp), dm_(1u << dm), mask_(dp_ | dm_), j_(full ? dp_ : dm_),
          k_(full ? dm_ : dp_), L_(samplesPerBit), resetSamples_(kResetSeconds / samplePeriod)
    {
    }

    // The capture as stretches of one line state (J, K, SE0 or SE1), found
    // 64 samples at a time: both lines' levels as bit masks, a stretch ends
    // where either mask changes. Idle and long bits cost a few instructions
    // per 64 samples, and the decoder reads a bit per stretch, not a sample
    // per bit.
    void decode(const Input& input, Frames& out) override
    {
        w_ = input.samples.data();
        n_ = static_cast<std::uint32_t>(input.samples.size());
        mode_ = Mode::Idle;
        if (n_ == 0)
            return;
        detail::CancelCheck cancel(input.cancel);
        out.rows.reserve(out.rows.size() + n_ / 32 + 16);
        std::uint32_t a = 0;              // where the current stretch began
        std::uint32_t s = w_[0] & mask_;  // its state
        std::uint32_t i = 0;
#if defined(__SSE2__)
        std::uint64_t lastP = (w_[0] & dp_) != 0 ? 1 : 0, lastM = (w_[0] & dm_) != 0 ? 1 : 0;
        const __m128i byP = _mm_cvtsi32_si128(31 - dpChannel_), byM = _mm_cvtsi32_si128(31 - dmChannel_);
        for (; n_ - i >= 64; i += 64) {
            if (cancel.stop(i))
                return;
            // Each line shifted to the words' signs, which two saturating
            // packs keep: sixteen samples a byte mask.
            std::uint64_t p = 0, m = 0;
            for (int q = 0; q < 64; q += 16) {
                __m128i v[4];
                for (int r = 0; r < 4; ++r)
                    v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w_ + i + q + 4 * r));
                const auto signs = [&v](__m128i by) {
                    const __m128i low = _mm_packs_epi32(_mm_sll_epi32(v[0], by), _mm_sll_epi32(v[1], by));
                    const __m128i high = _mm_packs_epi32(_mm_sll_epi32(v[2], by), _mm_sll_epi32(v[3], by));
                    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))));
                };
                p |= signs(byP) << q;
                m |= signs(byM) << q;
            }
            std::uint64_t changes = (p ^ (p << 1 | lastP)) | (m ^ (m << 1 | lastM));
            lastP = p >> 63;
            lastM = m >> 63;
            while (changes != 0) {
                const std::uint32_t b = i + static_cast<std::uint32_t>(__builtin_ctzll(changes));
                changes &= changes - 1;
                step(a, b, s, out);
                a = b;
                s = w_[b] & mask_;
            }
        }
#endif
        for (i = i == 0 ? 1 : i; i < n_; ++i) {
            if (cancel.stop(i))
                return;
            if ((w_[i] & mask_) != s) {
                step(a, i, s, out);
                a = i;
                s = w_[i] & mask_;
            }
        }
        step(a, n_, s, out);
        if (mode_ == Mode::Packet) {
            // The capture ends inside the packet.
            starts_[count_] = last_ + 1;
            emit(out, false);
        }
    }

private:
    enum class Mode : std::uint8_t { Idle, Packet, SeekSe0 };

    // The sample nearest t > 0; a cast, not floor(), on this hot path.
    static std::uint32_t nearest(double t) { return static_cast<std::uint32_t>(t + 0.5); }
    // Where the bit clock reads bit k after the edge it follows, and where that bit starts.
    std::uint32_t middle(std::uint32_t k) const { return nearest(edge_ + (k + 0.5) * L_); }
    std::uint32_t begin(std::uint32_t k) const { return nearest(edge_ + k * L_); }

    // One stretch [a, b) of line state s.
    void step(std::uint32_t a, std::uint32_t b, std::uint32_t s, Frames& out)
    {
        switch (mode_) {
        case Mode::Idle:
            if (s == 0) {
                if (b - a >= resetSamples_)
                    out.rows.push_back(detail::row(kReset, a, b - 1));
            } else if (s == k_ && a > 0) {
                // The J-to-K edge of a SYNC.
                mode_ = Mode::Packet;
                count_ = 0;
                edge_ = a;
                clock_ = 0;
                next_ = middle(0);
                prev_ = j_;
                ones_ = 0;
                last_ = a - 1;
                bits(a, b, s, out);
            }
            return; // J, SE1 and a K the capture starts in: wait for idle
        case Mode::Packet: bits(a, b, s, out); return;
        case Mode::SeekSe0:
            if (s == 0)
                eop(a, b, out);
            return;
        }
    }

    // The bits the clock reads in a stretch of a packet. The clock follows
    // a change of state where it reads a new state: a stretch it does not
    // read in (shorter than the rest of a bit) is passed over.
    void bits(std::uint32_t a, std::uint32_t b, std::uint32_t s, Frames& out)
    {
        // The last sample of the capture is not read: the capture ends there.
        const std::uint32_t limit = b >= n_ ? n_ - 1 : b;
        if (next_ >= limit)
            return;
        if (s == 0) {
            starts_[count_] = a; // where the last bit ends
            emit(out, false);
            eop(a, b, out);
            return;
        }
        if (s == mask_) { // SE1: not USB signalling
            starts_[count_] = last_ + 1;
            emit(out, false);
            mode_ = Mode::Idle;
            return;
        }
        if (bits_.size() < count_ + 24) { // a stretch adds at most seven bits; fields read eight more
            bits_.resize(2 * bits_.size() + 64);
            starts_.resize(bits_.size() + 1);
        }
        std::uint32_t c = next_;
        if (s != prev_) {
            // A 0: the clock takes this edge as the start of the bit.
            bits_[count_] = 0;
            starts_[count_] = a;
            count_ += ones_ == 6 ? 0 : 1; // not the stuffed 0
            ones_ = 0;
            last_ = c;
            edge_ = a;
            clock_ = 1;
            prev_ = s;
            c = middle(1);
        }
        // 1s for as long as the state holds.
        for (; c < limit; c = middle(++clock_)) {
            if (ones_ == 6) {
                // A seventh 1: the packet ends at the first SE0 after it.
                starts_[count_] = last_ + 1;
                emit(out, true);
                mode_ = Mode::SeekSe0;
                return;
            }
            ++ones_;
            bits_[count_] = 1;
            starts_[count_++] = begin(clock_);
            last_ = c;
        }
        next_ = c;
    }

    // The end of packet: SE0 over [se0, idle), then a bit of J.
    void eop(std::uint32_t se0, std::uint32_t idle, Frames& out)
    {
        const std::uint32_t eopEnd =
            idle >= n_ ? n_ - 1 : std::min<std::uint32_t>(n_ - 1, detail::sampleAt(idle + L_, n_) - 1);
        out.rows.push_back(detail::row(kEop, se0, eopEnd < se0 ? se0 : eopEnd));
        mode_ = Mode::Idle;
    }

    // A field of `count` (at most 16) bits from bit `from`, LSB first. The
    // bits are bytes of 0 or 1: a multiply gathers eight of them at once.
    std::uint64_t field(std::size_t from, std::size_t count) const
    {
        const auto eight = [this](std::size_t at) {
            std::uint64_t x;
            std::memcpy(&x, bits_.data() + at, 8);
            return (x * 0x0102040810204080ull) >> 56;
        };
        std::uint64_t v = eight(from);
        if (count > 8)
            v |= eight(from + 8) << 8;
        return v & ((std::uint64_t{1} << count) - 1);
    }
    unsigned crc16(std::size_t from, std::size_t bytes) const
    {
        unsigned c = 0xFFFF;
        for (std::size_t b = 0; b < bytes; ++b)
            c = (c >> 8) ^ kCrc16Bytes.t[(c ^ static_cast<unsigned>(field(from + 8 * b, 8))) & 0xFFu];
        return ~c & 0xFFFFu;
    }
    Frame span(std::uint8_t kind, std::size_t from, std::size_t count, std::uint64_t value, int bits,
               std::uint32_t flags = 0) const
    {
        const std::uint32_t s = starts_[from];
        const std::uint32_t e = starts_[from + count];
        return detail::row(kind, s, e > s ? e - 1 : s, value, bits, flags);
    }

    // The rows of the packet's bits 0 .. count_ - 1; starts_[count_] is where the last one ends.
    void emit(Frames& out, bool stuffError)
    {
        const std::size_t first = out.rows.size();
        const std::size_t n = count_;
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
                out.rows.push_back(span(kCrc16, at, 16, crc, 16, crc == crc16(16, bytes - 2) ? 0u : kCrcError));
            } else if (bytes == 1) {
                out.rows.push_back(span(kData, 16, 8, field(16, 8), 8, kCrcError));
            }
        }
        finish();
    }

    int dpChannel_, dmChannel_;
    std::uint32_t dp_, dm_, mask_, j_, k_;
    double L_;
    double resetSamples_;
    const std::uint32_t* w_ = nullptr;
    std::uint32_t n_ = 0;
    Mode mode_ = Mode::Idle;
    // The packet being read: its bits (stuffed ones left out) and where each starts.
    std::vector<std::uint8_t> bits_ = std::vector<std::uint8_t>(1024);
    std::vector<std::uint32_t> starts_ = std::vector<std::uint32_t>(1025);
    std::uint32_t count_ = 0;
    // The bit clock: the edge it follows and the bit it reads next there.
    double edge_ = 0;
    std::uint32_t clock_ = 0;
    std::uint32_t next_ = 0;  // the sample of that bit's middle
    std::uint32_t last_ = 0;  // the last sample a bit was read at
    std::uint32_t prev_ = 0;  // the state read there
    int ones_ = 0;            // 1s since the last 0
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
