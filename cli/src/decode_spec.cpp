/*
 * Parses the value of one --i2c, --uart, --spi or --decoder option into a DecoderSpec. --decoder
 * goes to the decoder framework's instance parser. The other options are split at commas into
 * positional fields, where trailing fields are optional and fill in order, and any field left out
 * keeps DecoderSpec's default. Every failure leaves a message naming the option and the bad field.
 * nameProtocolSpecs runs after every option is read, giving the framework instances names that
 * avoid the names of I2C, UART and SPI.
 */
#include "decode_spec.h"

#include "options.h"
#include "text_fields.h"

#include <nx/script/ScriptDecoders.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace nx::cli {
namespace {

// A channel label, or -1 for "none" when allowed; false when neither.
bool channel(const std::string& text, bool noneAllowed, int& out)
{
    // "none" is matched case-insensitively. Any other text must be a label that channelFromLabel
    // maps to 0 or more.
    if (noneAllowed && lower(text) == "none") {
        out = -1;
        return true;
    }
    out = channelFromLabel(text);
    return out >= 0;
}

// The order text is case-insensitive, and `msbFirst` is left unchanged on failure.
bool bitOrder(const std::string& text, bool& msbFirst)
{
    const std::string t = lower(text);
    if (t != "lsb" && t != "msb")
        return false;
    msbFirst = t == "msb";
    return true;
}

bool parseI2c(const std::vector<std::string>& p, DecoderSpec& spec, std::string& error)
{
    if (p.size() != 2) {
        error = "--i2c needs SCL,SDA (two channel labels)";
        return false;
    }
    // Both fields must be real channels, and "none" is refused.
    if (!channel(p[0], false, spec.i2c.scl) || !channel(p[1], false, spec.i2c.sda)) {
        error = "--i2c: channels are labels A0..A15, B0..B15";
        return false;
    }
    if (spec.i2c.scl == spec.i2c.sda) {
        error = "--i2c: SCL and SDA must be different channels";
        return false;
    }
    return true;
}

bool parseUart(const std::vector<std::string>& p, DecoderSpec& spec, std::string& error)
{
    using nx::decode::Parity;
    auto& u = spec.uart;
    if (p.size() < 2 || p.size() > 7) {
        error = "--uart needs CH,BAUD[,BITS[,PARITY[,STOP[,lsb|msb[,inverted]]]]]";
        return false;
    }
    if (!channel(p[0], false, u.channel)) {
        error = "--uart: '" + p[0] + "' is not a channel label (A0..A15, B0..B15)";
        return false;
    }
    long long n = 0;
    // The baud rate is taken as a whole number from 1 to 100000000 and stored as a double in
    // `spec.baud`, not in `u`.
    if (!parseInt(p[1], 1, 100'000'000, n)) {
        error = "--uart: the baud rate must be a whole number from 1 to 100000000, not '" + p[1] + "'";
        return false;
    }
    spec.baud = static_cast<double>(n);
    if (p.size() > 2) {
        if (!parseInt(p[2], 5, 16, n)) {
            error = "--uart: data bits must be 5 to 16, not '" + p[2] + "'";
            return false;
        }
        u.dataBits = static_cast<int>(n);
    }
    if (p.size() > 3) {
        // A parity matches its full name or its first letter, so "o" gives odd and "S" gives
        // space. The index is cast straight to Parity, so the order of this table must follow the
        // enum's order.
        static const char* names[] = {"none", "odd", "even", "mark", "space"};
        int found = -1;
        for (int i = 0; i < 5; ++i)
            if (lower(p[3]) == names[i] || lower(p[3]) == std::string(1, names[i][0]))
                found = i;
        if (found < 0) {
            error = "--uart: parity is none, odd, even, mark or space, not '" + p[3] + "'";
            return false;
        }
        u.parity = static_cast<Parity>(found);
    }
    if (p.size() > 4) {
        if (!parseInt(p[4], 1, 2, n)) {
            error = "--uart: stop bits are 1 or 2, not '" + p[4] + "'";
            return false;
        }
        u.stopBits = static_cast<int>(n);
    }
    if (p.size() > 5 && !bitOrder(p[5], u.msbFirst)) {
        error = "--uart: bit order is lsb or msb, not '" + p[5] + "'";
        return false;
    }
    if (p.size() > 6) {
        if (lower(p[6]) != "inverted") {
            error = "--uart: the last field may only be 'inverted', not '" + p[6] + "'";
            return false;
        }
        u.inverted = true;
    }
    return true;
}

bool parseSpi(const std::vector<std::string>& p, DecoderSpec& spec, std::string& error)
{
    auto& s = spec.spi;
    // CLK, MOSI, MISO and CS are required, and up to four more fields are optional, which gives 4
    // to 8 parts in all.
    if (p.size() < 4 || p.size() > 8) {
        error = "--spi needs CLK,MOSI,MISO,CS|none[,MODE[,BITS[,lsb|msb[,cs-high]]]]";
        return false;
    }
    int cs = -1;
    if (!channel(p[0], false, s.clock) || !channel(p[1], true, spec.mosi) ||
        !channel(p[2], true, spec.miso) || !channel(p[3], true, cs)) {
        error = "--spi: channels are labels A0..A15, B0..B15 (MOSI, MISO and CS may be 'none')";
        return false;
    }
    // Only one of the two data lines may be "none", so at least one SPI line is decoded.
    if (spec.mosi < 0 && spec.miso < 0) {
        error = "--spi: MOSI and MISO cannot both be 'none'";
        return false;
    }
    // A "none" line is -1 and the clock is at least 0, so "none" never triggers this check.
    if (spec.mosi == s.clock || spec.miso == s.clock || cs == s.clock) {
        error = "--spi: the clock channel cannot also be a data or chip-select line";
        return false;
    }
    // The chip select is stored only after every channel check has passed.
    s.chipSelect = cs;
    long long n = 0;
    if (p.size() > 4) {
        if (!parseInt(p[4], 0, 3, n)) {
            error = "--spi: the mode is 0..3, not '" + p[4] + "'";
            return false;
        }
        s.mode = static_cast<int>(n);
    }
    if (p.size() > 5) {
        if (!parseInt(p[5], 4, 32, n)) {
            error = "--spi: the frame length is 4 to 32 bits, not '" + p[5] + "'";
            return false;
        }
        s.frameBits = static_cast<int>(n);
    }
    if (p.size() > 6 && !bitOrder(p[6], s.msbFirst)) {
        error = "--spi: bit order is lsb or msb, not '" + p[6] + "'";
        return false;
    }
    if (p.size() > 7) {
        if (lower(p[7]) != "cs-high") {
            error = "--spi: the last field may only be 'cs-high', not '" + p[7] + "'";
            return false;
        }
        s.csActiveHigh = true;
    }
    return true;
}

} // namespace

bool parseDecoderSpec(const std::string& option, const std::string& value, DecoderSpec& spec,
                      std::string& error)
{
    // The spec is reset first, so no field of an earlier parse carries over.
    spec = DecoderSpec{};
    if (option == "--decoder") {
        spec.kind = DecoderSpec::Kind::Protocol;
        nx::script::enableScriptDecoders();
        auto instance = nx::protocols::parseInstance(value, error);
        if (!instance) {
            error = "--decoder " + error;
            return false;
        }
        spec.instance = std::move(*instance);
        return true;
    }
    const auto parts = split(value, ',');
    if (option == "--i2c") {
        spec.kind = DecoderSpec::Kind::I2c;
        return parseI2c(parts, spec, error);
    }
    if (option == "--uart") {
        spec.kind = DecoderSpec::Kind::Uart;
        return parseUart(parts, spec, error);
    }
    // Any option other than the three named above is parsed as --spi, so callers should pass only
    // the four documented names.
    spec.kind = DecoderSpec::Kind::Spi;
    return parseSpi(parts, spec, error);
}

bool nameProtocolSpecs(std::vector<DecoderSpec>& specs, std::string& error)
{
    // The framework instances are gathered in command-line order. I2C, UART and SPI add their
    // names to `taken`, one for each spec.
    std::vector<nx::protocols::Instance> instances;
    // --i2c, --uart and --spi list under their decoder's name: a framework
    // instance given beside them is named after it ("UART2").
    std::vector<std::string> taken;
    for (const DecoderSpec& s : specs) {
        if (s.kind == DecoderSpec::Kind::Protocol)
            instances.push_back(s.instance);
        else
            taken.push_back(s.kind == DecoderSpec::Kind::I2c ? "I2C" : s.kind == DecoderSpec::Kind::Uart ? "UART" : "SPI");
    }
    if (!nx::protocols::nameInstances(instances, taken, error)) {
        error = "--decoder " + error;
        return false;
    }
    // `k` walks the named instances back into the specs in the same order they were gathered.
    std::size_t k = 0;
    for (DecoderSpec& s : specs)
        if (s.kind == DecoderSpec::Kind::Protocol)
            s.instance = std::move(instances[k++]);
    return true;
}

} // namespace nx::cli
