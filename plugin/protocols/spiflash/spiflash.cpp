// Serial NOR flash commands over SPI: while chip select is active, the
// first byte on MOSI is the command, then its address (three bytes, or four
// after EN4B and for the 4-byte commands), dummy bytes, and the data: the
// MISO bytes of a read, the MOSI bytes of a program or register write. On
// its own lines the decoder runs SPI on MOSI and MISO itself and takes the
// command boundaries from chip select; stacked on one SPI instance (its
// MOSI line) it sees the MOSI side only and takes a pause of more than two
// byte times as the end of a command.
#include "../src/clocked.h"
#include "../src/modules.h"
#include "../src/stacked.h"
#include "../src/texts.h"

#include <nx/decode/decoders.h>

namespace nx::protocols {
namespace {

enum Kind : std::uint8_t { kCommand, kAddress, kDummy, kData };

enum class Data : std::uint8_t { None, In, Out }; // In: MISO (read), Out: MOSI (written)

struct Command {
    std::uint8_t code;
    const char* name;
    std::int8_t address; // bytes; -1: three, or four in 4-byte mode
    std::uint8_t dummy;
    Data data;
};

constexpr Command kCommands[] = {
    {0x01, "WRSR", 0, 0, Data::Out},     {0x02, "PP", -1, 0, Data::Out},      {0x03, "READ", -1, 0, Data::In},
    {0x04, "WRDI", 0, 0, Data::None},    {0x05, "RDSR", 0, 0, Data::In},      {0x06, "WREN", 0, 0, Data::None},
    {0x0B, "FAST_READ", -1, 1, Data::In}, {0x0C, "FAST_READ4B", 4, 1, Data::In}, {0x12, "PP4B", 4, 0, Data::Out},
    {0x13, "READ4B", 4, 0, Data::In},    {0x15, "RDCR", 0, 0, Data::In},      {0x20, "SE", -1, 0, Data::None},
    {0x21, "SE4B", 4, 0, Data::None},    {0x35, "RDSR2", 0, 0, Data::In},     {0x3B, "DREAD", -1, 1, Data::None},
    {0x4B, "RDUID", 0, 4, Data::In},     {0x50, "EWSR", 0, 0, Data::None},    {0x52, "BE32K", -1, 0, Data::None},
    {0x5A, "RDSFDP", 3, 1, Data::In},    {0x60, "CE", 0, 0, Data::None},      {0x66, "RSTEN", 0, 0, Data::None},
    {0x6B, "QREAD", -1, 1, Data::None},  {0x75, "SUSPEND", 0, 0, Data::None}, {0x7A, "RESUME", 0, 0, Data::None},
    {0x90, "REMS", 3, 0, Data::In},      {0x99, "RST", 0, 0, Data::None},     {0x9E, "RDID", 0, 0, Data::In},
    {0x9F, "RDID", 0, 0, Data::In},      {0xAB, "RES", 0, 3, Data::In},       {0xB7, "EN4B", 0, 0, Data::None},
    {0xB9, "DP", 0, 0, Data::None},      {0xC7, "CE", 0, 0, Data::None},      {0xD8, "BE", -1, 0, Data::None},
    {0xDC, "BE4B", 4, 0, Data::None},    {0xE9, "EX4B", 0, 0, Data::None},
};

const Command* find(unsigned code)
{
    for (const Command& c : kCommands)
        if (c.code == code)
            return &c;
    return nullptr;
}

struct Byte {
    unsigned out;       // MOSI
    int in;             // MISO, -1 when not seen
    std::uint32_t start, end;
};

class SpiFlashDecoder final : public Decoder {
public:
    SpiFlashDecoder(nx::decode::SpiSettings mosi, int miso) : mosi_(mosi), miso_(miso) {}

    void decode(const Input& input, Frames& out) override
    {
        fourByte_ = false;
        if (input.lower != nullptr && input.lowerKinds != nullptr && input.lowerFlags != nullptr) {
            const detail::LowerKinds k(*input.lowerKinds, *input.lowerFlags);
            out.rows.reserve(out.rows.size() + input.lower->rows.size()); // at most a row a byte
            std::vector<Byte> cmd;
            for (const Frame& f : input.lower->rows) {
                if (f.kind != k.data || f.text != 0)
                    continue;
                if (!cmd.empty()) {
                    const Byte& last = cmd.back();
                    if (f.start - last.end > 2 * (last.end - last.start + 1)) {
                        command(cmd, out);
                        cmd.clear();
                    }
                }
                cmd.push_back({static_cast<unsigned>(f.value & 0xFFu), -1, f.start, f.end});
            }
            command(cmd, out);
            return;
        }
        // Both data lines at once, at the sampling edge of the mode, while
        // chip select is active; its changes are found in the same pass.
        const bool onRising = ((mosi_.mode >> 1) & 1) == (mosi_.mode & 1);
        detail::ClockEdges e(input.samples, mosi_.clock, onRising, input.cancel, mosi_.chipSelect);
        const bool active = mosi_.csActiveHigh;
        const std::uint32_t csBit = 1u << mosi_.chipSelect;
        const std::uint32_t csOn = active ? csBit : 0u;
        const std::uint32_t mosiBit = 1u << mosi_.data;
        const std::uint32_t misoBit = 1u << miso_;
        out.rows.reserve(out.rows.size() + input.samples.size() / 64 + 16);
        std::vector<Byte> cmd;
        bool started = false;
        unsigned o = 0, in = 0;
        int bits = 0;
        std::uint32_t first = 0;
        for (std::size_t k = 0; e.has(k);) {
            // A batch of edges at a time, and the ones before it let go.
            e.drop(k);
            for (const std::size_t known = e.known(); k < known; ++k) {
                const std::uint32_t at = e.at(k);
                const std::uint32_t w = e.word(k);
                if ((w & csBit) != csOn)
                    continue;
                // Chip select active here and at the last edge taken: it went
                // inactive in between when it changed at all, and a new command began.
                if (e.watchChanges(at) != 0 || !started) {
                    if (started) {
                        command(cmd, out);
                        cmd.clear();
                        bits = 0;
                    }
                    started = true;
                }
                if (bits == 0) {
                    first = at;
                    o = in = 0;
                }
                o = o << 1 | ((w & mosiBit) != 0 ? 1u : 0u);
                in = in << 1 | ((w & misoBit) != 0 ? 1u : 0u);
                if (++bits == 8) {
                    cmd.push_back({o, static_cast<int>(in), first, at});
                    bits = 0;
                }
            }
        }
        command(cmd, out);
    }

private:
    void command(const std::vector<Byte>& b, Frames& out)
    {
        if (b.empty())
            return;
        const Command* c = find(b[0].out);
        commands_.add(out, detail::row(kCommand, b[0].start, b[0].end), b[0].out, [&] {
            std::string text = detail::hexByte(b[0].out);
            if (c != nullptr)
                text += std::string(" ") + c->name;
            return text;
        });
        if (c == nullptr)
            return;
        std::size_t i = 1;
        const int addressBytes = c->address < 0 ? (fourByte_ ? 4 : 3) : c->address;
        if (addressBytes > 0 && b.size() >= 1 + static_cast<std::size_t>(addressBytes)) {
            std::uint64_t at = 0;
            for (int k = 0; k < addressBytes; ++k)
                at = at << 8 | b[i + static_cast<std::size_t>(k)].out;
            out.rows.push_back(detail::row(kAddress, b[i].start, b[i + static_cast<std::size_t>(addressBytes) - 1].end,
                                           at, 8 * addressBytes));
            i += static_cast<std::size_t>(addressBytes);
        } else if (addressBytes > 0) {
            return;
        }
        for (int d = 0; d < c->dummy && i < b.size(); ++d, ++i)
            out.rows.push_back(detail::row(kDummy, b[i].start, b[i].end, b[i].out, 8));
        for (; i < b.size(); ++i) {
            if (c->data == Data::Out)
                out.rows.push_back(detail::row(kData, b[i].start, b[i].end, b[i].out, 8));
            else if (c->data == Data::In && b[i].in >= 0)
                out.rows.push_back(detail::row(kData, b[i].start, b[i].end, static_cast<unsigned>(b[i].in), 8));
        }
        if (c->code == 0xB7)
            fourByte_ = true;
        else if (c->code == 0xE9)
            fourByte_ = false;
    }

    nx::decode::SpiSettings mosi_;
    int miso_;
    bool fourByte_ = false;
    detail::SharedTexts<256> commands_;
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    nx::decode::SpiSettings spi;
    int miso = -1;
    if (s.has("clk")) {
        spi.clock = s.channel("clk");
        spi.data = s.channel("mosi");
        spi.chipSelect = s.channel("cs");
        miso = s.channel("miso");
    }
    spi.mode = static_cast<int>(s.integer("mode"));
    return std::make_unique<SpiFlashDecoder>(spi, miso);
}

} // namespace

const Protocol& spiFlashProtocol()
{
    static const Protocol p{
        .id = "spiflash",
        .title = "SPI flash",
        .settings = {{.key = "on", .label = "Bytes of (an SPI on MOSI)", .type = SettingType::Instance},
                     {.key = "clk", .label = "Clock (without an SPI)", .type = SettingType::Channel},
                     {.key = "mosi", .label = "MOSI (without an SPI)", .type = SettingType::Channel},
                     {.key = "miso", .label = "MISO (without an SPI)", .type = SettingType::Channel},
                     {.key = "cs", .label = "Chip select (without an SPI)", .type = SettingType::Channel},
                     {.key = "mode", .label = "Mode", .type = SettingType::Integer, .fallback = "0", .min = 0,
                      .max = 3}},
        .kinds = {"command", "address", "dummy", "data"},
        .flags = {},
        .make = make,
    };
    return p;
}

const Protocol& spiFlashLinesProtocol()
{
    static const Protocol p = detail::linesForm(spiFlashProtocol(), false);
    return p;
}

} // namespace nx::protocols
