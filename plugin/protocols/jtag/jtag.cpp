// JTAG (IEEE 1149.1): the TAP controller followed through TMS at each rising
// edge of TCK. Its state is unknown at the start of a capture until five
// clocks with TMS high, which reach Test-Logic-Reset from any state. TDI
// (and TDO) bits are taken at the rising edges on which the controller is in
// Shift-IR or Shift-DR, the first bit shifted the least significant.
#include "../src/clocked.h"
#include "../src/modules.h"
#include "../src/texts.h"

#include <array>
#include <cstdio>

namespace nx::protocols {
namespace {

enum Kind : std::uint8_t { kState, kIr, kDr, kIrOut, kDrOut };

enum State : std::uint8_t {
    kReset, kIdle, kSelectDr, kCaptureDr, kShiftDr, kExit1Dr, kPauseDr, kExit2Dr, kUpdateDr,
    kSelectIr, kCaptureIr, kShiftIr, kExit1Ir, kPauseIr, kExit2Ir, kUpdateIr, kUnknown
};

constexpr std::array<const char*, 16> kNames = {
    "Test-Logic-Reset", "Run-Test/Idle", "Select-DR-Scan", "Capture-DR", "Shift-DR", "Exit1-DR",
    "Pause-DR",         "Exit2-DR",      "Update-DR",      "Select-IR-Scan", "Capture-IR", "Shift-IR",
    "Exit1-IR",         "Pause-IR",      "Exit2-IR",       "Update-IR"};

// The next state for TMS low and TMS high.
constexpr std::array<std::array<State, 2>, 16> kNext = {{
    {kIdle, kReset},        {kIdle, kSelectDr},     {kCaptureDr, kSelectIr}, {kShiftDr, kExit1Dr},
    {kShiftDr, kExit1Dr},   {kPauseDr, kUpdateDr},  {kPauseDr, kExit2Dr},    {kShiftDr, kUpdateDr},
    {kIdle, kSelectDr},     {kCaptureIr, kReset},   {kShiftIr, kExit1Ir},    {kShiftIr, kExit1Ir},
    {kPauseIr, kUpdateIr},  {kPauseIr, kExit2Ir},   {kShiftIr, kUpdateIr},   {kIdle, kSelectDr},
}};

class JtagDecoder final : public Decoder {
public:
    JtagDecoder(int tck, int tms, int tdi, int tdo)
        : tck_(tck), tms_(1u << tms), tdi_(1u << tdi), tdo_(tdo >= 0 ? 1u << tdo : 0u)
    {
    }

    void decode(const Input& input, Frames& out) override
    {
        detail::ClockEdges e(input.samples, tck_, true, input.cancel);
        out.rows.reserve(out.rows.size() + input.samples.size() / 16 + 16); // address space; pages as rows come
        State state = kUnknown;
        int ones = 0;
        std::uint32_t entered = 0;
        std::size_t k = 0;
        for (; e.has(k); ++k) {
            e.drop(k);
            const std::uint32_t w = e.word(k);
            const bool tms = (w & tms_) != 0;
            if (state == kUnknown) {
                ones = tms ? ones + 1 : 0;
                if (ones == 5) {
                    state = kReset;
                    entered = e.at(k);
                }
                continue;
            }
            if (state == kShiftDr || state == kShiftIr) {
                if (in_.empty())
                    shiftStart_ = e.at(k);
                in_.push_back((w & tdi_) != 0);
                outBits_.push_back((w & tdo_) != 0);
            }
            const State next = kNext[state][tms ? 1 : 0];
            if (next == state)
                continue;
            emitState(out, state, entered, e.at(k) - 1);
            if (!in_.empty())
                emitShift(out, state == kShiftIr, e.has(k + 1) ? e.at(k + 1) - 1 : e.at(k));
            state = next;
            entered = e.at(k);
        }
        if (state == kUnknown || e.size() == 0)
            return;
        emitState(out, state, entered, e.size() - 1);
        if (!in_.empty())
            emitShift(out, state == kShiftIr, e.size() - 1);
    }

private:
    void emitState(Frames& out, State s, std::uint32_t start, std::uint32_t end)
    {
        names_.add(out, detail::row(kState, start, end < start ? start : end), s, [s] { return std::string(kNames[s]); });
    }

    void emitShift(Frames& out, bool ir, std::uint32_t end)
    {
        out.addText(detail::row(ir ? kIr : kDr, shiftStart_, end), shifted(in_));
        if (tdo_ != 0)
            out.addText(detail::row(ir ? kIrOut : kDrOut, shiftStart_, end), shifted(outBits_));
        in_.clear();
        outBits_.clear();
    }

    // "0x1F/5": the bits as hex, the first shifted the least significant, and their count.
    static std::string shifted(const std::vector<bool>& bits)
    {
        if (bits.size() > 64)
            return detail::hexOfBits(bits) + "/" + std::to_string(bits.size());
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < bits.size(); ++k)
            v |= static_cast<std::uint64_t>(bits[k]) << k;
        char buf[40];
        const int digits = bits.empty() ? 1 : static_cast<int>((bits.size() + 3) / 4);
        const int len = std::snprintf(buf, sizeof buf, "0x%0*llX/%zu", digits, static_cast<unsigned long long>(v),
                                      bits.size());
        return std::string(buf, static_cast<std::size_t>(len));
    }

    int tck_;
    std::uint32_t tms_, tdi_, tdo_;
    std::vector<bool> in_, outBits_;
    std::uint32_t shiftStart_ = 0;
    detail::SharedTexts<16> names_;
};

std::unique_ptr<Decoder> make(const Settings& s, double, std::string&)
{
    return std::make_unique<JtagDecoder>(s.channel("tck"), s.channel("tms"), s.channel("tdi"),
                                         s.has("tdo") ? s.channel("tdo") : -1);
}

} // namespace

const Protocol& jtagProtocol()
{
    static const Protocol p{
        .id = "jtag",
        .title = "JTAG",
        .settings = {{.key = "tck", .label = "TCK", .type = SettingType::Channel, .required = true},
                     {.key = "tms", .label = "TMS", .type = SettingType::Channel, .required = true},
                     {.key = "tdi", .label = "TDI", .type = SettingType::Channel, .required = true},
                     {.key = "tdo", .label = "TDO", .type = SettingType::Channel}},
        .kinds = {"state", "ir", "dr", "ir-out", "dr-out"},
        .flags = {},
        .make = make,
    };
    return p;
}

} // namespace nx::protocols
