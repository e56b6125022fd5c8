// MDIO, the management interface of Ethernet PHYs: MDIO read at each rising
// edge of MDC, a frame of 32 bits after the idle (high) line or its
// preamble of ones, MSB first. Clause 22: start 01, opcode 01 write or 10
// read, PHY and register addresses of five bits, turnaround, 16 data bits.
// Clause 45: start 00, opcode 00 address, 01 write, 11 read or 10 read with
// post-increment, port and device addresses, turnaround, 16 bits of address
// or data. The turnaround's second bit is 0 (driven by the PHY on a read).
#include "../src/clocked.h"
#include "../src/modules.h"

#include <cstdio>

namespace nx::protocols {
namespace {

enum Kind : std::uint8_t { kRead, kWrite, kAddress };
enum Flag : std::uint32_t { kTurnaroundError = 1u << 0 };

class MdioDecoder final : public Decoder {
public:
    MdioDecoder(int mdc, int mdio) : mdc_(mdc), io_(1u << mdio) {}

    void decode(const Input& input, Frames& out) override
    {
        detail::ClockEdges e(input.samples, mdc_, true, input.cancel);
        out.rows.reserve(out.rows.size() + input.samples.size() / 32 + 16);
        std::size_t k = 0;
        std::size_t frameEnd = 0; // the edge after the last frame: a frame may follow at once
        bool prev = false;
        for (; e.has(k); ++k) {
            e.drop(k);
            const bool b = e.level(k, io_);
            const bool canStart = prev || (k == frameEnd && k != 0);
            prev = b;
            if (b || !canStart || !e.has(k + 31))
                continue;
            const std::uint32_t bits = read(e, k);
            const std::uint32_t st = bits >> 30;
            const std::uint32_t op = (bits >> 28) & 3u;
            int kind = -1;
            if (st == 1)
                kind = op == 1 ? kWrite : op == 2 ? kRead : -1;
            else if (st == 0)
                kind = op == 0 ? kAddress : op == 1 ? kWrite : kRead;
            if (kind < 0)
                continue;
            const std::uint32_t phy = (bits >> 23) & 0x1Fu;
            const std::uint32_t reg = (bits >> 18) & 0x1Fu;
            const std::uint32_t ta = (bits >> 16) & 3u;
            const std::uint32_t data = bits & 0xFFFFu;
            const bool taOk = kind == kRead ? (ta & 1u) == 0 : ta == 2;
            char text[48];
            std::snprintf(text, sizeof text, "phy=0x%02X %s=0x%02X %s=0x%04X", phy, st == 1 ? "reg" : "dev", reg,
                          kind == kAddress ? "addr" : "data", data);
            const std::uint32_t end = e.has(k + 32) ? e.at(k + 32) - 1 : e.at(k + 31);
            out.addText(detail::row(static_cast<std::uint8_t>(kind), e.at(k), end, 0, 0,
                                    taOk ? 0u : kTurnaroundError),
                        text);
            k += 31;
            frameEnd = k + 1;
            prev = (bits & 1u) != 0;
        }
    }

private:
    std::uint32_t read(detail::ClockEdges& e, std::size_t k) const
    {
        std::uint32_t v = 0;
        for (std::size_t b = 0; b < 32; ++b)
            v = (v << 1) | (e.level(k + b, io_) ? 1u : 0u);
        return v;
    }

    int mdc_;
    std::uint32_t io_;
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    return std::make_unique<MdioDecoder>(s.channel("mdc"), s.channel("mdio"));
}

} // namespace

const Protocol& mdioProtocol()
{
    static const Protocol p{
        .id = "mdio",
        .title = "MDIO",
        .settings = {{.key = "mdc", .label = "MDC", .type = SettingType::Channel, .required = true},
                     {.key = "mdio", .label = "MDIO", .type = SettingType::Channel, .required = true}},
        .kinds = {"read", "write", "address"},
        .flags = {"turnaround-error"},
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
