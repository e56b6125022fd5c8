// UART as a framework protocol, for as many instances as there are lines
// and for stacked decoders: the decode library's UART decoder.
#include "../src/bits.h"
#include "../src/classic.h"
#include "../src/modules.h"

namespace nx::protocols {
namespace {

// Wraps the decode library's UART decoder as a Decoder: the settings are fixed when make builds
// it, and each decode call hands the whole sample input to decodeUart, then turns the result into
// rows with appendClassic.
class UartDecoder final : public Decoder {
public:
    explicit UartDecoder(const nx::decode::UartSettings& s) : s_(s) {}
    void decode(const Input& input, Frames& out) override
    {
        // The data bit count goes to appendClassic along with the decoded result, and input.cancel
        // is passed through so that decodeUart can be asked to stop on a long capture.
        detail::appendClassic(nx::decode::decodeUart(input.samples, s_, {input.cancel}), s_.dataBits, out);
    }

private:
    nx::decode::UartSettings s_;
};

// Builds the library settings from the protocol's keyed values. It returns nullptr, with error
// set, when a bit would span fewer than two samples at this sample period.
std::unique_ptr<Decoder> make(const Settings& s, double samplePeriod, std::string& error)
{
    nx::decode::UartSettings u;
    u.channel = s.channel("rx");
    u.samplesPerBit = detail::samplesPerBit(static_cast<double>(s.integer("baud")), samplePeriod);
    u.dataBits = static_cast<int>(s.integer("bits"));
    const std::string& parity = s.text("parity");
    // Only the four names map to a parity. "none", or any other text, gives Parity::None.
    u.parity = parity == "odd"    ? nx::decode::Parity::Odd
               : parity == "even" ? nx::decode::Parity::Even
               : parity == "mark" ? nx::decode::Parity::Mark
               : parity == "space" ? nx::decode::Parity::Space
                                   : nx::decode::Parity::None;
    u.stopBits = static_cast<int>(s.integer("stop"));
    // Only the exact text "msb" sends the most significant bit first. "lsb", or anything else,
    // keeps LSB first. The inverted setting works the same way with "yes".
    u.msbFirst = s.text("order") == "msb";
    u.inverted = s.text("inverted") == "yes";
    // The check runs after every field is filled, and it refuses the whole decoder rather than
    // decoding with too coarse a bit clock.
    if (u.samplesPerBit < 2) {
        error = detail::tooFast("baud rate");
        return nullptr;
    }
    return std::make_unique<UartDecoder>(u);
}

} // namespace

const Protocol& uartProtocol()
{
    // Built once on the first call and returned by reference. The keys here must match those make
    // reads (rx, baud, bits, parity, stop, order, inverted); the fallbacks give 115200 baud, 8
    // data bits, no parity, 1 stop bit, LSB first.
    static const Protocol p{
        .id = "uart",
        .title = "UART",
        .settings = {{.key = "rx", .label = "Line", .type = SettingType::Channel, .required = true},
                     {.key = "baud", .label = "Baud rate", .type = SettingType::Integer, .required = true,
                      .fallback = "115200", .min = 1, .max = 100000000},
                     {.key = "bits", .label = "Data bits", .type = SettingType::Integer, .fallback = "8", .min = 5,
                      .max = 16},
                     {.key = "parity", .label = "Parity", .type = SettingType::Choice, .fallback = "none",
                      .choices = {"none", "odd", "even", "mark", "space"}},
                     {.key = "stop", .label = "Stop bits", .type = SettingType::Integer, .fallback = "1", .min = 1,
                      .max = 2},
                     {.key = "order", .label = "Bit order", .type = SettingType::Choice, .fallback = "lsb",
                      .choices = {"lsb", "msb"}},
                     {.key = "inverted", .label = "Inverted levels", .type = SettingType::Choice, .fallback = "no",
                      .choices = {"no", "yes"}}},
        .kinds = detail::classicKinds(),
        .flags = detail::classicFlags(),
        .quietFlags = detail::kClassicQuietFlags,
        .needsTime = true,
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
