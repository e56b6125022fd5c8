// Modbus RTU over a UART: the bytes of a frame follow each other closely and
// frames are apart by a silence of at least 3.5 characters. A frame is the
// server address, the function code (with its top bit set: an exception
// answer), the data and a CRC-16 (polynomial 0xA001 reflected, register
// starting at 0xFFFF), low byte first. Stacked on a UART instance the
// character time is each byte's own length; on its own line it runs the UART
// decoder with the baud rate given (8 data bits, parity even by default).
#include "../src/bits.h"
#include "../src/modules.h"
#include "../src/stacked.h"
#include "../src/texts.h"

#include <nx/decode/decoders.h>

namespace nx::protocols {
namespace {

// Splits a stream of UART bytes into Modbus RTU frames at the silences between them, then labels
// each frame's address, function, data and CRC. decode passes withLower two lambdas: one runs the
// UART decoder with uart_ on the sampled line, and the other hands the lower rows to frames.
// frames groups data bytes by the gap since the previous byte and calls emit once per group. emit
// writes the rows of a group, recomputes the CRC over all but the last two bytes, and keeps one
// shared text per function code in functions_.
enum Kind : std::uint8_t { kAddress, kFunction, kData, kCrc };
enum Flag : std::uint32_t { kCrcError = 1u << 0, kException = 1u << 1, kIncomplete = 1u << 2 };

const char* functionName(unsigned f)
{
    switch (f & 0x7Fu) {
    case 0x01: return "Read Coils";
    case 0x02: return "Read Discrete Inputs";
    case 0x03: return "Read Holding Registers";
    case 0x04: return "Read Input Registers";
    case 0x05: return "Write Single Coil";
    case 0x06: return "Write Single Register";
    case 0x07: return "Read Exception Status";
    case 0x08: return "Diagnostics";
    case 0x0B: return "Get Comm Event Counter";
    case 0x0C: return "Get Comm Event Log";
    case 0x0F: return "Write Multiple Coils";
    case 0x10: return "Write Multiple Registers";
    case 0x11: return "Report Server ID";
    case 0x14: return "Read File Record";
    case 0x15: return "Write File Record";
    case 0x16: return "Mask Write Register";
    case 0x17: return "Read/Write Multiple Registers";
    case 0x18: return "Read FIFO Queue";
    case 0x2B: return "Encapsulated Interface Transport";
    default: return nullptr;
    }
}

// One byte taken from the lower decoder: its low eight bits and its first and last sample.
struct Byte {
    std::uint32_t value, start, end;
};

class ModbusDecoder final : public Decoder {
public:
    explicit ModbusDecoder(const nx::decode::UartSettings& uart) : uart_(uart) {}

    void decode(const Input& input, Frames& out) override
    {
        Frames scratch;
        detail::withLower(
            input, scratch,
            [this](const Input& in, Frames& f) {
                detail::appendClassic(nx::decode::decodeUart(in.samples, uart_, {in.cancel}), 8, f);
            },
            [&](const Frames& lower, const detail::LowerKinds& k) { frames(lower, k, out); });
    }

private:
    void frames(const Frames& lower, const detail::LowerKinds& k, Frames& out)
    {
        std::vector<Byte> frame;
        for (const Frame& f : lower.rows) {
            // Only rows of the lower data kind with a zero text field join a frame; every other
            // row is skipped and does not break the current frame.
            if (f.kind != k.data || f.text != 0)
                continue;
            if (!frame.empty()) {
                const Byte& last = frame.back();
                // The character time is the previous byte's own length in samples, so the
                // threshold follows the actual baud rate, whatever the settings say.
                const double character = static_cast<double>(last.end - last.start + 1);
                // The split threshold is 3.5 characters less half of an eleventh of one. For
                // example, a byte 1100 samples long gives 3850 - 50 = 3800, so a gap of 3800
                // samples or more from its last sample starts a new frame.
                if (static_cast<double>(f.start) - static_cast<double>(last.end) >= 3.5 * character - 0.5 * character / 11) {
                    emit(frame, out);
                    frame.clear();
                }
            }
            // Only the low eight bits are kept, so parity or extra bits in the lower value do not
            // reach the CRC.
            frame.push_back({static_cast<std::uint32_t>(f.value & 0xFFu), f.start, f.end});
        }
        // The group still open when the rows run out is emitted without any closing silence.
        emit(frame, out);
    }

    void emit(const std::vector<Byte>& b, Frames& out)
    {
        if (b.empty())
            return;
        // Fewer than four bytes cannot hold an address, a function and a two-byte CRC. The first
        // becomes an address and the rest data, all flagged incomplete, with no CRC check.
        if (b.size() < 4) {
            for (std::size_t i = 0; i < b.size(); ++i)
                out.rows.push_back(detail::row(i == 0 ? kAddress : kData, b[i].start, b[i].end, b[i].value, 8,
                                               kIncomplete));
            return;
        }
        out.rows.push_back(detail::row(kAddress, b[0].start, b[0].end, b[0].value, 8));
        const unsigned fn = b[1].value;
        // The function row carries no value of its own; its text comes from functions_, keyed by
        // the full byte, and a set top bit marks an exception.
        functions_.add(out, detail::row(kFunction, b[1].start, b[1].end, 0, 0, (fn & 0x80u) != 0 ? kException : 0u), fn,
                       [fn] {
                           // functionName masks off the top bit, so for example 0x83 reads as the
                           // hex byte followed by " Read Holding Registers".
                           std::string text = detail::hexByte(fn);
                           if (const char* name = functionName(fn))
                               text += std::string(" ") + name;
                           return text;
                       });
        // The CRC covers the address, the function and the data, every byte except the last two.
        unsigned crc = 0xFFFF;
        for (std::size_t i = 0; i + 2 < b.size(); ++i) {
            crc ^= b[i].value;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
        }
        // Data rows are bytes 2 through size-3; a four-byte frame has none.
        for (std::size_t i = 2; i + 2 < b.size(); ++i)
            out.rows.push_back(detail::row(kData, b[i].start, b[i].end, b[i].value, 8));
        const Byte& lo = b[b.size() - 2];
        const Byte& hi = b.back();
        // The CRC arrives low byte first, so for example 0x12 then 0x34 gives 0x3412.
        const unsigned sent = lo.value | (hi.value << 8);
        out.rows.push_back(detail::row(kCrc, lo.start, hi.end, sent, 16, sent == crc ? 0u : kCrcError));
    }

    nx::decode::UartSettings uart_;
    // Texts keyed by the function code byte, built by the lambda passed to add.
    detail::SharedTexts<256> functions_;
};

std::unique_ptr<Decoder> make(const Settings& s, double samplePeriod, std::string& error)
{
    nx::decode::UartSettings u;
    // With no rx channel, uart_ stays default-constructed and no baud check is made.
    if (s.has("rx")) {
        u.channel = s.channel("rx");
        // Fewer than two samples per bit fails with an error and returns no decoder.
        u.samplesPerBit = detail::samplesPerBit(static_cast<double>(s.integer("baud")), samplePeriod);
        if (u.samplesPerBit < 2) {
            error = detail::tooFast("baud rate");
            return nullptr;
        }
        const std::string& parity = s.text("parity");
        // Any parity text other than "odd" or "none" selects even parity.
        u.parity = parity == "odd" ? nx::decode::Parity::Odd
                   : parity == "none" ? nx::decode::Parity::None
                                      : nx::decode::Parity::Even;
        u.stopBits = static_cast<int>(s.integer("stop"));
    }
    return std::make_unique<ModbusDecoder>(u);
}

} // namespace

const Protocol& modbusProtocol()
{
    static const Protocol p{
        .id = "modbus",
        .title = "Modbus",
        .settings = {{.key = "on", .label = "Bytes of (a UART)", .type = SettingType::Instance},
                     {.key = "rx", .label = "Line (without a UART)", .type = SettingType::Channel},
                     {.key = "baud", .label = "Baud rate", .type = SettingType::Integer, .min = 1, .max = 100000000},
                     {.key = "parity", .label = "Parity", .type = SettingType::Choice, .fallback = "even",
                      .choices = {"even", "odd", "none"}},
                     {.key = "stop", .label = "Stop bits", .type = SettingType::Integer, .fallback = "1", .min = 1,
                      .max = 2}},
        .kinds = {"address", "function", "data", "crc"},
        .flags = {"crc-error", "exception", "incomplete"},
        .quietFlags = 0,
        .make = make,
    };
    return p;
}

const Protocol& modbusLinesProtocol()
{
    static const Protocol p = detail::linesForm(modbusProtocol(), true, {"baud"});
    return p;
}

} // namespace nx::protocols
