// SMBus and PMBus over I2C: in a transaction (start to stop), the first byte
// written after the address is the command, named when PMBus names it; the
// bytes after it are data; with packet error checking the last byte of a
// transaction of two bytes or more is the PEC, a CRC-8 (polynomial 0x07,
// register starting at 0) of every byte before it, addresses included.
#include "../src/modules.h"
#include "../src/stacked.h"
#include "../src/texts.h"

#include <nx/decode/decoders.h>

namespace nx::protocols {
namespace {

// Groups I2C address and data rows into transactions bounded by start or stop rows. Within each
// one it labels the first byte written after the address as a command, the following bytes as data
// and, with PEC checking on, the last byte as a PEC. decode passes withLower two lambdas: one runs
// the I2C decoder on scl/sda, and the other collects the lower rows as Items and passes each
// finished group to transaction. transaction recomputes the CRC-8 over every item before the PEC,
// address bytes included. commands_ keeps one shared text per command byte.
enum Kind : std::uint8_t { kCommand, kData, kPec };
enum Flag : std::uint32_t { kPecError = 1u << 0 };

const char* commandName(unsigned c)
{
    switch (c) {
    case 0x00: return "PAGE";
    case 0x01: return "OPERATION";
    case 0x02: return "ON_OFF_CONFIG";
    case 0x03: return "CLEAR_FAULTS";
    case 0x04: return "PHASE";
    case 0x10: return "WRITE_PROTECT";
    case 0x11: return "STORE_DEFAULT_ALL";
    case 0x12: return "RESTORE_DEFAULT_ALL";
    case 0x19: return "CAPABILITY";
    case 0x1B: return "SMBALERT_MASK";
    case 0x20: return "VOUT_MODE";
    case 0x21: return "VOUT_COMMAND";
    case 0x22: return "VOUT_TRIM";
    case 0x23: return "VOUT_CAL_OFFSET";
    case 0x24: return "VOUT_MAX";
    case 0x25: return "VOUT_MARGIN_HIGH";
    case 0x26: return "VOUT_MARGIN_LOW";
    case 0x27: return "VOUT_TRANSITION_RATE";
    case 0x29: return "VOUT_SCALE_LOOP";
    case 0x33: return "FREQUENCY_SWITCH";
    case 0x35: return "VIN_ON";
    case 0x36: return "VIN_OFF";
    case 0x40: return "VOUT_OV_FAULT_LIMIT";
    case 0x41: return "VOUT_OV_FAULT_RESPONSE";
    case 0x42: return "VOUT_OV_WARN_LIMIT";
    case 0x43: return "VOUT_UV_WARN_LIMIT";
    case 0x44: return "VOUT_UV_FAULT_LIMIT";
    case 0x46: return "IOUT_OC_FAULT_LIMIT";
    case 0x4A: return "IOUT_OC_WARN_LIMIT";
    case 0x4F: return "OT_FAULT_LIMIT";
    case 0x51: return "OT_WARN_LIMIT";
    case 0x55: return "VIN_OV_FAULT_LIMIT";
    case 0x59: return "VIN_UV_FAULT_LIMIT";
    case 0x78: return "STATUS_BYTE";
    case 0x79: return "STATUS_WORD";
    case 0x7A: return "STATUS_VOUT";
    case 0x7B: return "STATUS_IOUT";
    case 0x7C: return "STATUS_INPUT";
    case 0x7D: return "STATUS_TEMPERATURE";
    case 0x7E: return "STATUS_CML";
    case 0x80: return "STATUS_MFR_SPECIFIC";
    case 0x88: return "READ_VIN";
    case 0x89: return "READ_IIN";
    case 0x8B: return "READ_VOUT";
    case 0x8C: return "READ_IOUT";
    case 0x8D: return "READ_TEMPERATURE_1";
    case 0x8E: return "READ_TEMPERATURE_2";
    case 0x94: return "READ_DUTY_CYCLE";
    case 0x95: return "READ_FREQUENCY";
    case 0x96: return "READ_POUT";
    case 0x97: return "READ_PIN";
    case 0x98: return "PMBUS_REVISION";
    case 0x99: return "MFR_ID";
    case 0x9A: return "MFR_MODEL";
    case 0x9B: return "MFR_REVISION";
    case 0x9C: return "MFR_LOCATION";
    case 0x9D: return "MFR_DATE";
    case 0x9E: return "MFR_SERIAL";
    default: return nullptr;
    }
}

// Folds one byte into the CRC, most significant bit first; transaction chains it starting from 0
// across the items of a transaction.
std::uint8_t crc8(std::uint8_t crc, unsigned byte)
{
    crc = static_cast<std::uint8_t>(crc ^ byte);
    for (int b = 0; b < 8; ++b)
        crc = static_cast<std::uint8_t>((crc & 0x80u) != 0 ? (crc << 1) ^ 0x07u : crc << 1);
    return crc;
}

struct Item {
    bool address;
    unsigned value; // data byte, or the address byte as sent (address << 1 | R/W)
    std::uint32_t start, end;
};

class SmbusDecoder final : public Decoder {
public:
    SmbusDecoder(nx::decode::I2cSettings i2c, bool pec) : i2c_(i2c), pec_(pec) {}

    void decode(const Input& input, Frames& out) override
    {
        Frames scratch;
        detail::withLower(
            input, scratch,
            [this](const Input& in, Frames& f) {
                detail::appendClassic(nx::decode::decodeI2c(in.samples, i2c_, {in.cancel}), 8, f);
            },
            [&](const Frames& lower, const detail::LowerKinds& k) {
                // At most a row a byte below: room made once, not by doubling.
                out.rows.reserve(out.rows.size() + lower.rows.size());
                std::vector<Item> t;
                for (const Frame& f : lower.rows) {
                    // Each start or stop row closes the items gathered so far; transaction ignores
                    // an empty group, so back-to-back markers do no harm.
                    if (f.kind == k.start || f.kind == k.stop) {
                        transaction(t, out);
                        t.clear();
                    } else if (f.kind == k.address) {
                        // The address is rebuilt as sent on the wire; for example, address 0x5A on
                        // a read becomes (0x5A << 1) | 1 = 0xB5, the value the PEC must cover.
                        const unsigned rw = (f.flags & k.read) != 0 ? 1u : 0u;
                        t.push_back({true, static_cast<unsigned>((f.value & 0x7Fu) << 1 | rw), f.start, f.end});
                    } else if (f.kind == k.data) {
                        t.push_back({false, static_cast<unsigned>(f.value & 0xFFu), f.start, f.end});
                    }
                }
                // Items left after the last start or stop at the capture end still form a
                // transaction.
                transaction(t, out);
            });
    }

private:
    void transaction(const std::vector<Item>& t, Frames& out)
    {
        // Counts the data bytes and records the index of the last one, which is the PEC position.
        std::size_t bytes = 0;
        std::size_t last = 0;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (!t[i].address) {
                ++bytes;
                last = i;
            }
        // A group with no data bytes, or one that does not begin with an address, produces no rows
        // at all.
        if (bytes == 0 || !t.front().address)
            return;
        // A single data byte is never treated as a PEC, so a one-byte write appears only as a
        // command.
        const bool withPec = pec_ && bytes >= 2;
        // The direction comes from the first address only; a later address with read set, after a
        // repeated start with no start row between, does not change it.
        const bool write = (t.front().value & 1u) == 0;
        std::uint8_t crc = 0;
        bool first = true;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const Item& it = t[i];
            // For example, with items address, command, data and PEC, the PEC is compared with the
            // CRC of the first three bytes; any item after the last data byte is not shown.
            if (withPec && i == last) {
                out.rows.push_back(detail::row(kPec, it.start, it.end, it.value, 8, it.value == crc ? 0u : kPecError));
                break;
            }
            // Address bytes enter the CRC but get no row of their own here.
            crc = crc8(crc, it.value);
            if (it.address)
                continue;
            // Only a transaction that starts with a write has a command; in a read, every byte is
            // data.
            if (first && write) {
                const unsigned v = it.value;
                commands_.add(out, detail::row(kCommand, it.start, it.end), v, [v] {
                    std::string text = detail::hexByte(v);
                    if (const char* name = commandName(v))
                        text += std::string(" ") + name;
                    return text;
                });
            } else {
                out.rows.push_back(detail::row(kData, it.start, it.end, it.value, 8));
            }
            first = false;
        }
    }

    nx::decode::I2cSettings i2c_;
    bool pec_;
    // Texts keyed by the command byte, built by the lambda given to add.
    detail::SharedTexts<256> commands_;
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    nx::decode::I2cSettings i2c;
    // Without scl, i2c stays default-constructed, and sda is not read.
    if (s.has("scl")) {
        i2c.scl = s.channel("scl");
        i2c.sda = s.channel("sda");
    }
    // PEC checking is on only for the exact text "on", which is also the fallback.
    return std::make_unique<SmbusDecoder>(i2c, s.text("pec") == "on");
}

} // namespace

const Protocol& smbusProtocol()
{
    static const Protocol p{
        .id = "smbus",
        .title = "SMBus",
        .settings = {{.key = "on", .label = "Bytes of (an I2C)", .type = SettingType::Instance},
                     {.key = "scl", .label = "SCL (without an I2C)", .type = SettingType::Channel},
                     {.key = "sda", .label = "SDA (without an I2C)", .type = SettingType::Channel},
                     {.key = "pec", .label = "Packet error checking", .type = SettingType::Choice, .fallback = "on",
                      .choices = {"on", "off"}}},
        .kinds = {"command", "data", "pec"},
        .flags = {"pec-error"},
        .make = make,
    };
    return p;
}

const Protocol& smbusLinesProtocol()
{
    static const Protocol p = detail::linesForm(smbusProtocol(), false);
    return p;
}

} // namespace nx::protocols
