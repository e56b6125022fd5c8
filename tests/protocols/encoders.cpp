/*
 * Builds test waveforms and the decoder rows they should produce. Wave advances fractional time
 * and fills sample words with the current level. The 1-Wire, Manchester and I2S encoders drive
 * channels on a Wave and record expected Frames stamped with sample positions. I2S words are
 * collected as clock cells first, and `write` renders them and only then fills in each expected
 * start. `decode` and `decodeCancelled` run one named decoder instance over samples, and
 * `withoutEnds` and `PrintTo` help compare and print Frames.
 */
#include "encoders.h"

#include <nx/protocols/registry.h>
#include <nx/protocols/run.h>

#include <gtest/gtest.h>

#include <cmath>

namespace nxtest {

using nx::protocols::Frame;

void Wave::waitSamples(double samples)
{
    // Time stays fractional and is rounded to the nearest sample. For example, 2.4 + 1.3 = 3.7
    // fills words up to 4 with `level_`. Words are only ever extended, never shortened.
    time_ += samples;
    const auto until = static_cast<std::size_t>(std::floor(time_ + 0.5));
    if (until > words.size())
        words.resize(until, level_);
}

// `end` is left at its default, and `bits` is narrowed to 8 bits.
Frame frame(std::uint8_t kind, std::uint32_t start, std::uint64_t value, int bits, std::uint32_t flags)
{
    Frame f;
    f.kind = kind;
    f.start = start;
    f.value = value;
    f.bits = static_cast<std::uint8_t>(bits);
    f.flags = flags;
    return f;
}

// An unknown protocol or kind records a failure and yields kind 0, so the test continues.
std::uint8_t kindOf(const char* protocol, const char* kind)
{
    const nx::protocols::Protocol* p = nx::protocols::findProtocol(protocol);
    const int k = p == nullptr ? -1 : p->kindIndex(kind);
    EXPECT_GE(k, 0) << protocol << " has no kind " << kind;
    return static_cast<std::uint8_t>(k < 0 ? 0 : k);
}

// ---- 1-Wire -----------------------------------------------------------------

namespace {

// Times of one speed, in microseconds: what a master and a device do.
struct OneWireTimes {
    // All values in microseconds.
    double resetLow, presenceWait, presenceLow, resetHigh;
    double oneLow, zeroLow, readZeroLow, slot;
};

constexpr OneWireTimes kStandard{480, 30, 120, 480, 6, 60, 30, 70};
constexpr OneWireTimes kOverdrive{70, 3, 10, 48, 1, 7.5, 4, 10};

} // namespace

// Starting at 0, the CRC over the first seven ROM bytes must equal the eighth.
std::uint8_t oneWireCrc(const std::uint8_t* bytes, int count)
{
    // Bits enter LSB first, so the register shifts right and the
    // polynomial's x^5, x^4 and x^0 terms are its bits 2, 3 and 7 (0x8C).
    std::uint8_t reg = 0;
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < 8; ++i) {
            const int in = (bytes[k] >> i) & 1;
            // The incoming bit is XORed with the register's LSB. A 1 shifts the polynomial in.
            const int feedback = in ^ (reg & 1);
            reg = static_cast<std::uint8_t>(reg >> 1);
            if (feedback != 0)
                reg = static_cast<std::uint8_t>(reg ^ 0x80 ^ 0x08 ^ 0x04);
        }
    }
    return reg;
}

OneWireEncoder::OneWireEncoder(Wave& wave, int channel) : wave_(wave), channel_(channel)
{
    // The line starts released (high).
    wave_.set(channel_, true);
}

std::uint32_t OneWireEncoder::lowPulse(double us)
{
    // The falling edge is the start recorded for reset and presence rows.
    const std::uint32_t fall = wave_.now();
    wave_.set(channel_, false);
    wave_.wait(us * 1e-6);
    wave_.set(channel_, true);
    return fall;
}

void OneWireEncoder::idle(double seconds) { wave_.wait(seconds); }

void OneWireEncoder::reset(bool presence, bool standardLength)
{
    // A standard-length reset leaves overdrive timing.
    if (standardLength)
        overdrive_ = false;
    const OneWireTimes& t = overdrive_ ? kOverdrive : kStandard;
    expected.push_back(frame(kindOf("onewire", "reset"), lowPulse(t.resetLow), 0, 0));
    if (presence) {
        wave_.wait(t.presenceWait * 1e-6);
        expected.push_back(frame(kindOf("onewire", "presence"), lowPulse(t.presenceLow), 0, 0));
        // The high time after the reset pulse totals `resetHigh`. At standard speed this is 30 +
        // 120 + 330 = 480 µs.
        wave_.wait((t.resetHigh - t.presenceWait - t.presenceLow) * 1e-6);
    } else {
        wave_.wait(t.resetHigh * 1e-6);
    }
}

void OneWireEncoder::slot(bool one, bool read)
{
    const OneWireTimes& t = overdrive_ ? kOverdrive : kStandard;
    // A 0 written by the master is held low for `zeroLow`, and a 0 read from a device for
    // `readZeroLow`. With the remaining high time each slot lasts `t.slot`; for example, a
    // standard write 0 is 60 low + 10 high.
    const double low = one ? t.oneLow : (read ? t.readZeroLow : t.zeroLow);
    lowPulse(low);
    wave_.wait((t.slot - low) * 1e-6);
}

void OneWireEncoder::plainByte(std::uint8_t value, bool read)
{
    // LSB first, without an expected row.
    for (int i = 0; i < 8; ++i)
        slot(((value >> i) & 1) != 0, read);
}

void OneWireEncoder::byte(std::uint8_t value, bool read)
{
    expected.push_back(frame(kindOf("onewire", "byte"), wave_.now(), value, 8));
    plainByte(value, read);
}

void OneWireEncoder::rom(std::uint64_t code, int crc, bool read)
{
    std::uint8_t bytes[8];
    // Code bytes are sent LSB byte first. A negative `crc` uses the computed one.
    for (int k = 0; k < 7; ++k)
        bytes[k] = static_cast<std::uint8_t>(code >> (8 * k));
    const std::uint8_t good = oneWireCrc(bytes, 7);
    bytes[7] = crc < 0 ? good : static_cast<std::uint8_t>(crc);
    std::uint64_t value = 0;
    for (int k = 0; k < 8; ++k)
        value |= std::uint64_t{bytes[k]} << (8 * k);
    // The row packs all eight bytes little-endian. It is flagged 1 when the eighth byte differs
    // from the computed CRC.
    expected.push_back(frame(kindOf("onewire", "rom"), wave_.now(), value, 64, bytes[7] == good ? 0u : 1u));
    for (std::uint8_t b : bytes)
        plainByte(b, read);
}

// ---- Manchester -------------------------------------------------------------

ManchesterEncoder::ManchesterEncoder(Wave& wave, int channel, double bitSeconds, bool ieee)
    : wave_(wave), channel_(channel), bitSeconds_(bitSeconds), ieee_(ieee)
{
}

std::vector<std::uint32_t> ManchesterEncoder::frame(const std::vector<bool>& bits, double idleSeconds)
{
    std::vector<std::uint32_t> starts;
    // An empty frame returns no starts and leaves the wave untouched.
    if (bits.empty())
        return starts;
    // The line goes to the idle level at the end of the last bit before.
    wave_.set(channel_, firstHalf(bits[0]));
    // Idling at the first half's level means no edge falls at the start of the first bit.
    wave_.wait(idleSeconds);
    for (bool b : bits) {
        starts.push_back(wave_.now());
        wave_.set(channel_, firstHalf(b));
        wave_.wait(bitSeconds_ / 2);
        wave_.set(channel_, !firstHalf(b));
        wave_.wait(bitSeconds_ / 2);
    }
    // `starts` ends with one extra entry, the end of the last bit.
    starts.push_back(wave_.now());
    return starts;
}

// Flattens each word's low `bits` bits, MSB or LSB first.
std::vector<bool> wordBits(const std::vector<std::uint64_t>& words, int bits, bool msbFirst)
{
    std::vector<bool> out;
    for (std::uint64_t w : words)
        for (int i = 0; i < bits; ++i)
            out.push_back(((w >> (msbFirst ? bits - 1 - i : i)) & 1u) != 0);
    return out;
}

// ---- I2S --------------------------------------------------------------------

I2sEncoder::I2sEncoder(Pins pins, Format format, int bits) : pins_(pins), format_(format), bits_(bits) {}

void I2sEncoder::put(std::size_t cell, bool bit)
{
    // Grows `cells_` so a bit may land beyond the current slot, as the I2S LSB can.
    if (cell >= cells_.size())
        cells_.resize(cell + 1);
    cells_[cell].sd = bit;
}

void I2sEncoder::word(bool left, std::uint32_t value, int slot)
{
    const bool ws = wsOf(left);
    if (cells_.empty()) {
        // The first word gets two lead-in clocks at the other word-select level, so the first slot
        // begins with a transition.
        cells_.assign(2, Cell{!ws, false}); // the lead-in
        slotEnd_ = 2;
    }
    const std::size_t k0 = slotEnd_;
    slotEnd_ = k0 + static_cast<std::size_t>(slot);
    if (cells_.size() < slotEnd_)
        cells_.resize(slotEnd_);
    for (std::size_t k = k0; k < slotEnd_; ++k)
        cells_[k].ws = ws;
    // `sent` = min(slot, bits_). When the slot is shorter, the row is flagged 1.
    const int sent = slot < bits_ ? slot : bits_;
    std::uint64_t shown = 0;
    std::size_t first = 0;
    if (format_ == Format::Right) {
        // The word's last `sent` bits at the end of the slot.
        first = slotEnd_ - static_cast<std::size_t>(sent);
        shown = value & ((std::uint64_t{1} << sent) - 1);
        for (int i = 0; i < sent; ++i)
            put(first + static_cast<std::size_t>(i), ((value >> (sent - 1 - i)) & 1u) != 0);
    } else {
        // MSB first from the first clock of the slot, one clock later in
        // I2S (where the LSB may fall into the next slot's first clock).
        first = k0 + (format_ == Format::I2s ? 1 : 0);
        const std::uint64_t mask = (std::uint64_t{1} << bits_) - 1;
        // Keeps the top `sent` of `bits_` bits. For example, with bits_ 24 and slot 16, the low 8
        // bits of the 24-bit value are zeroed.
        shown = (value & mask) >> (bits_ - sent) << (bits_ - sent);
        for (int i = 0; i < sent; ++i)
            put(first + static_cast<std::size_t>(i), ((value >> (bits_ - 1 - i)) & 1u) != 0);
    }
    const std::uint8_t kind = kindOf("i2s", left ? "left" : "right");
    // The start stays 0 until `write` maps `firstCell_` to a rising edge, so `write` must follow
    // the last `word`.
    expected.push_back(frame(kind, 0, shown, bits_, sent < bits_ ? 1u : 0u));
    firstCell_.push_back(first);
}

void I2sEncoder::write(Wave& wave, double clockSeconds)
{
    if (cells_.empty())
        return;
    // One clock with the other level after the last slot ends its word
    // (I2S: the clock that may carry the last word's LSB). Left-justified
    // words end by their length.
    if (format_ != Format::Left) {
        // Adds one cell after `slotEnd_` with the opposite word select. It keeps any LSB already
        // put there.
        cells_.resize(slotEnd_ + 1);
        cells_[slotEnd_].ws = !cells_[slotEnd_ - 1].ws;
    }
    std::vector<std::uint32_t> rising;
    for (const Cell& c : cells_) {
        // Lines change while the clock is low, and the sample of each rising edge is recorded.
        wave.set(pins_.sck, false);
        wave.set(pins_.ws, c.ws);
        wave.set(pins_.sd, c.sd);
        wave.wait(clockSeconds / 2);
        rising.push_back(wave.now());
        wave.set(pins_.sck, true);
        wave.wait(clockSeconds / 2);
    }
    for (std::size_t k = 0; k < expected.size(); ++k)
        expected[k].start = rising[firstCell_[k]];
}

// ---- Running a decoder ------------------------------------------------------

namespace {

nx::protocols::Frames run(const std::string& instance, const std::vector<std::uint32_t>& samples,
                          double samplePeriod, std::string* error, const volatile std::int32_t* cancel)
{
    std::string message;
    const auto inst = nx::protocols::parseInstance(instance, message);
    // On a parse failure an empty Frames is returned.
    EXPECT_TRUE(inst.has_value()) << instance << ": " << message;
    if (!inst)
        return {};
    std::vector<nx::protocols::Instance> set{*inst};
    EXPECT_TRUE(nx::protocols::nameInstances(set, {}, message)) << message;
    auto results = nx::protocols::decodeInstances(set, samples, samplePeriod, cancel);
    // With `error` given, the decoder's error text is returned instead of being required to be
    // empty.
    if (error != nullptr)
        *error = results[0].error;
    else
        EXPECT_EQ(results[0].error, "") << instance;
    return std::move(results[0].frames);
}

} // namespace

nx::protocols::Frames decode(const std::string& instance, const std::vector<std::uint32_t>& samples,
                             double samplePeriod, std::string* error)
{
    return run(instance, samples, samplePeriod, error, nullptr);
}

nx::protocols::Frames decodeCancelled(const std::string& instance, const std::vector<std::uint32_t>& samples,
                                      double samplePeriod)
{
    // The flag is set before decoding starts. A null `error` means the cancelled run must still
    // report an empty error.
    static const volatile std::int32_t cancelled = 1;
    return run(instance, samples, samplePeriod, nullptr, &cancelled);
}

std::vector<Frame> withoutEnds(const nx::protocols::Frames& frames)
{
    std::vector<Frame> out(frames.rows.begin(), frames.rows.end());
    for (Frame& f : out)
        f.end = 0;
    return out;
}

} // namespace nxtest

namespace nx::protocols {

// Declared in Frame's namespace so gtest finds it by argument-dependent lookup. Kind and bits are
// printed as ints, not as characters.
void PrintTo(const Frame& f, std::ostream* os)
{
    *os << "{kind " << int(f.kind) << ", " << f.start << ".." << f.end << ", value 0x" << std::hex << f.value
        << std::dec << "/" << int(f.bits) << ", flags " << f.flags << "}";
}

} // namespace nx::protocols
