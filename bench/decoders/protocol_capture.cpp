/*
 * Synthesises one protocol's traffic at a time into a capture of kBusySamples 32-bit words for the
 * protocol decoder benchmarks. build has the chosen generator write messages into a
 * WaveformBuilder that spans one kPattern, then samples it at one word per microsecond. It also
 * puts a counter on bits 29..31 outside the protocol's lines and, when asked, flips single samples
 * on those lines. protocolCapture caches the latest capture, and decoderFor and samplePeriodFor
 * give the decoder text and sample period that match it. Each generator seeds its own Lcg afresh,
 * so the data repeat from build to build.
 */
#include "protocol_capture.h"

#include <nx/sim/encoders.h>

#include <vector>

namespace nxbench {
namespace {

// A span of n samples is n * kUs. Every writer below keeps its messages inside kPattern by
// checking a worst-case length before writing.
constexpr std::int64_t kUs = 1'000'000;       // picoseconds
constexpr std::int64_t kSample = 1 * kUs;     // kBusyPeriod
constexpr std::int64_t kPattern = 200'000 * kUs; // the traffic repeats after 200K samples

// Channels, as the protocols scene of the simulated instrument has them.
constexpr int kCanRx = 14, kLinRx = 16, kOneWire = 20, kManchester = 22;
// Channel numbers are bit positions. decoderFor names bit 2n as An and bit 2n+1 as Bn, so kCanRx =
// 14 is A7 and kI2sSck = 24 is A12.
constexpr int kI2sSck = 24, kI2sWs = 26, kI2sSd = 28;
constexpr int kParallelClock = 17;
// Odd bits 1..15 are B0..B7 and the clock on bit 17 is B8; channelsOf's 0x0002AAAA is exactly
// these nine bits.
constexpr int kParallelData[8] = {1, 3, 5, 7, 9, 11, 13, 15};

// A small deterministic generator for the data bytes.
class Lcg {
public:
    // Multiply-add modulo 2^32 through unsigned wrap-around. The top 24 bits are returned because
    // an LCG's low bits repeat with short periods.
    std::uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }

private:
    std::uint32_t state_ = 12345;
};

// Writes messages from t = 0 until the pattern is full; each writer returns
// the time after its message, or 0 when it did not fit.
template <typename Write>
void fill(Write write)
{
    // Each write must return a later time or 0; a write that returned t itself would never end the
    // loop.
    std::int64_t t = 0;
    for (;;) {
        const std::int64_t next = write(t);
        if (next == 0)
            return;
        t = next;
    }
}

void can(nx::sim::WaveformBuilder& b)
{
    constexpr std::int64_t bit = 10 * kUs; // 100 kbit/s, 10 samples a bit
    b.constant(kCanRx, true);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        nx::sim::CanFrame f;
        // Every third frame has a 29-bit id, k % 11 == 5 makes a remote frame without data, and
        // dlc cycles 0..8. For example, k = 5 gives an 11-bit remote frame with dlc 5.
        f.extended = k % 3 == 1;
        f.id = f.extended ? r.next() & 0x1FFFFFFFu : r.next() & 0x7FFu;
        f.rtr = k % 11 == 5;
        f.dlc = static_cast<std::uint8_t>(k % 9);
        if (!f.rtr)
            for (unsigned i = 0; i < k % 9; ++i)
                f.data.push_back(r.byte());
        ++k;
        if (t + 160 * bit > kPattern)
            return 0;
        return nx::sim::writeCanFrame(b, kCanRx, t, bit, f);
    });
}

void lin(nx::sim::WaveformBuilder& b)
{
    // 1e12 / 19200 truncates to 52,083,333 ps, about 52.08 samples a bit.
    constexpr std::int64_t bit = 1'000'000'000'000 / 19200;
    b.constant(kLinRx, true);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        nx::sim::LinFrame f;
        f.id = static_cast<std::uint8_t>(r.next() & 0x3F);
        for (unsigned i = 0; i < 2 + k % 7; ++i)
            f.data.push_back(r.byte());
        ++k;
        if (t + 140 * bit > kPattern)
            return 0;
        // One idle bit comes before the frame and one after it, so frames are at least two bit
        // times apart.
        return nx::sim::writeLinFrame(b, kLinRx, t + bit, bit, f) + bit;
    });
}

void oneWire(nx::sim::WaveformBuilder& b)
{
    b.constant(kOneWire, true);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        if (t + 20'000 * kUs > kPattern)
            return 0;
        t = nx::sim::writeOneWireReset(b, kOneWire, t, false);
        // Sends 0x33 on even k and 0x55 on odd k; the ROM bytes that follow take that choice as
        // their last argument.
        const bool read = k++ % 2 == 0;
        t = nx::sim::writeOneWireByte(b, kOneWire, t, read ? 0x33 : 0x55, false);
        for (std::uint8_t v : nx::sim::oneWireRom(0x28, (std::uint64_t{r.next()} << 24) | r.next()))
            t = nx::sim::writeOneWireByte(b, kOneWire, t, v, false, read);
        // A function command and a few bytes of a scratchpad.
        t = nx::sim::writeOneWireByte(b, kOneWire, t, 0xBE, false);
        for (int i = 0; i < 9; ++i)
            t = nx::sim::writeOneWireByte(b, kOneWire, t, r.byte(), false, true);
        return t;
    });
}

void manchester(nx::sim::WaveformBuilder& b)
{
    constexpr std::int64_t bit = 10 * kUs; // 100 kbit/s
    b.constant(kManchester, false);
    Lcg r;
    fill([&](std::int64_t t) -> std::int64_t {
        // A frame is 16 words, 0xA5 and then 15 random bytes. Room for 17 * 8 bits is checked, and
        // 3 idle bits follow.
        std::vector<std::uint64_t> words{0xA5};
        for (int i = 0; i < 15; ++i)
            words.push_back(r.byte());
        if (t + 17 * 8 * bit > kPattern)
            return 0;
        return nx::sim::writeManchesterFrame(b, kManchester, t, bit, words, {}) + 3 * bit;
    });
}

void parallel(nx::sim::WaveformBuilder& b)
{
    constexpr std::int64_t clock = 8 * kUs;
    b.constant(kParallelClock, false);
    Lcg r;
    std::vector<std::uint32_t> words;
    // One word per 8-sample clock: 200,000 / 8 = 25,000 words, written in one call from time 0.
    for (std::int64_t t = 0; t + clock <= kPattern; t += clock)
        words.push_back(r.byte());
    nx::sim::writeParallelWords(b, kParallelClock, kParallelData, 0, clock, words);
}

void i2s(nx::sim::WaveformBuilder& b)
{
    constexpr std::int64_t clock = 8 * kUs;
    Lcg r;
    // Each frame is two 16-bit words over 32 clocks of 8 samples: 2e11 / (32 * 8e6) = 781.25, so
    // there are 781 frames.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frames(static_cast<std::size_t>(kPattern / (32 * clock)));
    for (auto& f : frames)
        f = {r.next() & 0xFFFFu, r.next() & 0xFFFFu};
    nx::sim::writeI2sFrames(b, kI2sSck, kI2sWs, kI2sSd, 0, clock, 16, frames);
}

// The buses scene's channels.
constexpr int kSwdClk = 0, kSwdIo = 2, kTck = 4, kTms = 6, kTdi = 8, kTdo = 10, kMdc = 12, kMdio = 14;
constexpr int kDp = 16, kDm = 20, kModbus = 22, kSmbScl = 24, kSmbSda = 26;
// The flash sits on odd bits 1..7, B0..B3, while the other buses here use even bits.
constexpr int kFlashClk = 1, kFlashMosi = 3, kFlashMiso = 5, kFlashCs = 7;
constexpr std::int64_t kClock = 8 * kUs; // clocked buses: eight samples a clock

void swd(nx::sim::WaveformBuilder& b)
{
    b.constant(kSwdClk, false);
    b.constant(kSwdIo, false);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        if (t + 120 * kClock > kPattern)
            return 0;
        // The 1st, 65th, … calls write a line reset instead of a packet. Because k is already
        // advanced below, ack is 2 on the 3rd, 19th, … calls.
        if (k++ % 64 == 0)
            return nx::sim::writeSwdLineReset(b, kSwdClk, kSwdIo, t, kClock);
        nx::sim::SwdPacket p;
        const std::uint32_t v = r.next();
        p.ap = (v & 1u) != 0;
        p.read = (v & 2u) != 0;
        // Only bits 2 and 3 survive, so addr is 0, 4, 8 or 12. data joins a shifted 24-bit draw
        // and a byte into 32 bits.
        p.addr = static_cast<std::uint8_t>(v & 0xCu);
        p.ack = k % 16 == 3 ? 2 : 1;
        p.data = r.next() << 8 | r.byte();
        return nx::sim::writeSwdPacket(b, kSwdClk, kSwdIo, t, kClock, p);
    });
}

void jtag(nx::sim::WaveformBuilder& b)
{
    b.constant(kTck, false);
    Lcg r;
    std::int64_t t = nx::sim::writeJtagClocks(b, kTck, kTms, kTdi, kTdo, 0, kClock, nx::sim::jtagReset());
    // Mostly data scans of a debug port's 35 bits, a new instruction now and then.
    for (unsigned k = 0; t + 60 * kClock <= kPattern; ++k) {
        // Scans with k = 0, 8, 16, … are 4-bit instruction scans and the rest are 35-bit data
        // scans; 60 clocks of room are kept for either.
        const bool ir = k % 8 == 0;
        const int bits = ir ? 4 : 35;
        const auto scan = nx::sim::jtagScan(ir, std::uint64_t{r.next()} << 24 | r.next(), r.next(), bits);
        t = nx::sim::writeJtagClocks(b, kTck, kTms, kTdi, kTdo, t, kClock, scan);
    }
}

void mdio(nx::sim::WaveformBuilder& b)
{
    b.constant(kMdc, false);
    b.constant(kMdio, true);
    Lcg r;
    fill([&](std::int64_t t) -> std::int64_t {
        if (t + 70 * kClock > kPattern)
            return 0;
        nx::sim::MdioFrame f;
        const std::uint32_t v = r.next();
        f.clause45 = (v & 1u) != 0;
        // Clause 45 frames take op 0..3 from bits 1..2, and the others take op 1 or 2 from bit 1
        // alone.
        f.op = static_cast<std::uint8_t>(f.clause45 ? (v >> 1) & 3u : 1u + ((v >> 1) & 1u));
        f.phy = static_cast<std::uint8_t>((v >> 3) & 31u);
        f.reg = static_cast<std::uint8_t>((v >> 8) & 31u);
        f.data = static_cast<std::uint16_t>(r.next());
        return nx::sim::writeMdioFrame(b, kMdc, kMdio, t, kClock, f) + 2 * kClock;
    });
}

void usb(nx::sim::WaveformBuilder& b)
{
    // Low speed with eight samples a bit: the capture's samples stand for
    // 1 / 12 MHz each (samplePeriodFor), the waveform counts one a microsecond.
    constexpr std::int64_t bit = 8 * kUs;
    // 8 samples × 1 / 12 MHz = 1 / 1.5 MHz, one bit when decoded with samplePeriodFor's period.
    nx::sim::usbIdle(b, kDp, kDm, false);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        if (t + 200 * bit > kPattern)
            return 0;
        std::vector<std::uint8_t> p;
        // Sends token, data, handshake and frame number in turn. Since k is already advanced, k %
        // 8 is 2 and then 6 for the data packet, so its type value alternates between 0x3 and 0xB;
        // the data carry 0..8 random bytes.
        switch (k++ % 4) {
        case 0: p = nx::sim::usbToken(0x9, static_cast<std::uint8_t>(r.byte() & 0x7F), r.byte() & 15u); break;
        case 1: {
            std::vector<std::uint8_t> d(r.next() % 9);
            for (auto& x : d)
                x = r.byte();
            p = nx::sim::usbData(k % 8 < 4 ? 0x3 : 0xB, d);
            break;
        }
        case 2: p = nx::sim::usbHandshake(0x2); break;
        default: p = nx::sim::usbSof(static_cast<std::uint16_t>(r.next() & 0x7FF)); break;
        }
        return nx::sim::writeUsbPacket(b, kDp, kDm, t, bit, false, p) + 4 * bit;
    });
}

void modbus(nx::sim::WaveformBuilder& b)
{
    // 1e12 / 115200 truncates to 8,680,555 ps, about 8.68 samples a bit, so the 45 idle bits after
    // each frame last about 391 samples.
    constexpr std::int64_t bit = 1'000'000'000'000 / 115200;
    b.constant(kModbus, true);
    Lcg r;
    fill([&](std::int64_t t) -> std::int64_t {
        if (t + 200 * 11 * bit > kPattern)
            return 0;
        // The frame is an address of 1..247, then 0x03, then 4 to 11 random bytes, and finally the
        // CRC with its low byte first.
        std::vector<std::uint8_t> f{static_cast<std::uint8_t>(1 + r.next() % 247), 0x03};
        for (unsigned i = 0, n = 4 + r.next() % 8; i < n; ++i)
            f.push_back(r.byte());
        const std::uint16_t crc = nx::sim::modbusCrc(f);
        f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        f.push_back(static_cast<std::uint8_t>(crc >> 8));
        return nx::sim::writeUartBytes(b, kModbus, t, bit, f, nx::sim::UartParity::Even, 1) + 45 * bit;
    });
}

void smbus(nx::sim::WaveformBuilder& b)
{
    b.constant(kSmbScl, true);
    b.constant(kSmbSda, true);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        if (t + 100 * 10 * kUs > kPattern)
            return 0;
        // 0x40 << 1 = 0x80 is the write address byte; with bit 0 set it becomes the read byte
        // 0x81.
        const std::uint8_t addr = 0x40 << 1;
        std::vector<std::uint8_t> bytes{addr, r.byte()};
        int restart = -1;
        // Even k writes two bytes after the command. Odd k repeats the start before byte 2 and
        // then sends the read address and two more bytes.
        if (k++ % 2 == 0) {
            bytes.push_back(r.byte());
            bytes.push_back(r.byte());
        } else {
            restart = 2;
            bytes.push_back(addr | 1u);
            bytes.push_back(r.byte());
            bytes.push_back(r.byte());
        }
        // The PEC covers every byte before it, read address included. The transaction below is
        // given 2,500,000 ps, which is 2.5 samples, and is followed by 100 idle samples.
        bytes.push_back(nx::sim::smbusPec(bytes));
        // 100 kHz: ten samples a bit, as a 1 MS/s capture of a standard-mode bus has them.
        return nx::sim::writeI2cTransaction(b, kSmbScl, kSmbSda, t, 2500'000, bytes, restart) + 100 * kUs;
    });
}

void spiFlash(nx::sim::WaveformBuilder& b)
{
    b.constant(kFlashClk, false);
    b.constant(kFlashCs, true);
    Lcg r;
    unsigned k = 0;
    fill([&](std::int64_t t) -> std::int64_t {
        // Keeps room for 40 bytes of 8 clocks each; the longest transfers below are 20 bytes.
        if (t + 40 * 8 * kClock > kPattern)
            return 0;
        std::vector<std::uint8_t> out, in;
        // A 24-bit address with its low byte cleared, so it is a multiple of 256.
        const std::uint32_t at = r.next() & 0xFFFF00u;
        // Three transfers in turn: 0x03 plus address, with four 0xFF bytes and then 16 random
        // bytes back; 0x02 plus address with 16 bytes out; and 0x05 with two bytes back, the
        // second holding two random bits.
        switch (k++ % 3) {
        case 0:
            out = {0x03, static_cast<std::uint8_t>(at >> 16), static_cast<std::uint8_t>(at >> 8), 0};
            in.assign(4, 0xFF);
            for (int i = 0; i < 16; ++i)
                in.push_back(r.byte());
            break;
        case 1:
            out = {0x02, static_cast<std::uint8_t>(at >> 16), static_cast<std::uint8_t>(at >> 8), 0};
            for (int i = 0; i < 16; ++i)
                out.push_back(r.byte());
            break;
        default: out = {0x05}; in = {0xFF, static_cast<std::uint8_t>(r.byte() & 3u)}; break;
        }
        return nx::sim::writeSpiTransfer(b, kFlashClk, kFlashMosi, kFlashMiso, kFlashCs, t, kClock, out, in) +
               2 * kClock;
    });
}

// Gives the bits each kind's generator drives. build keeps the counter off these bits and plants
// glitches only on them.
std::uint32_t channelsOf(Traffic traffic)
{
    switch (traffic) {
    case Traffic::Can: return 1u << kCanRx;
    case Traffic::Lin: return 1u << kLinRx;
    case Traffic::OneWire: return 1u << kOneWire;
    case Traffic::Manchester: return 1u << kManchester;
    case Traffic::Parallel: return 0x0002AAAAu; // B0..B8
    case Traffic::I2s: return (1u << kI2sSck) | (1u << kI2sWs) | (1u << kI2sSd);
    case Traffic::Swd: return (1u << kSwdClk) | (1u << kSwdIo);
    case Traffic::Jtag: return (1u << kTck) | (1u << kTms) | (1u << kTdi) | (1u << kTdo);
    case Traffic::Mdio: return (1u << kMdc) | (1u << kMdio);
    case Traffic::Usb: return (1u << kDp) | (1u << kDm);
    case Traffic::Modbus: return 1u << kModbus;
    case Traffic::Smbus: return (1u << kSmbScl) | (1u << kSmbSda);
    case Traffic::SpiFlash: return (1u << kFlashClk) | (1u << kFlashMosi) | (1u << kFlashMiso) | (1u << kFlashCs);
    }
    return 0;
}

void build(Traffic traffic, bool glitches, std::vector<std::uint32_t>& words)
{
    nx::sim::WaveformBuilder b(kPattern);
    switch (traffic) {
    case Traffic::Can: can(b); break;
    case Traffic::Lin: lin(b); break;
    case Traffic::OneWire: oneWire(b); break;
    case Traffic::Manchester: manchester(b); break;
    case Traffic::Parallel: parallel(b); break;
    case Traffic::I2s: i2s(b); break;
    case Traffic::Swd: swd(b); break;
    case Traffic::Jtag: jtag(b); break;
    case Traffic::Mdio: mdio(b); break;
    case Traffic::Usb: usb(b); break;
    case Traffic::Modbus: modbus(b); break;
    case Traffic::Smbus: smbus(b); break;
    case Traffic::SpiFlash: spiFlash(b); break;
    }
    words.resize(kBusySamples);
    b.build().sample(0, kSample, words.data(), words.size());
    // A counter on the lines no decoder here reads, so the words are not all alike.
    const std::uint32_t mine = channelsOf(traffic);
    // << binds tighter than &, so bits 29..31 count 0..7 on every line outside mine.
    for (std::uint32_t i = 0; i < kBusySamples; ++i)
        words[i] |= (i & 0x7u) << 29 & ~mine;
    if (!glitches)
        return;
    // One-sample glitches about every 100K samples, taking the lines in
    // turn, each inside a run of its line so that it is a glitch and
    // nothing else: the filter gives back the clean capture.
    std::vector<std::uint32_t> lines;
    // Makes one single-bit mask per driven line; glitches go to these lines in turn.
    for (int c = 0; c < 32; ++c)
        if ((mine >> c) & 1u)
            lines.push_back(1u << c);
    std::size_t turn = 0;
    Lcg r;
    // Glitch spots start at 50,000 and are 90,000 to 109,999 samples apart. Because k ≥ 50,000 and
    // k + 3 < kBusySamples, steady() reads stay in range.
    for (std::uint32_t i = 50'000; i + 3 < kBusySamples; i += 90'000 + r.next() % 20'000) {
        const std::uint32_t bit = lines[turn];
        // Three samples of the line's level on either side, so that what
        // is left on each side is no glitch itself.
        auto steady = [&](std::uint32_t k) {
            for (std::uint32_t d = 1; d <= 3; ++d)
                if (((words[k - d] ^ words[k]) & bit) != 0 || ((words[k + d] ^ words[k]) & bit) != 0)
                    return false;
            return true;
        };
        // Searches up to 1,000 samples for a steady spot. If none is found, this spot gets no
        // glitch and turn stays, so the same line is tried at the next spot.
        for (std::uint32_t k = i; k + 3 < kBusySamples && k < i + 1000; ++k) {
            if (steady(k)) {
                words[k] ^= bit;
                turn = (turn + 1) % lines.size();
                break;
            }
        }
    }
}

} // namespace

// Names, in An/Bn form, the bits the generators drive. Stacked texts put the lower decoder first
// and the upper one, with on=, after a ';'.
std::string decoderFor(Traffic traffic)
{
    switch (traffic) {
    case Traffic::Can: return "can:rx=A7,bitrate=100000";
    case Traffic::Lin: return "lin:rx=A8,baud=19200";
    case Traffic::OneWire: return "onewire:io=A10";
    case Traffic::Manchester: return "manchester:in=A11,bitrate=100000";
    case Traffic::Parallel: return "parallel:clk=B8,data=B0+B1+B2+B3+B4+B5+B6+B7";
    case Traffic::I2s: return "i2s:sck=A12,ws=A13,sd=A14";
    case Traffic::Swd: return "swd:clk=A0,io=A1";
    case Traffic::Jtag: return "jtag:tck=A2,tms=A3,tdi=A4,tdo=A5";
    case Traffic::Mdio: return "mdio:mdc=A6,mdio=A7";
    case Traffic::Usb: return "usb:dp=A8,dm=A10,speed=low";
    case Traffic::Modbus: return "uart:rx=A11,baud=115200,parity=even;modbus:on=UART";
    case Traffic::Smbus: return "i2c:scl=A12,sda=A13;smbus:on=I2C";
    case Traffic::SpiFlash: return "spiflash:clk=B0,mosi=B1,miso=B2,cs=B3";
    }
    return {};
}

double samplePeriodFor(Traffic traffic)
{
    // 1 / (1.5e6 * 8) ≈ 83.3 ns for USB; every other kind uses the 1 µs period it was built at.
    return traffic == Traffic::Usb ? 1.0 / (1.5e6 * 8) : kBusyPeriod;
}

std::span<const std::uint32_t> protocolCapture(Traffic traffic, bool glitches)
{
    // Holds one capture at a time, 67,108,352 words or about 268 MB. The returned span is invalid
    // once a later call rebuilds.
    static std::vector<std::uint32_t> words;
    static Traffic builtTraffic = Traffic::Can;
    static bool builtGlitches = false;
    if (words.empty() || builtTraffic != traffic || builtGlitches != glitches) {
        std::vector<std::uint32_t>().swap(words); // free the last one before the next is made
        build(traffic, glitches, words);
        builtTraffic = traffic;
        builtGlitches = glitches;
    }
    return words;
}

} // namespace nxbench
