/*
 * Turns DecoderSpecs into the PacketLines a PacketTable decodes, and writes a table's rows as CSV
 * with Start, End, Decoder, Kind, Value and Flags columns. A frame row takes its kind, value and
 * flags from the decoded Frame, while a protocol row uses the table's text columns.
 * writeDecodedCsv chains these steps for raw samples: build the lines, find the rate index whose
 * period matches, decode, and write every row.
 */
#include "decoded_csv.h"

#include <nx/model/Channels.h>

#include <nx/acquisition/SettingsTables.h>

#include <cmath>
#include <cstdio>

namespace nx::cli {
namespace {

using namespace nx::decode;
using nx::decoders::DecoderRole;
using nx::decoders::PacketLine;

std::string label(int channel)
{
    // Each UTF-16 code unit is narrowed to one char, so this is only exact for labels made of
    // ASCII characters.
    const std::u16string l = channelLabel(channel);
    return std::string(l.begin(), l.end());
}

std::string hexValue(const Frame& f)
{
    // Only address and data frames carry a value; other kinds leave the field empty.
    if (f.kind != FrameKind::Address && f.kind != FrameKind::Data)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", f.value);
    return buf;
}

} // namespace

bool specLines(const std::vector<DecoderSpec>& specs, double samplePeriod, std::vector<PacketLine>& lines,
               std::string& error)
{
    lines.clear();
    for (const DecoderSpec& spec : specs) {
        switch (spec.kind) {
        case DecoderSpec::Kind::I2c:
            lines.push_back({DecoderRole::IicData, "I2C", "I2C", kHex, 8, spec.i2c});
            break;
        case DecoderSpec::Kind::Uart: {
            UartSettings u = spec.uart;
            // Samples per bit is 1 / (baud × period). For example, 9600 baud at a 1 µs period
            // gives about 104.2. A period of 0 gives 0, which usable is expected to refuse, and
            // the message then says why.
            u.samplesPerBit = samplePeriod > 0 ? 1.0 / (spec.baud * samplePeriod) : 0.0;
            if (!usable(u)) {
                error = samplePeriod > 0
                            ? "UART on " + label(u.channel) + ": a bit at this baud rate is shorter than two samples; capture at a higher rate"
                            : "UART on " + label(u.channel) + " needs an internal sample rate (an external clock gives no time base)";
                return false;
            }
            lines.push_back({DecoderRole::UartTx, "UART", "UART " + label(u.channel), kHex, u.dataBits, u});
            break;
        }
        case DecoderSpec::Kind::Protocol:
            lines.push_back({DecoderRole::None, spec.instance.name, spec.instance.name, kHex, 8, spec.instance});
            break;
        case DecoderSpec::Kind::Spi:
            // SPI gives one line for each data channel that is not "none", so one spec adds one or
            // two lines, each with its own role and name.
            for (const auto& [data, name, role] : {std::tuple{spec.mosi, "SPI MOSI", DecoderRole::SpiMosi},
                                                   std::tuple{spec.miso, "SPI MISO", DecoderRole::SpiMiso}}) {
                if (data < 0)
                    continue;
                SpiSettings s = spec.spi;
                s.data = data;
                lines.push_back({role, "SPI", name, kHex, s.frameBits, s});
            }
            break;
        }
    }
    return true;
}

bool writeFrameCsv(std::ostream& out, const nx::decoders::PacketTable& table, const std::vector<std::uint32_t>* rows)
{
    out << "Start,End,Decoder,Kind,Value,Flags\n";
    // A null `rows` means every row of the table, in order. Otherwise only the listed rows are
    // written, in the list's order.
    const std::size_t n = rows != nullptr ? rows->size() : table.size();
    // The loop stops at the first write that leaves the stream failed.
    for (std::size_t i = 0; i < n && out; ++i) {
        const std::size_t r = rows != nullptr ? (*rows)[i] : i;
        out << table.start(r) << ',' << table.end(r) << ',' << table.line(r).name << ',';
        if (table.isProtocolRow(r)) {
            out << table.text(r, nx::decoders::kKindColumn) << ',';
            // Only the value text goes through writeCsvField. The kind and flags are written as
            // they are.
            nx::decoders::writeCsvField(out, table.text(r, nx::decoders::kValueColumn));
            out << ',' << table.text(r, nx::decoders::kFlagsColumn) << '\n';
            continue;
        }
        const Frame& f = table.frame(r);
        out << kindText(f.kind) << ',' << hexValue(f) << ',' << flagsText(f.flags) << '\n';
    }
    return static_cast<bool>(out);
}

bool writeDecodedCsv(std::ostream& out, std::span<const std::uint32_t> samples, double samplePeriod,
                     const std::vector<DecoderSpec>& specs, std::string& error)
{
    std::vector<PacketLine> lines;
    if (!specLines(specs, samplePeriod, lines, error))
        return false;
    // The rate whose sample period is the one given (the first external clock for none).
    std::int32_t rateIndex = kInternalRateCount;
    for (int r = 0; r < kInternalRateCount; ++r)
        if (samplePeriod > 0 && std::abs(::samplePeriod(static_cast<unsigned>(r)) - samplePeriod) <= samplePeriod * 1e-9)
            rateIndex = r;
    // The trigger sample is 0, and any problem the decode records stops the write with the first
    // one as the error.
    const auto table = nx::decoders::PacketTable::decode(samples, rateIndex, 0, std::move(lines));
    if (!table->problems().empty()) {
        error = table->problems().front();
        return false;
    }
    return writeFrameCsv(out, *table);
}

} // namespace nx::cli
