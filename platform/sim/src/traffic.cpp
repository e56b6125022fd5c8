// Serial traffic on the inputs: I2C transactions, UART text and SPI
// transfers, repeated every kTrafficPeriod.
#include "signal_set.h"

#include <cstdio>
#include <string>

namespace nx::sim {

namespace {

// I2C master at 100 kHz: a bit is four quarters of 2.5 us (data changes in
// the first quarter while SCL is low, SCL is high for the last two).
class I2cWriter {
public:
    I2cWriter(WaveformBuilder& b, int scl, int sda, std::int64_t t) : b_(b), scl_(scl), sda_(sda), t_(t) {}

    // SDA falls while SCL is still high from idle or the previous stop, which is the start
    // condition. SCL drops two quarters later, and the first bit begins at that low clock.
    void start()
    {
        b_.set(sda_, t_, false);
        b_.set(scl_, t_ + 2 * kQuarter, false);
        t_ += 2 * kQuarter;
    }
    // SDA is released while SCL is low, SCL rises, and SDA falls while SCL is high, giving the
    // start condition again. SCL ends low for the next byte.
    void repeatedStart()
    {
        b_.set(sda_, t_ + kQuarter, true);
        b_.set(scl_, t_ + 2 * kQuarter, true);
        b_.set(sda_, t_ + 3 * kQuarter, false);
        b_.set(scl_, t_ + 4 * kQuarter, false);
        t_ += 4 * kQuarter;
    }
    // Data changes only while SCL is low, so it is stable throughout the high half that a receiver
    // samples. Each bit takes 10 us.
    void bit(bool level)
    {
        b_.set(sda_, t_ + kQuarter, level);
        b_.set(scl_, t_ + 2 * kQuarter, true);
        b_.set(scl_, t_ + 4 * kQuarter, false);
        t_ += 4 * kQuarter;
    }
    // Eight data bits, most significant first, then the acknowledge bit
    // (low = ACK, high = NACK).
    void byte(unsigned v, bool ack)
    {
        for (int i = 7; i >= 0; --i) {
            bit(((v >> i) & 1u) != 0);
        }
        bit(!ack);
    }
    // SDA rises while SCL is high, the stop condition. Both lines are left high, the idle level
    // the next slot's start expects.
    void stop()
    {
        b_.set(sda_, t_ + kQuarter, false);
        b_.set(scl_, t_ + 2 * kQuarter, true);
        b_.set(sda_, t_ + 3 * kQuarter, true);
        t_ += 4 * kQuarter;
    }

private:
    static constexpr std::int64_t kQuarter = 2500 * kNs;
    WaveformBuilder& b_;
    int scl_;
    int sda_;
    std::int64_t t_;
};

} // namespace

void addI2cTraffic(WaveformBuilder& b, int scl, int sda)
{
    b.constant(scl, true);
    b.constant(sda, true);
    constexpr std::int64_t kSlot = 600 * kUs;
    // One transaction per 600 us slot that ends inside the period: 20 ms holds 33 slots. The
    // longest case, the read, takes 475 us from 20 us in, so it stays within its slot.
    for (unsigned k = 0; (k + 1) * kSlot <= static_cast<std::uint64_t>(b.period()); ++k) {
        I2cWriter w(b, scl, sda, k * kSlot + 20 * kUs);
        w.start();
        switch (k % 4) {
        case 0: // register write
            // The 7-bit address is shifted left, leaving the direction bit 0 for a write; the read
            // address below sets it to 1.
            w.byte(0x50 << 1, true);
            w.byte(k & 0xFFu, true);
            w.byte((k * 7 + 1) & 0xFFu, true);
            w.byte((k * 13 + 5) & 0xFFu, true);
            break;
        case 1: // register read with a repeated start; the master NACKs the last byte
            w.byte(0x50 << 1, true);
            w.byte(0x10, true);
            w.repeatedStart();
            w.byte(0x50 << 1 | 1, true);
            w.byte((0x12 + k) & 0xFFu, true);
            w.byte(0x34, false);
            break;
        case 2: // nobody answers at 0x3C
            w.byte(0x3C << 1, false);
            break;
        default:
            w.byte(0x68 << 1, true);
            w.byte(0x00, true);
            w.byte(k & 0xFFu, true);
            break;
        }
        w.stop();
    }
}

void addUartText(WaveformBuilder& b, int tx, std::int64_t baud, std::int64_t lineGap)
{
    b.constant(tx, true);
    const bool fast = baud >= 100000;
    std::int64_t lineStart = 100 * kUs;
    for (int line = 0;; ++line) {
        char text[80];
        if (fast) {
            std::snprintf(text, sizeof text, "line %02d: the quick brown fox jumps over the lazy dog\r\n", line);
        } else {
            std::snprintf(text, sizeof text, "ok %02d\r\n", line);
        }
        const std::string s = text;
        // Ten bit times per character: start bit, eight data bits, stop bit.
        const std::int64_t bits = static_cast<std::int64_t>(s.size()) * 10;
        // Bit edge k in picoseconds, rounded to nearest: at 115200 baud one bit is 8680556 ps.
        auto edge = [&](std::int64_t k) { return lineStart + (k * kSecond + baud / 2) / baud; };
        // Only whole lines that end, gap included, inside the period are written, so no frame
        // straddles the wrap. At 9600 baud a seven-character line takes about 7.29 ms plus a 2 ms
        // gap, so two lines fit.
        if (edge(bits) + lineGap > b.period()) {
            break;
        }
        for (std::size_t c = 0; c < s.size(); ++c) {
            const std::int64_t k0 = static_cast<std::int64_t>(c) * 10;
            const auto v = static_cast<unsigned char>(s[c]);
            b.set(tx, edge(k0), false); // start bit
            for (int i = 0; i < 8; ++i) {
                b.set(tx, edge(k0 + 1 + i), ((v >> i) & 1u) != 0);
            }
            b.set(tx, edge(k0 + 9), true); // stop bit
        }
        lineStart = edge(bits) + lineGap;
    }
}

void addSpiTraffic(WaveformBuilder& b, int sclk, int mosi, int miso, int cs)
{
    b.constant(cs, true);
    b.constant(sclk, false);
    b.constant(mosi, false);
    b.constant(miso, false);
    constexpr std::int64_t kBit = 4 * kUs; // 250 kHz, mode 0, most significant bit first
    constexpr std::int64_t kSlot = 400 * kUs;
    // One four-byte transfer per 400 us slot, 50 per 20 ms period. Each transfer lasts 32 bits of
    // 4 us each, 128 us, before CS rises.
    for (unsigned k = 0; (k + 1) * kSlot <= static_cast<std::uint64_t>(b.period()); ++k) {
        const std::int64_t t = k * kSlot + 50 * kUs;
        const unsigned out[4] = {0x03, 0x00, k & 0xFFu, 0xFFu ^ (k & 0xFFu)};
        const unsigned in[4] = {0xFF, 0xA5, (0x5A + k) & 0xFFu, (k * 3) & 0xFFu};
        b.set(cs, t, false);
        // MOSI and MISO change at each bit's start while SCLK is low. SCLK rises mid-bit, where
        // mode 0 samples, and falls at the bit's end.
        for (int i = 0; i < 32; ++i) {
            const int shift = 7 - (i % 8);
            const std::int64_t at = t + i * kBit;
            b.set(mosi, at, ((out[i / 8] >> shift) & 1u) != 0);
            b.set(miso, at, ((in[i / 8] >> shift) & 1u) != 0);
            b.set(sclk, at + kBit / 2, true);
            b.set(sclk, at + kBit, false);
        }
        b.set(mosi, t + 32 * kBit, false);
        b.set(miso, t + 32 * kBit, false);
        b.set(cs, t + 32 * kBit + kBit / 2, true);
    }
}

} // namespace nx::sim
