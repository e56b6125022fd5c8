#include "decoded_csv.h"

#include <nx/decode/merge.h>
#include <nx/model/Channels.h>

#include <cstdio>

namespace nx::cli {
namespace {

using namespace nx::decode;

struct Line {
    std::string name; // "I2C", "UART A2", "SPI MOSI", "SPI MISO"
    Frames frames;
};

std::string label(int channel)
{
    const std::u16string l = channelLabel(channel);
    return std::string(l.begin(), l.end());
}

std::string hexValue(const Frame& f)
{
    if (f.kind != FrameKind::Address && f.kind != FrameKind::Data)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", f.value);
    return buf;
}

} // namespace

bool writeDecodedCsv(std::ostream& out, std::span<const std::uint32_t> samples,
                     double samplePeriod, const std::vector<DecoderSpec>& specs, std::string& error)
{
    std::vector<Line> lines;
    for (const DecoderSpec& spec : specs) {
        switch (spec.kind) {
        case DecoderSpec::Kind::I2c:
            lines.push_back({"I2C", decodeI2c(samples, spec.i2c)});
            break;
        case DecoderSpec::Kind::Uart: {
            UartSettings u = spec.uart;
            u.samplesPerBit = samplePeriod > 0 ? 1.0 / (spec.baud * samplePeriod) : 0.0;
            if (!usable(u)) {
                error = samplePeriod > 0
                            ? "UART on " + label(u.channel) + ": a bit at this baud rate is shorter than two samples; capture at a higher rate"
                            : "UART on " + label(u.channel) + " needs an internal sample rate (an external clock gives no time base)";
                return false;
            }
            lines.push_back({"UART " + label(u.channel), decodeUart(samples, u)});
            break;
        }
        case DecoderSpec::Kind::Spi:
            for (const auto& [data, name] : {std::pair{spec.mosi, "SPI MOSI"}, std::pair{spec.miso, "SPI MISO"}}) {
                if (data < 0)
                    continue;
                SpiSettings s = spec.spi;
                s.data = data;
                lines.push_back({name, decodeSpi(samples, s)});
            }
            break;
        }
    }

    std::vector<const Frames*> byLine;
    for (const Line& l : lines)
        byLine.push_back(&l.frames);
    out << "Start,End,Decoder,Kind,Value,Flags\n";
    for (const LineFrame& at : mergeLines(byLine)) {
        const Frame& f = lines[at.line].frames[at.frame];
        out << f.start << ',' << f.end << ',' << lines[at.line].name << ',' << kindText(f.kind) << ','
            << hexValue(f) << ',' << flagsText(f.flags) << '\n';
    }
    return static_cast<bool>(out);
}

} // namespace nx::cli
