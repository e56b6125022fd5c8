// I2C as a framework protocol, for several buses and for stacked decoders:
// the decode library's I2C decoder.
#include "../src/classic.h"
#include "../src/modules.h"

#include <nx/decode/i2c_batches.h>

namespace nx::protocols {
namespace {

class I2cDecoder final : public Decoder {
public:
    explicit I2cDecoder(const nx::decode::I2cSettings& s) : s_(s) {}
    void decode(const Input& input, Frames& out) override
    {
        // Copied a batch at a time while it decodes: a busy bus's frames are
        // not written twice over fresh memory.
        out.rows.reserve(out.rows.size() + input.samples.size() / 32 + 16);
        nx::decode::decodeI2cInBatches(input.samples, s_, {input.cancel},
                                       [&](const nx::decode::Frames& batch) { detail::appendClassic(batch, 8, out); });
    }

private:
    nx::decode::I2cSettings s_;
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    return std::make_unique<I2cDecoder>(nx::decode::I2cSettings{s.channel("scl"), s.channel("sda")});
}

} // namespace

const Protocol& i2cProtocol()
{
    static const Protocol p{
        .id = "i2c",
        .title = "I2C",
        .settings = {{.key = "scl", .label = "SCL", .type = SettingType::Channel, .required = true},
                     {.key = "sda", .label = "SDA", .type = SettingType::Channel, .required = true}},
        .kinds = detail::classicKinds(),
        .flags = detail::classicFlags(),
        .quietFlags = detail::kClassicQuietFlags,
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
