// SPI as a framework protocol, one data line an instance (an instance on
// MOSI and one on MISO for both directions), for stacked decoders: the
// decode library's SPI decoder.
#include "../src/classic.h"
#include "../src/modules.h"

namespace nx::protocols {
namespace {

class SpiDecoder final : public Decoder {
public:
    explicit SpiDecoder(const nx::decode::SpiSettings& s) : s_(s) {}
    void decode(const Input& input, Frames& out) override
    {
        detail::appendClassic(nx::decode::decodeSpi(input.samples, s_, {input.cancel}), s_.frameBits, out);
    }

private:
    nx::decode::SpiSettings s_;
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    nx::decode::SpiSettings spi;
    spi.clock = s.channel("clk");
    spi.data = s.channel("data");
    spi.chipSelect = s.has("cs") ? s.channel("cs") : -1;
    spi.mode = static_cast<int>(s.integer("mode"));
    spi.frameBits = static_cast<int>(s.integer("bits"));
    spi.msbFirst = s.text("order") == "msb";
    spi.csActiveHigh = s.text("cs-active") == "high";
    return std::make_unique<SpiDecoder>(spi);
}

} // namespace

const Protocol& spiProtocol()
{
    static const Protocol p{
        .id = "spi",
        .title = "SPI",
        .settings = {{.key = "clk", .label = "Clock", .type = SettingType::Channel, .required = true},
                     {.key = "data", .label = "Data (MOSI or MISO)", .type = SettingType::Channel, .required = true},
                     {.key = "cs", .label = "Chip select", .type = SettingType::Channel},
                     {.key = "mode", .label = "Mode", .type = SettingType::Integer, .fallback = "0", .min = 0, .max = 3},
                     {.key = "bits", .label = "Bits a word", .type = SettingType::Integer, .fallback = "8", .min = 4,
                      .max = 32},
                     {.key = "order", .label = "Bit order", .type = SettingType::Choice, .fallback = "msb",
                      .choices = {"msb", "lsb"}},
                     {.key = "cs-active", .label = "Chip select active", .type = SettingType::Choice,
                      .fallback = "low", .choices = {"low", "high"}}},
        .kinds = detail::classicKinds(),
        .flags = detail::classicFlags(),
        .quietFlags = detail::kClassicQuietFlags,
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
