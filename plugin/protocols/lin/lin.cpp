// LIN: a break of at least eleven dominant bits (the receiver's threshold
// for the thirteen a master sends), the sync byte, the protected identifier
// with its parity bits P0 and P1, the response bytes and the checksum. The
// length of a response is not on the wire: its last byte before the next
// break, an idle of two byte times or the end of the capture is the checksum.
#include "../src/bits.h"
#include "../src/line_bits.h"
#include "../src/modules.h"

#include <vector>

namespace nx::protocols {
namespace {

enum Kind : std::uint8_t { kBreak, kSync, kPid, kData, kChecksum };
enum Flag : std::uint32_t { kParityError = 1u << 0, kChecksumError = 1u << 1 };

constexpr double kBreakBits = 11;
constexpr int kMaxBytes = 11; // sync, identifier, eight data bytes, checksum

struct Byte {
    std::uint32_t value = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// The identifier with its parity bits: P0 = ID0^ID1^ID2^ID4, P1 = !(ID1^ID3^ID4^ID5).
std::uint32_t protectedId(std::uint32_t id)
{
    const auto b = [id](int k) { return (id >> k) & 1u; };
    const std::uint32_t p0 = b(0) ^ b(1) ^ b(2) ^ b(4);
    const std::uint32_t p1 = (b(1) ^ b(3) ^ b(4) ^ b(5)) ^ 1u;
    return (id & 0x3F) | (p0 << 6) | (p1 << 7);
}

class LinDecoder final : public detail::FilteringDecoder {
public:
    LinDecoder(int rx, double samplesPerBit, bool enhanced) : rx_(rx), L_(samplesPerBit), enhanced_(enhanced) {}

    // The line packed a bit a sample: its edges are found a word at a time.
    void decode(const Input& input, Frames& out) override { run(detail::LineBits(input.samples, rx_), input, out); }

    void decodeFiltered(const Input& input, std::uint32_t minSamples, Frames& out) override
    {
        detail::LineBits line(input.samples, rx_);
        line.removeGlitches(minSamples);
        run(line, input, out);
    }

private:
    // The packed line, as captured or filtered.
    template <typename Line>
    void run(const Line& line, const Input& input, Frames& out)
    {
        detail::CancelCheck cancel(input.cancel);
        const std::uint32_t n = line.size();
        std::uint32_t pos = line.nextChange(0, false); // wait for the line to be recessive first
        while (pos < n && !cancel.stop(pos)) {
            const std::uint32_t fall = line.nextChange(pos, true);
            if (fall >= n)
                return;
            const std::uint32_t rise = line.nextChange(fall, false);
            if (rise >= n)
                return;
            if (rise - fall < kBreakBits * L_) {
                pos = rise;
                continue;
            }
            out.rows.push_back(detail::row(kBreak, fall, rise - 1));
            pos = response(line, rise, out);
        }
    }

    // Reads the bytes after a break that ends at `from`; returns where the
    // next break may start.
    template <typename Line>
    std::uint32_t response(const Line& line, std::uint32_t from, Frames& out)
    {
        const std::uint32_t n = line.size();
        std::vector<Byte> bytes;
        std::uint32_t pos = from;
        while (bytes.size() < kMaxBytes) {
            const std::uint32_t start = line.nextChange(pos, true);
            if (start >= n)
                break;
            if (!bytes.empty() && start - bytes.back().end > 20 * L_)
                break; // an idle of two byte times ends the response
            const std::uint32_t low = line.nextChange(start, false);
            if (low - start >= kBreakBits * L_)
                break; // the next break
            if (start + 9.5 * L_ + 0.5 >= n)
                break; // cut by the end of the capture before its stop bit
            if (line.atTime(start + 0.5 * L_)) {
                pos = start + 1; // a glitch, not a start bit
                continue;
            }
            Byte b;
            b.start = start;
            for (int k = 0; k < 8; ++k)
                if (line.atTime(start + (1.5 + k) * L_))
                    b.value |= 1u << k;
            const std::uint32_t next = detail::sampleAt(start + 10 * L_, n);
            b.end = next > start ? next - 1 : start;
            bytes.push_back(b);
            pos = detail::sampleAt(start + 9.5 * L_, n);
        }
        emit(bytes, out);
        return bytes.empty() ? pos : bytes.back().end + 1;
    }

    void emit(const std::vector<Byte>& bytes, Frames& out) const
    {
        if (bytes.empty())
            return;
        out.rows.push_back(detail::row(kSync, bytes[0].start, bytes[0].end, bytes[0].value, 8));
        if (bytes.size() < 2)
            return;
        const std::uint32_t pid = bytes[1].value;
        const std::uint32_t id = pid & 0x3F;
        out.rows.push_back(detail::row(kPid, bytes[1].start, bytes[1].end, id, 6, protectedId(id) == pid ? 0u : kParityError));
        if (bytes.size() < 3)
            return;
        // Diagnostic frames (0x3C, 0x3D) always use the classic checksum.
        const bool enhanced = enhanced_ && id != 0x3C && id != 0x3D;
        std::uint32_t sum = enhanced ? pid : 0;
        for (std::size_t k = 2; k + 1 < bytes.size(); ++k) {
            out.rows.push_back(detail::row(kData, bytes[k].start, bytes[k].end, bytes[k].value, 8));
            sum += bytes[k].value;
            if (sum > 0xFF)
                sum -= 0xFF;
        }
        const Byte& c = bytes.back();
        const std::uint32_t expected = ~sum & 0xFF;
        out.rows.push_back(detail::row(kChecksum, c.start, c.end, c.value, 8, c.value == expected ? 0u : kChecksumError));
    }

    int rx_;
    double L_;
    bool enhanced_;
};

std::unique_ptr<Decoder> make(const Settings& s, double samplePeriod, std::string& error)
{
    const double spb = detail::samplesPerBit(static_cast<double>(s.integer("baud")), samplePeriod);
    if (spb < 2) {
        error = detail::tooFast("baud rate");
        return nullptr;
    }
    return std::make_unique<LinDecoder>(s.channel("rx"), spb, s.text("checksum") == "enhanced");
}

} // namespace

const Protocol& linProtocol()
{
    static const Protocol p{
        .id = "lin",
        .title = "LIN",
        .settings = {{.key = "rx", .label = "RX", .type = SettingType::Channel, .required = true},
                     {.key = "baud", .label = "Baud rate", .type = SettingType::Integer, .required = true,
                      .fallback = "19200", .min = 1, .max = 10000000},
                     {.key = "checksum", .label = "Checksum", .type = SettingType::Choice, .fallback = "enhanced",
                      .choices = {"classic", "enhanced"}}},
        .kinds = {"break", "sync", "pid", "data", "checksum"},
        .flags = {"parity-error", "checksum-error"},
        .needsTime = true,
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
