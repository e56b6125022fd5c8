#pragma once
// What the protocols scene sends in each 20 ms of its traffic: the messages
// and their start times (picoseconds into the 20 ms), on the channels of
// nx::sim::protocol_channel. The scene's waveforms are written from this
// list with the encoders of nx/sim/encoders.h, so a decoder's result can be
// checked against it.
#include "nx/sim/encoders.h"

#include <cstdint>
#include <vector>

namespace nx::sim {

struct OneWireStep {
    enum class Kind { Reset, Write, Read } kind = Kind::Reset;
    std::uint8_t value = 0;
    bool overdrive = false;
};

template <typename Message>
struct Timed {
    std::int64_t t = 0; // picoseconds into the traffic period
    Message message;
};

struct ManchesterMessage {
    std::vector<std::uint64_t> words;
    int extraBits = 0; // a last word cut short after this many bits
    std::uint64_t extraValue = 0;
};

struct ProtocolTraffic {
    std::int64_t period = 0; // the traffic repeats with this period
    std::vector<Timed<CanFrame>> can;
    std::vector<Timed<LinFrame>> lin;
    std::vector<Timed<std::vector<OneWireStep>>> oneWire;
    std::vector<Timed<ManchesterMessage>> manchester;
    std::vector<Timed<std::vector<std::uint32_t>>> parallel;
    // I2S runs without a pause: frame k starts at k * 32 clock periods.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> i2s;
};

const ProtocolTraffic& protocolTraffic();

// Writes 1-Wire resets and byte slots one after the other.
std::int64_t writeOneWireSteps(WaveformBuilder& b, int io, std::int64_t t, const std::vector<OneWireStep>& steps);

} // namespace nx::sim
