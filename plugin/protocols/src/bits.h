#pragma once
// Small helpers the protocol modules share: reading one line of the capture
// and stepping through it by bit times.
#include "nx/protocols/protocol.h"

#include "../../decode/src/scan.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace nx::protocols::detail {

using nx::decode::detail::CancelCheck;
using nx::decode::detail::findChange;

// A decoder that applies its instance's input filter itself, to what it
// reads of the capture, instead of reading a filtered copy of the capture.
class FilteringDecoder : public Decoder {
public:
    // Decodes as decode() would the capture with every pulse narrower than
    // minSamples (2 or more) on the decoder's channels removed.
    virtual void decodeFiltered(const Input& input, std::uint32_t minSamples, Frames& out) = 0;
};

// One input line of a capture.
class Line {
public:
    Line(std::span<const std::uint32_t> samples, int channel)
        : w_(samples.data()), n_(static_cast<std::uint32_t>(samples.size())),
          bit_(channel >= 0 && channel < 32 ? 1u << channel : 0u)
    {
    }
    std::uint32_t size() const { return n_; }
    bool at(std::uint32_t i) const { return (w_[i] & bit_) != 0; }
    // The level at a fractional position (rounded to the nearest sample,
    // kept inside the capture).
    bool atTime(double t) const
    {
        if (t < 0)
            t = 0;
        const auto i = static_cast<std::uint32_t>(std::min<double>(t + 0.5, n_ - 1.0));
        return at(i);
    }
    // First sample at or after `from` whose level is not `level`; size() when none.
    std::uint32_t nextChange(std::uint32_t from, bool level) const
    {
        return findChange(w_, from, n_, bit_, level ? bit_ : 0u);
    }
    // First edge at or after `from` (from >= 1): a sample whose level
    // differs from the one before it.
    std::uint32_t nextEdge(std::uint32_t from) const
    {
        if (from == 0)
            from = 1;
        if (from >= n_)
            return n_;
        return nextChange(from, at(from - 1));
    }

private:
    const std::uint32_t* w_;
    std::uint32_t n_;
    std::uint32_t bit_;
};

// One frame row: kind, span, value of `bits` bits (0: none) and flags.
inline Frame row(std::uint8_t kind, std::uint32_t start, std::uint32_t end, std::uint64_t value = 0, int bits = 0,
                 std::uint32_t flags = 0)
{
    Frame f;
    f.kind = kind;
    f.start = start;
    f.end = end;
    f.value = value;
    f.bits = static_cast<std::uint8_t>(bits);
    f.flags = flags;
    return f;
}

// Samples in one bit at `rate` bits per second, or 0 without a time base.
inline double samplesPerBit(double rate, double samplePeriod)
{
    return rate > 0 && samplePeriod > 0 ? 1.0 / (rate * samplePeriod) : 0.0;
}

// The error every bit-rate decoder gives when a bit is too short to read.
inline std::string tooFast(const std::string& what)
{
    return "a bit at this " + what + " is shorter than two samples; capture at a higher rate";
}

// The sample nearest to position t, kept inside the capture. For t > 0 the
// conversion's truncation is the floor, and count is whole, so no call to
// floor is needed (this runs for every bit of every frame).
inline std::uint32_t sampleAt(double t, std::uint32_t count)
{
    if (t <= 0)
        return 0;
    const double r = t + 0.5;
    return r >= count ? count - 1 : static_cast<std::uint32_t>(r);
}

} // namespace nx::protocols::detail
