/*
 * Builds, on first use, one capture of kBusySamples words carrying three serial buses on separate
 * bits: UART on bit 4, I2C on bits 0 and 2, SPI on bits 6, 8, 10 and 12, plus a counter on bits
 * 16..23. Each generator drives its own Writer over the whole buffer from sample 0. Writer::hold
 * merges only that generator's mask into each word, so the buses never disturb each other's lines.
 * busyCapture keeps the words in a function-local static and returns a pointer into it.
 */
#include "busy_capture.h"

#include <vector>

namespace nxbench {
namespace {

constexpr std::uint32_t kCount = kBusySamples;

// Writes levels on a few channels from left to right.
class Writer {
public:
    explicit Writer(std::uint32_t* w) : w_(w) {}
    bool full() const { return pos_ >= kCount; }
    // Only the pending word changes, so several level calls before one hold switch their lines at
    // the same sample.
    void level(int channel, bool high) { word_ = high ? word_ | (1u << channel) : word_ & ~(1u << channel); }
    void hold(std::uint32_t n, std::uint32_t mask)
    {
        // Stops at kCount even in the middle of a request, so the last frame is cut short and
        // full() turns true.
        for (std::uint32_t k = 0; k < n && pos_ < kCount; ++k, ++pos_) {
            w_[pos_] = (w_[pos_] & ~mask) | (word_ & mask);
        }
    }

private:
    std::uint32_t* w_;
    std::uint32_t pos_ = 0;
    std::uint32_t word_ = 0;
};

void uart(std::uint32_t* w)
{
    constexpr int ch = 4;
    // This is about 8.68 samples a bit. Each bit ends at the floor of its exact end time, so bits
    // last 8 or 9 samples and no drift builds up: from t = 20, the first two bits end at 28.68 and
    // 37.36 and are held for 8 and 9 samples.
    constexpr double spb = 1.0 / (115200 * kBusyPeriod);
    const std::uint32_t mask = 1u << ch;
    Writer out(w);
    out.level(ch, true);
    out.hold(20, mask);
    unsigned value = 0x20;
    double t = 20;
    while (!out.full()) {
        // For 0x41 the frame is 0x282: bit 0 low, data 1,0,0,0,0,0,1,0, bit 9 high.
        const unsigned frame = (value << 1) | 0x200u; // start 0, 8 data bits LSB first, stop 1
        double edge = t;
        for (int b = 0; b < 10; ++b) {
            const double next = t + (b + 1) * spb;
            out.level(ch, ((frame >> b) & 1u) != 0);
            out.hold(static_cast<std::uint32_t>(next) - static_cast<std::uint32_t>(edge), mask);
            edge = next;
        }
        t = edge + 1; // one sample of rest between words
        out.hold(static_cast<std::uint32_t>(t) - static_cast<std::uint32_t>(edge), mask);
        value = value == 0x7E ? 0x20 : value + 1;
    }
}

void i2c(std::uint32_t* w)
{
    constexpr int scl = 0, sda = 2;
    constexpr std::uint32_t q = 3, mask = (1u << scl) | (1u << sda);
    Writer out(w);
    bool d = true;
    auto put = [&](bool c, bool data, std::uint32_t n) {
        out.level(scl, c);
        out.level(sda, data);
        d = data;
        out.hold(n, mask);
    };
    // Each bit takes 4q = 12 samples, and SDA moves only while SCL is low, so the only SDA edges
    // under a high SCL are START and STOP.
    auto byte = [&](unsigned v, bool nack) {
        for (int b = 0; b < 9; ++b) {
            const bool bit = b < 8 ? ((v >> (7 - b)) & 1u) != 0 : nack;
            put(false, d, q);
            put(false, bit, q);
            put(true, bit, 2 * q);
        }
    };
    put(true, true, 10);
    unsigned k = 0;
    // Each pass sends START, then 0xA0 acknowledged, then four bytes (k * 7 + i) & 0xFF with the
    // fourth answered by a high ninth bit, then STOP. For k = 1 the bytes are 7, 8, 9 and 10.
    while (!out.full()) {
        put(true, false, q); // START
        put(false, false, q);
        byte(0xA0, false);
        for (int i = 0; i < 4; ++i)
            byte((k * 7 + static_cast<unsigned>(i)) & 0xFFu, i == 3);
        put(false, d, q); // STOP
        put(false, false, q);
        put(true, false, q);
        put(true, true, 2 * q);
        ++k;
    }
}

void spi(std::uint32_t* w)
{
    constexpr int clk = 6, mosi = 8, miso = 10, cs = 12;
    constexpr std::uint32_t h = 4;
    const std::uint32_t mask = (1u << clk) | (1u << mosi) | (1u << miso) | (1u << cs);
    Writer out(w);
    out.level(cs, true);
    out.hold(10, mask);
    unsigned k = 0;
    while (!out.full()) {
        out.level(cs, false);
        out.hold(h, mask);
        for (int byte = 0; byte < 4; ++byte) {
            // MISO carries the complement of MOSI: for k = 0 the bytes are 0x00, 0x35, 0x6A, 0x9F
            // out and 0xFF, 0xCA, 0x95, 0x60 back.
            const unsigned o = (k + static_cast<unsigned>(byte) * 0x35u) & 0xFFu, i = ~o & 0xFFu;
            for (int b = 7; b >= 0; --b) {
                out.level(mosi, ((o >> b) & 1u) != 0);
                out.level(miso, ((i >> b) & 1u) != 0);
                out.hold(h, mask);
                out.level(clk, true);
                out.hold(h, mask);
                out.level(clk, false);
            }
        }
        out.hold(h, mask);
        out.level(cs, true);
        out.hold(2 * h, mask);
        ++k;
    }
}

} // namespace

const std::uint32_t* busyCapture()
{
    static const std::vector<std::uint32_t> words = [] {
        std::vector<std::uint32_t> w(kCount, 0u);
        uart(w.data());
        i2c(w.data());
        spi(w.data());
        // A counter on group B, so the words are not all alike.
        for (std::uint32_t i = 0; i < kCount; ++i)
            w[i] |= (i & 0xFFu) << 16;
        return w;
    }();
    return words.data();
}

} // namespace nxbench
