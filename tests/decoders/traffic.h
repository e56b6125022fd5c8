#pragma once
// Made-up serial traffic for the decoder tests: the sample words and the
// frames a decoder must find in them.
#include <nx/decode/decoders.h>

#include <cstdint>
#include <random>
#include <vector>

namespace nxtest {

using nx::decode::Frame;
using nx::decode::Frames;

// Sample words built from left to right: the current levels are held for a
// number of samples at a time.
class Trace {
public:
    void set(int channel, bool level)
    {
        const std::uint32_t bit = 1u << channel;
        word_ = level ? word_ | bit : word_ & ~bit;
    }
    void hold(std::uint32_t samples) { words.insert(words.end(), samples, word_); }
    std::uint32_t now() const { return static_cast<std::uint32_t>(words.size()); }

    std::vector<std::uint32_t> words;

private:
    std::uint32_t word_ = 0;
};

struct Traffic {
    std::vector<std::uint32_t> words;
    Frames expected;
};

// I2C transactions (addresses, data, ACK/NACK, repeated starts), each bit
// four quarters of `quarter` samples.
Traffic i2cTraffic(std::mt19937& rng, const nx::decode::I2cSettings& s, int transactions);
// UART words with gaps between them.
Traffic uartTraffic(std::mt19937& rng, const nx::decode::UartSettings& s, int words);
// SPI transfers of several words each, some cut by chip select.
Traffic spiTraffic(std::mt19937& rng, const nx::decode::SpiSettings& s, int transfers);

// Random levels on every channel, runs of 1..maxRun samples.
std::vector<std::uint32_t> noise(std::mt19937& rng, std::size_t count, int maxRun);

} // namespace nxtest
