#pragma once
// Decoders on top of a byte decoder (Modbus over UART, SMBus and EEPROM over
// I2C, flash commands over SPI). Each comes in two forms of one id: stacked
// on an instance named by on=NAME, or on lines of its own, where it runs the
// byte decoder itself; the keys given choose the form.
#include "bits.h"
#include "classic.h"

#include <string>
#include <string_view>
#include <vector>

namespace nx::protocols::detail {

// The lower decoder's kinds and flags by name, so that any byte decoder
// with these names (the I2C, UART and SPI protocols) can carry the upper one.
struct LowerKinds {
    int start = -1, restart = -1, stop = -1, address = -1, data = -1;
    std::uint32_t read = 0, ack = 0;

    LowerKinds(const std::vector<std::string>& kinds, const std::vector<std::string>& flags)
    {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const int i = static_cast<int>(k);
            const std::string& n = kinds[k];
            (n == "start" ? start : n == "repeated-start" ? restart : n == "stop" ? stop
                                   : n == "address"      ? address : n == "data" ? data : dummy) = i;
        }
        for (std::size_t k = 0; k < flags.size() && k < 32; ++k) {
            if (flags[k] == "read")
                read = 1u << k;
            else if (flags[k] == "ACK")
                ack = 1u << k;
        }
    }

private:
    int dummy = -1;
};

// The lower frames a stacked decoder reads: its lower instance's, or those
// of `run` on the capture's lines in the form without on=.
template <typename Run>
void withLower(const Input& input, Frames& scratch, Run run, auto&& use)
{
    if (input.lower != nullptr && input.lowerKinds != nullptr && input.lowerFlags != nullptr) {
        use(*input.lower, LowerKinds(*input.lowerKinds, *input.lowerFlags));
        return;
    }
    run(input, scratch);
    use(scratch, LowerKinds(classicKinds(), classicFlags()));
}

// The form that reads lines: the description without on=, the line keys
// and `alsoRequired` required.
inline Protocol linesForm(const Protocol& stacked, bool needsTime, const std::vector<std::string>& alsoRequired = {})
{
    Protocol p = stacked;
    p.settings.clear();
    for (SettingSpec s : stacked.settings) {
        if (s.type == SettingType::Instance)
            continue;
        if (s.type == SettingType::Channel || s.type == SettingType::Channels)
            s.required = true;
        for (const std::string& k : alsoRequired)
            if (s.key == k)
                s.required = true;
        p.settings.push_back(s);
    }
    p.needsTime = needsTime;
    return p;
}

// "0x" and two hex digits.
inline std::string hexByte(unsigned v)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(v >> 4) & 15u] + digits[v & 15u];
}

} // namespace nx::protocols::detail
