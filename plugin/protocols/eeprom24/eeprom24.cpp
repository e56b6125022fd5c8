// 24xx serial EEPROMs over I2C (device addresses 0x50 to 0x57): a write
// sends the memory address (one or two bytes) and the bytes to store; a
// random read sends the address, then reads after a repeated start; a read
// without an address continues where the device's address counter stands,
// which the decoder follows per device.
#include "../src/modules.h"
#include "../src/stacked.h"

#include <nx/decode/decoders.h>

#include <array>
#include <cstdio>

namespace nx::protocols {
namespace {

// Row kinds, by index into the protocol's kinds: "write" and "read".
enum Kind : std::uint8_t { kWrite, kRead };

// One item of an I2C transaction: for an address, `value` is the 7-bit device address and `read`
// its direction; for data, `value` is the byte.
struct Item {
    bool address;
    bool read;
    unsigned value;
    std::uint32_t start, end;
};

class EepromDecoder final : public Decoder {
public:
    EepromDecoder(nx::decode::I2cSettings i2c, int addressBytes) : i2c_(i2c), addressBytes_(addressBytes) {}

    void decode(const Input& input, Frames& out) override
    {
        // A counter of -1 means the device's address counter is not known, so a read shows "@?:"
        // until a write sets it; this restarts on every decode.
        counter_.fill(-1);
        Frames scratch;
        detail::withLower(
            input, scratch,
            [this](const Input& in, Frames& f) {
                // The first callback decodes I2C from the samples into `scratch`; the second walks
                // the lower frames it is given, using the kind indexes in `k`.
                detail::appendClassic(nx::decode::decodeI2c(in.samples, i2c_, {in.cancel}), 8, f);
            },
            [&](const Frames& lower, const detail::LowerKinds& k) {
                std::vector<Item> t;
                for (const Frame& f : lower.rows) {
                    // A start or a stop ends the items gathered so far, which are decoded as one
                    // transaction before a new one is gathered.
                    if (f.kind == k.start || f.kind == k.stop) {
                        transaction(t, out);
                        t.clear();
                    } else if (f.kind == k.address) {
                        t.push_back({true, (f.flags & k.read) != 0, static_cast<unsigned>(f.value & 0x7Fu), f.start,
                                     f.end});
                    } else if (f.kind == k.data) {
                        t.push_back({false, false, static_cast<unsigned>(f.value & 0xFFu), f.start, f.end});
                    }
                }
                // Items after the last start or stop still form a transaction.
                transaction(t, out);
            });
    }

private:
    void transaction(const std::vector<Item>& t, Frames& out)
    {
        // Only transactions that open with a device address 0x50 to 0x57 are decoded: the mask
        // keeps address bits 6 to 3. For example, 0x53 & 0x78 = 0x50, and the device is 0x53 & 7 =
        // 3.
        if (t.empty() || !t.front().address || (t.front().value & 0x78u) != 0x50u)
            return;
        const unsigned device = t.front().value & 7u;
        std::size_t i = 0;
        while (i < t.size()) {
            const Item& a = t[i];
            // An address of another device inside the transaction ends its decoding; parts already
            // emitted stay.
            if (!a.address || a.value != t.front().value)
                return;
            std::size_t j = i + 1;
            std::vector<const Item*> bytes;
            for (; j < t.size() && !t[j].address; ++j)
                bytes.push_back(&t[j]);
            if (!a.read) {
                if (bytes.size() < static_cast<std::size_t>(addressBytes_))
                    return;
                // The memory address is read high byte first: the bytes 0x01 0x20 give 0x0120.
                unsigned at = 0;
                for (int b = 0; b < addressBytes_; ++b)
                    at = at << 8 | bytes[static_cast<std::size_t>(b)]->value;
                // The counter is set even when no data follows, so a later read without an address
                // continues from here.
                counter_[device] = static_cast<int>(at);
                const std::size_t data = bytes.size() - static_cast<std::size_t>(addressBytes_);
                if (data > 0) {
                    const std::vector<const Item*> stored(bytes.begin() + addressBytes_, bytes.end());
                    emit(kWrite, a.start, bytes.back()->end, static_cast<int>(at), stored, out);
                    // After 4 bytes are written at 0x0120 the counter stands at 0x0124; it is not
                    // wrapped.
                    counter_[device] = static_cast<int>(at + data);
                } else if (j < t.size()) {
                    readStart_ = a.start; // a random read: the row starts with the address written
                    haveStart_ = true;
                }
            } else {
                // A random read's row begins at the address write that came before it.
                const std::uint32_t start = haveStart_ ? readStart_ : a.start;
                haveStart_ = false;
                if (!bytes.empty()) {
                    emit(kRead, start, bytes.back()->end, counter_[device], bytes, out);
                    // A counter that is not known stays unknown after the read.
                    if (counter_[device] >= 0)
                        counter_[device] += static_cast<int>(bytes.size());
                }
            }
            i = j;
        }
        // Clears a random read start that no read used, so it cannot carry into the next
        // transaction.
        haveStart_ = false;
    }

    void emit(Kind kind, std::uint32_t start, std::uint32_t end, int at, const std::vector<const Item*>& bytes,
              Frames& out) const
    {
        char buf[16];
        std::string text;
        if (at >= 0) {
            std::snprintf(buf, sizeof buf, "@0x%04X:", static_cast<unsigned>(at));
            text = buf;
        } else {
            text = "@?:";
        }
        for (const Item* b : bytes) {
            std::snprintf(buf, sizeof buf, " %02X", b->value);
            text += buf;
        }
        out.addText(detail::row(kind, start, end), text);
    }

    nx::decode::I2cSettings i2c_;
    int addressBytes_;
    std::array<int, 8> counter_{};
    std::uint32_t readStart_ = 0;
    bool haveStart_ = false;
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    nx::decode::I2cSettings i2c;
    // Without an "scl" setting the I2C channels stay at their defaults.
    if (s.has("scl")) {
        i2c.scl = s.channel("scl");
        i2c.sda = s.channel("sda");
    }
    return std::make_unique<EepromDecoder>(i2c, static_cast<int>(s.integer("addr-bytes")));
}

} // namespace

const Protocol& eepromProtocol()
{
    static const Protocol p{
        .id = "eeprom24",
        .title = "EEPROM",
        .settings = {{.key = "on", .label = "Bytes of (an I2C)", .type = SettingType::Instance},
                     {.key = "scl", .label = "SCL (without an I2C)", .type = SettingType::Channel},
                     {.key = "sda", .label = "SDA (without an I2C)", .type = SettingType::Channel},
                     {.key = "addr-bytes", .label = "Address bytes", .type = SettingType::Integer, .fallback = "2",
                      .min = 1, .max = 2}},
        .kinds = {"write", "read"},
        .flags = {},
        .make = make,
    };
    return p;
}

const Protocol& eepromLinesProtocol()
{
    static const Protocol p = detail::linesForm(eepromProtocol(), false);
    return p;
}

} // namespace nx::protocols
