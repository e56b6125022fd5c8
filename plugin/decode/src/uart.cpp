// UART: from idle to start edge by scanning, then straight to the middle of
// each bit.
#include "nx/decode/decoders.h"

#include "scan.h"

#include <cmath>

namespace nx::decode {

bool usable(const UartSettings& s)
{
    return detail::validChannel(s.channel) && std::isfinite(s.samplesPerBit) &&
           s.samplesPerBit >= 2.0 && s.samplesPerBit < 1e9 && s.dataBits >= 5 && s.dataBits <= 16 &&
           (s.stopBits == 1 || s.stopBits == 2);
}

namespace {

bool parityOk(Parity parity, std::uint32_t ones, bool bit)
{
    switch (parity) {
    case Parity::Odd: return ((ones + (bit ? 1 : 0)) & 1u) == 1;
    case Parity::Even: return ((ones + (bit ? 1 : 0)) & 1u) == 0;
    case Parity::Mark: return bit;
    case Parity::Space: return !bit;
    case Parity::None: return true;
    }
    return true;
}

} // namespace

Frames decodeUart(Samples samples, const UartSettings& s, DecodeControl control)
{
    Frames out;
    if (!usable(s) || samples.empty()) {
        return out;
    }
    const std::uint32_t* w = samples.data();
    const auto count = static_cast<std::uint32_t>(samples.size());
    out.reserve(detail::frameReserve(count));
    const std::uint32_t bit = 1u << s.channel;
    const std::uint32_t idle = s.inverted ? 0u : bit; // the line at rest (logical 1)
    const int parityBits = s.parity == Parity::None ? 0 : 1;
    const int total = 1 + s.dataBits + parityBits + s.stopBits;
    const double spb = s.samplesPerBit;
    auto logical = [&](std::uint32_t i) { return (w[i] & bit) == idle; };

    detail::CancelCheck cancel(control.cancel);
    std::uint32_t pos = 0;
    while (pos < count) {
        if (cancel.stop(pos)) {
            return out;
        }
        // Wait for the line at rest, then for the start edge.
        const std::uint32_t rest = detail::findChange(w, pos, count, bit, ~idle);
        const std::uint32_t s0 = detail::findChange(w, rest, count, bit, idle);
        if (s0 >= count) {
            break;
        }
        auto at = [&](int k) {
            return static_cast<std::uint64_t>(s0) + static_cast<std::uint64_t>((k + 0.5) * spb);
        };
        const std::uint64_t mid = at(0);
        if (mid < count && logical(static_cast<std::uint32_t>(mid))) {
            pos = static_cast<std::uint32_t>(mid); // a glitch, not a start bit
            continue;
        }
        Frame f;
        f.start = s0;
        f.kind = FrameKind::Data;
        const std::uint64_t frameEnd = s0 + static_cast<std::uint64_t>(total * spb) - 1;
        auto boundary = [&](int k) {
            const std::uint64_t b = s0 + static_cast<std::uint64_t>(k * spb);
            return static_cast<std::uint32_t>(b < count ? b : count);
        };
        f.parts.data = boundary(1);
        f.parts.parity = boundary(1 + s.dataBits);
        f.parts.stop = boundary(1 + s.dataBits + parityBits);
        if (frameEnd >= count || at(total - 1) >= count || mid >= count) {
            // Cut by the end of the capture: the bits that arrived.
            std::uint32_t value = 0;
            int got = 0;
            for (int k = 1; k <= s.dataBits && at(k) < count; ++k, ++got) {
                const bool b = logical(static_cast<std::uint32_t>(at(k)));
                value = s.msbFirst ? (value << 1) | (b ? 1u : 0u) : value | ((b ? 1u : 0u) << got);
            }
            f.value = value;
            f.end = count - 1;
            f.flags = kIncomplete;
            out.push_back(f);
            break;
        }
        std::uint32_t value = 0;
        std::uint32_t ones = 0;
        for (int k = 0; k < s.dataBits; ++k) {
            const bool b = logical(static_cast<std::uint32_t>(at(1 + k)));
            ones += b ? 1u : 0u;
            value = s.msbFirst ? (value << 1) | (b ? 1u : 0u) : value | ((b ? 1u : 0u) << k);
        }
        f.value = value;
        if (parityBits != 0 &&
            !parityOk(s.parity, ones, logical(static_cast<std::uint32_t>(at(1 + s.dataBits))))) {
            f.flags |= kParityError;
        }
        const int firstStop = 1 + s.dataBits + parityBits;
        for (int k = firstStop; k < total; ++k) {
            if (!logical(static_cast<std::uint32_t>(at(k)))) {
                f.flags |= kFramingError;
            }
        }
        f.end = static_cast<std::uint32_t>(frameEnd);
        out.push_back(f);
        pos = static_cast<std::uint32_t>(at(total - 1));
    }
    return out;
}

} // namespace nx::decode
