// Serial Wire Debug: SWDIO read at each rising edge of SWCLK. A packet is
// an eight-bit request (start, APnDP, RnW, A[2:3], even parity, stop 0,
// park 1), a turnaround, a three-bit acknowledgement (LSB first) and, after
// an OK, 32 data bits with their even parity: read by the host before a
// turnaround, written by it after one. Fifty or more clocks with SWDIO high
// are a line reset.
#include "../src/clocked.h"
#include "../src/modules.h"
#include "../src/texts.h"

#include <cstdio>

namespace nx::protocols {
namespace {

enum Kind : std::uint8_t { kRequest, kAck, kData, kTurnaround, kLineReset };
enum Flag : std::uint32_t { kParityError = 1u << 0 };

constexpr std::size_t kResetClocks = 50;

class SwdDecoder final : public Decoder {
public:
    SwdDecoder(int clk, int io) : clk_(clk), io_(1u << io) {}

    void decode(const Input& input, Frames& out) override
    {
        detail::ClockEdges e(input.samples, clk_, true, input.cancel);
        out.rows.reserve(out.rows.size() + input.samples.size() / 32 + 16);
        std::size_t k = 0;
        while (e.has(k)) {
            e.drop(k);
            if (!e.level(k, io_)) {
                ++k;
                continue;
            }
            std::size_t run = 1;
            while (e.has(k + run) && e.level(k + run, io_))
                ++run;
            if (run >= kResetClocks) {
                out.rows.push_back(detail::row(kLineReset, e.at(k), end(e, k + run - 1)));
                k += run;
                continue;
            }
            if (!e.has(k + 7) || e.level(k + 6, io_) || !e.level(k + 7, io_)) {
                ++k; // not a request: no stop and park bits where they belong
                continue;
            }
            k = packet(e, k, out);
        }
    }

private:
    // The sample before edge k + 1 (or edge k's own at the capture's end).
    static std::uint32_t end(detail::ClockEdges& e, std::size_t k)
    {
        return e.has(k + 1) ? e.at(k + 1) - 1 : e.at(k);
    }

    std::uint32_t bits(detail::ClockEdges& e, std::size_t k, int count) const
    {
        std::uint32_t v = 0;
        for (int b = 0; b < count; ++b)
            if (e.level(k + static_cast<std::size_t>(b), io_))
                v |= 1u << b;
        return v;
    }

    // Decodes the packet whose request starts at edge k; returns the edge after it.
    std::size_t packet(detail::ClockEdges& e, std::size_t k, Frames& out)
    {
        const std::uint32_t req = bits(e, k, 8);
        const bool ap = (req >> 1) & 1u;
        const bool read = (req >> 2) & 1u;
        const std::uint32_t addr = ((req >> 3) & 3u) << 2;
        const bool parityOk = (__builtin_popcount((req >> 1) & 0x1Fu) & 1) == 0;
        texts_.add(out, detail::row(kRequest, e.at(k), end(e, k + 7), 0, 0, parityOk ? 0u : kParityError),
                   (req >> 1) & 0xFu, [&] {
                       char text[24];
                       std::snprintf(text, sizeof text, "%s %c 0x%X", ap ? "AP" : "DP", read ? 'R' : 'W', addr);
                       return std::string(text);
                   });
        if (!e.has(k + 11)) {
            if (e.has(k + 8))
                out.rows.push_back(detail::row(kTurnaround, e.at(k + 8), end(e, k + 8)));
            return k + 8;
        }
        out.rows.push_back(detail::row(kTurnaround, e.at(k + 8), end(e, k + 8)));
        const std::uint32_t ack = bits(e, k + 9, 3);
        const char* name = ack == 1 ? "OK" : ack == 2 ? "WAIT" : ack == 4 ? "FAULT" : "none";
        texts_.add(out, detail::row(kAck, e.at(k + 9), end(e, k + 11)), 16 + ack, [name] { return std::string(name); });
        std::size_t next = k + 12;
        if (ack == 2 || ack == 4 || (ack == 1 && !read)) {
            if (!e.has(next))
                return next;
            out.rows.push_back(detail::row(kTurnaround, e.at(next), end(e, next)));
            ++next;
        }
        if (ack != 1)
            return next;
        if (!e.has(next + 32))
            return next + 33; // the capture ends inside the data
        const std::uint32_t data = bits(e, next, 32);
        const bool parity = e.level(next + 32, io_);
        const bool ok = ((__builtin_popcount(data) & 1) != 0) == parity;
        out.rows.push_back(detail::row(kData, e.at(next), end(e, next + 32), data, 32, ok ? 0u : kParityError));
        next += 33;
        if (read && e.has(next)) {
            out.rows.push_back(detail::row(kTurnaround, e.at(next), end(e, next)));
            ++next;
        }
        return next;
    }

    int clk_;
    std::uint32_t io_;
    detail::SharedTexts<24> texts_;
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    return std::make_unique<SwdDecoder>(s.channel("clk"), s.channel("io"));
}

} // namespace

const Protocol& swdProtocol()
{
    static const Protocol p{
        .id = "swd",
        .title = "SWD",
        .settings = {{.key = "clk", .label = "SWCLK", .type = SettingType::Channel, .required = true},
                     {.key = "io", .label = "SWDIO", .type = SettingType::Channel, .required = true}},
        .kinds = {"request", "ack", "data", "turnaround", "line-reset"},
        .flags = {"parity-error"},
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
