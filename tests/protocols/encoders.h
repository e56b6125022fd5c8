#pragma once
// Waveform writers for the protocol decoder tests: each writes a protocol's
// traffic into capture words as the bus standard times it, and notes the
// frames a decoder must find in it.
#include <nx/protocols/frame.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace nxtest {

// Capture words written from left to right in time: levels change now and
// are held for a time; an edge at time t lands on the sample nearest t.
class Wave {
public:
    explicit Wave(double samplePeriod) : samplePeriod_(samplePeriod) {}
    void set(int channel, bool level)
    {
        const std::uint32_t bit = 1u << channel;
        level_ = level ? level_ | bit : level_ & ~bit;
    }
    bool level(int channel) const { return ((level_ >> channel) & 1u) != 0; }
    void wait(double seconds) { waitSamples(seconds / samplePeriod_); }
    void waitSamples(double samples);
    // The sample the next change lands on.
    std::uint32_t now() const { return static_cast<std::uint32_t>(words.size()); }
    double samplePeriod() const { return samplePeriod_; }

    std::vector<std::uint32_t> words;

private:
    double samplePeriod_;
    double time_ = 0; // in samples
    std::uint32_t level_ = 0;
};

// The frames a decoder must find, as the table would list them.
using Expected = std::vector<nx::protocols::Frame>;

nx::protocols::Frame frame(std::uint8_t kind, std::uint32_t start, std::uint64_t value, int bits,
                           std::uint32_t flags = 0);

// 1-Wire, driven as a master and its devices do it; the line idles high.
class OneWireEncoder {
public:
    OneWireEncoder(Wave& wave, int channel);
    // A reset pulse of the current speed (or a standard one), with or
    // without a device answering with a presence pulse.
    void reset(bool presence = true, bool standardLength = false);
    // A byte in eight write slots (read slots of a device when `read`), LSB first.
    void byte(std::uint8_t value, bool read = false);
    // The eight bytes of a ROM code (family code in the low byte of `code`,
    // then the serial number), noted as one `rom` frame; `crc` replaces the
    // computed CRC byte when not negative.
    void rom(std::uint64_t code, int crc = -1, bool read = false);
    bool overdrive() const { return overdrive_; }
    void setOverdrive(bool on) { overdrive_ = on; }
    void idle(double seconds);

    Expected expected;

private:
    void slot(bool one, bool read);
    void plainByte(std::uint8_t value, bool read);
    std::uint32_t lowPulse(double seconds);

    Wave& wave_;
    int channel_;
    bool overdrive_ = false;
};

// The Dallas/Maxim CRC-8 of 1-Wire ROM codes, written from the polynomial
// x^8 + x^5 + x^4 + 1 bit by bit.
std::uint8_t oneWireCrc(const std::uint8_t* bytes, int count);

// Manchester frames: `frame` writes an idle at the first bit's first-half
// level, then the bits; it returns the sample each bit begins on, and one
// more for the end of the last bit.
class ManchesterEncoder {
public:
    ManchesterEncoder(Wave& wave, int channel, double bitSeconds, bool ieee = true);
    std::vector<std::uint32_t> frame(const std::vector<bool>& bits, double idleSeconds);
    // Holds the line at its level after the last frame.
    void idle(double seconds) { wave_.wait(seconds); }

private:
    bool firstHalf(bool bit) const { return bit != ieee_; }

    Wave& wave_;
    int channel_;
    double bitSeconds_;
    bool ieee_;
};

// The bits of words, MSB or LSB first.
std::vector<bool> wordBits(const std::vector<std::uint64_t>& words, int bits, bool msbFirst);

// I2S and its justified relatives, noted word by word and then written
// out clock by clock: SD and WS change at a falling edge of SCK, the
// receiver samples at the rising edge half a clock later.
class I2sEncoder {
public:
    enum class Format { I2s, Left, Right };
    struct Pins {
        int sck, ws, sd;
    };
    I2sEncoder(Pins pins, Format format, int bits);
    // One word in a slot of `slot` clocks of the channel's WS level; a slot
    // shorter than the word cuts it as the format does.
    void word(bool left, std::uint32_t value, int slot);
    // Puts the clocks on the wave: a lead-in with the other WS level first,
    // so that the first word's WS change is seen, and one clock with the
    // next level after, so that the last word ends.
    void write(Wave& wave, double clockSeconds);

    // Complete after write().
    Expected expected;

private:
    struct Cell {
        bool ws = false;
        bool sd = false;
    };
    bool wsOf(bool left) const { return format_ == Format::I2s ? !left : left; }
    void put(std::size_t cell, bool bit);

    Pins pins_;
    Format format_;
    int bits_;
    std::vector<Cell> cells_;
    std::size_t slotEnd_ = 0; // the first clock after the last slot
    std::vector<std::size_t> firstCell_; // the cell of each expected word's first bit
};

// Decodes `samples` with one instance given in its text form; fails the
// test when the text does not parse.
nx::protocols::Frames decode(const std::string& instance, const std::vector<std::uint32_t>& samples,
                             double samplePeriod, std::string* error = nullptr);

// The same with the cancel flag already set: a decoder stops at once.
nx::protocols::Frames decodeCancelled(const std::string& instance, const std::vector<std::uint32_t>& samples,
                                      double samplePeriod);

// The frames without their ends, for comparing with what encoders note.
std::vector<nx::protocols::Frame> withoutEnds(const nx::protocols::Frames& frames);

// The kind index of a protocol's kind, by name.
std::uint8_t kindOf(const char* protocol, const char* kind);

} // namespace nxtest

namespace nx::protocols {
// Readable frames in test failure messages.
void PrintTo(const Frame& f, std::ostream* os);
} // namespace nx::protocols
