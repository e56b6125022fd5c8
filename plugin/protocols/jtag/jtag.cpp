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
        // Address space only; pages are touched as rows come. Growing the
        // texts by doubling would copy them onto fresh pages again and again.
        out.rows.reserve(out.rows.size() + input.samples.size() / 16 + 16);
        detail::reserveTexts(out, input.samples.size() / 64 + 16);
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
                if (count_ == 0)
                    shiftStart_ = e.at(k);
                shift((w & tdi_) != 0, (w & tdo_) != 0);
            }
            const State next = kNext[state][tms ? 1 : 0];
            if (next == state)
                continue;
            emitState(out, state, entered, e.at(k) - 1);
            if (count_ != 0)
                emitShift(out, state == kShiftIr, e.has(k + 1) ? e.at(k + 1) - 1 : e.at(k));
            state = next;
            entered = e.at(k);
        }
        if (state == kUnknown || e.size() == 0)
            return;
        emitState(out, state, entered, e.size() - 1);
        if (count_ != 0)
            emitShift(out, state == kShiftIr, e.size() - 1);
    }

private:
    void emitState(Frames& out, State s, std::uint32_t start, std::uint32_t end)
    {
        names_.add(out, detail::row(kState, start, end < start ? start : end), s, [s] { return std::string(kNames[s]); });
    }

    // One shifted bit: the first 64 of a scan in words, longer scans also bit by bit.
    void shift(bool in, bool out)
    {
        if (count_ < 64) {
            inWord_ |= static_cast<std::uint64_t>(in) << count_;
            outWord_ |= static_cast<std::uint64_t>(out) << count_;
        } else {
            if (count_ == 64)
                for (std::size_t k = 0; k < 64; ++k) {
                    in_.push_back(((inWord_ >> k) & 1u) != 0);
                    outBits_.push_back(((outWord_ >> k) & 1u) != 0);
                }
            in_.push_back(in);
            outBits_.push_back(out);
        }
        ++count_;
    }

    void emitShift(Frames& out, bool ir, std::uint32_t end)
    {
        out.addText(detail::row(ir ? kIr : kDr, shiftStart_, end), shifted(inWord_, in_));
        if (tdo_ != 0)
            out.addText(detail::row(ir ? kIrOut : kDrOut, shiftStart_, end), shifted(outWord_, outBits_));
        in_.clear();
        outBits_.clear();
        inWord_ = outWord_ = 0;
        count_ = 0;
    }

    // "0x1F/5": the bits as hex, the first shifted the least significant, and their count.
    std::string shifted(std::uint64_t word, const std::vector<bool>& bits) const
    {
        if (count_ > 64)
            return detail::hexOfBits(bits) + "/" + std::to_string(count_);
        char buf[40];
        char* p = buf;
        *p++ = '0';
        *p++ = 'x';
        for (int d = static_cast<int>((count_ + 3) / 4) - 1; d >= 0; --d)
            *p++ = "0123456789ABCDEF"[(word >> (4 * d)) & 15u];
        *p++ = '/';
        char digits[8];
        int n = 0;
        for (std::size_t c = count_; c != 0; c /= 10)
            digits[n++] = static_cast<char>('0' + c % 10);
        while (n > 0)
            *p++ = digits[--n];
        return std::string(buf, p);
    }

    int tck_;
    std::uint32_t tms_, tdi_, tdo_;
    std::vector<bool> in_, outBits_; // scans longer than 64 bits
    std::uint64_t inWord_ = 0, outWord_ = 0;
    std::size_t count_ = 0;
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
