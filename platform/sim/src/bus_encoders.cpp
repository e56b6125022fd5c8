// Line encoders of debug ports, management and serial buses (SWD, JTAG,
// MDIO, USB, UART bytes, I2C transactions, SPI transfers), written from the
// standards for the buses scene and the decoders' benchmarks.
#include "nx/sim/encoders.h"

#include <algorithm>
#include <bit>

namespace nx::sim {

namespace {

// One clock period: `level` on the data line while the clock is low, the
// clock high for the second half.
void clocked(WaveformBuilder& b, int clk, int line, std::int64_t t, std::int64_t clockPs, bool level)
{
    // Data changes at the start of the period, half a period before the rising edge; the clock
    // falls at t + clockPs, the instant where the next call sets its data.
    b.set(line, t, level);
    b.set(clk, t + clockPs / 2, true);
    b.set(clk, t + clockPs, false);
}

} // namespace

// ---- SWD ---------------------------------------------------------------------

std::int64_t writeSwdLineReset(WaveformBuilder& b, int clk, int io, std::int64_t t, std::int64_t clockPs, int clocks)
{
    // The result is t + (clocks + 2) * clockPs: the high run, then two low idle periods.
    for (int k = 0; k < clocks; ++k, t += clockPs)
        clocked(b, clk, io, t, clockPs, true);
    for (int k = 0; k < 2; ++k, t += clockPs)
        clocked(b, clk, io, t, clockPs, false);
    return t;
}

std::int64_t writeSwdPacket(WaveformBuilder& b, int clk, int io, std::int64_t t, std::int64_t clockPs,
                            const SwdPacket& p)
{
    // Sends the n low bits LSB first, advancing the captured t by one clock per bit.
    auto bits = [&](std::uint64_t v, int n) {
        for (int k = 0; k < n; ++k, t += clockPs)
            clocked(b, clk, io, t, clockPs, ((v >> k) & 1u) != 0);
    };
    // APnDP, RnW and address bits 2 and 3 go into body bits 0 to 3: an AP read of 0xC gives 1 | 2
    // | 12 = 15.
    const unsigned body = (p.ap ? 1u : 0u) | (p.read ? 2u : 0u) | (((p.addr >> 2) & 3u) << 2);
    const unsigned parity = (static_cast<unsigned>(std::popcount(body)) & 1u) ^ (p.badRequestParity ? 1u : 0u);
    // Start 1, then the body, parity in bit 5, stop 0 and park 1 in bit 7: body 15 with parity 0
    // gives 0x9F.
    bits(1u | body << 1 | parity << 5 | 1u << 7, 8);
    bits(1, 1); // turnaround: nobody drives, the pull-up holds the line high
    bits(p.ack, 3);
    const bool ok = p.ack == 1;
    // After the ack, a turnaround clock follows unless the ack is 1 on a read, where the data
    // comes straight after it.
    if (!ok || !p.read)
        bits(1, 1);
    if (ok) {
        // 32 data bits LSB first, then their even parity, inverted for the fault.
        bits(p.data, 32);
        bits((static_cast<unsigned>(std::popcount(p.data)) & 1u) ^ (p.badDataParity ? 1u : 0u), 1);
        if (p.read)
            bits(1, 1);
    }
    // Two idle low clocks close every packet.
    bits(0, 2);
    return t;
}

// ---- JTAG ----------------------------------------------------------------------

std::int64_t writeJtagClocks(WaveformBuilder& b, int tck, int tms, int tdi, int tdo, std::int64_t t,
                             std::int64_t clockPs, std::span<const JtagClock> clocks)
{
    // Same shape as clocked(), with TMS, TDI and TDO all set at the start of each period.
    for (const JtagClock& c : clocks) {
        b.set(tms, t, c.tms);
        b.set(tdi, t, c.tdi);
        b.set(tdo, t, c.tdo);
        b.set(tck, t + clockPs / 2, true);
        b.set(tck, t + clockPs, false);
        t += clockPs;
    }
    return t;
}

std::vector<JtagClock> jtagReset()
{
    // Five clocks with TMS high reach Test-Logic-Reset from any TAP state; the sixth is left as
    // constructed.
    std::vector<JtagClock> c(6);
    for (int k = 0; k < 5; ++k)
        c[static_cast<std::size_t>(k)].tms = true;
    return c;
}

// Starts from Run-Test/Idle. Shift bits go LSB first from in and out, with TMS high only on the
// last one; a 5-bit IR scan takes 11 clocks.
std::vector<JtagClock> jtagScan(bool ir, std::uint64_t in, std::uint64_t out, int bits)
{
    std::vector<JtagClock> c;
    c.push_back({true}); // Select-DR-Scan
    if (ir)
        c.push_back({true}); // Select-IR-Scan
    c.push_back({false}); // Capture
    c.push_back({false}); // Shift
    for (int k = 0; k < bits; ++k)
        c.push_back({k == bits - 1, ((in >> k) & 1u) != 0, ((out >> k) & 1u) != 0}); // the last one to Exit1
    c.push_back({true});  // Update
    c.push_back({false}); // Run-Test/Idle
    return c;
}

// ---- MDIO ------------------------------------------------------------------------

std::int64_t writeMdioFrame(WaveformBuilder& b, int mdc, int mdio, std::int64_t t, std::int64_t clockPs,
                            const MdioFrame& f)
{
    // MDIO fields go out MSB first, unlike SWD.
    auto bits = [&](std::uint32_t v, int n) {
        for (int k = n - 1; k >= 0; --k, t += clockPs)
            clocked(b, mdc, mdio, t, clockPs, ((v >> k) & 1u) != 0);
    };
    bits(0xFFFFFFFFu, 32);
    // Clause 45 reads are ops 2 and 3, which have bit 1 set; in clause 22 only op 2 is a read.
    const bool read = f.clause45 ? (f.op & 2u) != 0 : f.op == 2;
    // Start field: 01 for clause 22, 00 for clause 45.
    bits(f.clause45 ? 0u : 1u, 2);
    bits(f.op, 2);
    bits(f.phy, 5);
    bits(f.reg, 5);
    // 0x3FFFF is 18 ones: the released turnaround and 16 data bits. Every other frame, writes
    // included, sends turnaround 1, 0 and then the data.
    if (read && !f.phyAnswers) {
        bits(0x3FFFF, 18); // nobody drives: turnaround and data read high
    } else {
        bits(0b10u, 2); // a read: released (high), then the PHY drives 0
        bits(f.data, 16);
    }
    // The line is left high, released, after the frame.
    b.set(mdio, t, true);
    return t;
}

// ---- USB ---------------------------------------------------------------------------

std::uint8_t usbCrc5(std::uint16_t fields)
{
    // The register shifts right as the bits go out LSB first; 0x14 is the
    // polynomial x^5 + x^2 + 1 reflected.
    unsigned c = 0x1F;
    // Each field bit enters LSB first; when it differs from the register's low bit, the shifted
    // register takes the polynomial.
    for (int k = 0; k < 11; ++k)
        c = ((c ^ (fields >> k)) & 1u) != 0 ? (c >> 1) ^ 0x14u : c >> 1;
    return static_cast<std::uint8_t>(~c & 0x1Fu);
}

std::uint16_t usbCrc16(std::span<const std::uint8_t> bytes)
{
    unsigned c = 0xFFFF; // x^16 + x^15 + x^2 + 1, reflected: 0xA001
    // The same reflected scheme per byte, LSB first, starting from all ones and inverted at the
    // end.
    for (std::uint8_t v : bytes)
        for (int k = 0; k < 8; ++k)
            c = ((c ^ (v >> k)) & 1u) != 0 ? (c >> 1) ^ 0xA001u : c >> 1;
    return static_cast<std::uint16_t>(~c & 0xFFFFu);
}

namespace {

// PID in the low nibble and its complement above it: 0xD gives 0x2D.
std::uint8_t pidByte(std::uint8_t pid) { return static_cast<std::uint8_t>((pid & 15u) | ((~pid & 15u) << 4)); }

} // namespace

std::vector<std::uint8_t> usbToken(std::uint8_t pid, std::uint8_t address, std::uint8_t endpoint)
{
    // Address in bits 0 to 6, endpoint in 7 to 10 and CRC5 in 11 to 15, sent low byte first.
    const auto fields = static_cast<std::uint16_t>((address & 0x7Fu) | (endpoint & 15u) << 7);
    const unsigned all = fields | static_cast<unsigned>(usbCrc5(fields)) << 11;
    return {pidByte(pid), static_cast<std::uint8_t>(all & 0xFF), static_cast<std::uint8_t>(all >> 8)};
}

std::vector<std::uint8_t> usbSof(std::uint16_t frame)
{
    const auto fields = static_cast<std::uint16_t>(frame & 0x7FFu);
    const unsigned all = fields | static_cast<unsigned>(usbCrc5(fields)) << 11;
    return {pidByte(0x5), static_cast<std::uint8_t>(all & 0xFF), static_cast<std::uint8_t>(all >> 8)};
}

std::vector<std::uint8_t> usbData(std::uint8_t pid, std::span<const std::uint8_t> data, bool badCrc)
{
    std::vector<std::uint8_t> out{pidByte(pid)};
    out.insert(out.end(), data.begin(), data.end());
    // The CRC16 covers the payload only and goes low byte first; badCrc flips its bit 0.
    const unsigned crc = usbCrc16(data) ^ (badCrc ? 0x0001u : 0u);
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

std::vector<std::uint8_t> usbHandshake(std::uint8_t pid) { return {pidByte(pid)}; }

void usbIdle(WaveformBuilder& b, int dp, int dm, bool full)
{
    // Idle is the J state: D+ high at full speed, D- high at low speed.
    b.constant(dp, full);
    b.constant(dm, !full);
}

std::int64_t writeUsbPacket(WaveformBuilder& b, int dp, int dm, std::int64_t t, std::int64_t bitPs, bool full,
                            std::span<const std::uint8_t> bytes, bool stuff)
{
    // NRZI: a 0 toggles between J and K and a 1 leaves the line alone; j is the current state,
    // starting at idle J.
    bool j = true;
    auto line = [&](bool isJ) {
        b.set(dp, t, isJ == full);
        b.set(dm, t, isJ != full);
    };
    int ones = 0;
    auto send = [&](bool one) {
        if (!one) {
            j = !j;
            line(j);
        }
        t += bitPs;
        ones = one ? ones + 1 : 0;
        // After six ones in a row, a stuffed 0 toggles the line and costs one extra bit time.
        if (ones == 6 && stuff) {
            j = !j;
            line(j);
            t += bitPs;
            ones = 0;
        }
    };
    // Starting from J, seven toggles end in K, and the final 1 keeps K.
    for (int k = 0; k < 8; ++k)
        send(k == 7); // SYNC: seven 0s and a 1
    for (std::uint8_t v : bytes)
        for (int k = 0; k < 8; ++k)
            send(((v >> k) & 1u) != 0);
    // End of packet: both lines low for two bits, then J for one.
    b.set(dp, t, false);
    b.set(dm, t, false);
    t += 2 * bitPs;
    line(true);
    return t + bitPs;
}

std::int64_t writeUsbReset(WaveformBuilder& b, int dp, int dm, std::int64_t t, std::int64_t ps, bool full)
{
    // Both lines low for ps, then back to idle.
    b.set(dp, t, false);
    b.set(dm, t, false);
    b.set(dp, t + ps, full);
    b.set(dm, t + ps, !full);
    return t + ps;
}

// ---- UART and Modbus -------------------------------------------------------------------

std::int64_t writeUartBytes(WaveformBuilder& b, int tx, std::int64_t t, std::int64_t bitPs,
                            std::span<const std::uint8_t> bytes, UartParity parity, int stopBits)
{
    for (std::uint8_t v : bytes) {
        // Start bit low, 8 data bits LSB first, optional parity, then stopBits high bit times.
        b.set(tx, t, false);
        t += bitPs;
        for (int k = 0; k < 8; ++k, t += bitPs)
            b.set(tx, t, ((v >> k) & 1u) != 0);
        if (parity != UartParity::None) {
            const bool odd = (std::popcount(v) & 1) != 0;
            // Even parity sets the bit when the data has an odd count of ones: 0x03 gives 0 for
            // even and 1 for odd.
            b.set(tx, t, parity == UartParity::Even ? odd : !odd);
            t += bitPs;
        }
        b.set(tx, t, true);
        t += stopBits * bitPs;
    }
    return t;
}

std::uint16_t modbusCrc(std::span<const std::uint8_t> bytes)
{
    // Starts at 0xFFFF, uses the reflected 0xA001 and has no final inversion.
    unsigned crc = 0xFFFF;
    for (std::uint8_t v : bytes) {
        crc ^= v;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc);
}

// ---- I2C and SMBus -------------------------------------------------------------------------

std::int64_t writeI2cTransaction(WaveformBuilder& b, int scl, int sda, std::int64_t t, std::int64_t quarterPs,
                                 std::span<const std::uint8_t> bytes, int restartAt)
{
    const std::int64_t q = quarterPs;
    // Each bit takes four quarters: SDA changes at q while SCL is low, and SCL is high from 2q to
    // 4q.
    auto bit = [&](bool level) {
        b.set(sda, t + q, level);
        b.set(scl, t + 2 * q, true);
        b.set(scl, t + 4 * q, false);
        t += 4 * q;
    };
    b.set(sda, t, false); // start: SDA falls while SCL is high
    b.set(scl, t + 2 * q, false);
    t += 2 * q;
    bool reading = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The R/W bit of the first byte and of the byte at restartAt sets the direction; a
        // restartAt of -1 never matches.
        const bool address = i == 0 || static_cast<int>(i) == restartAt;
        // Repeated start: SDA is released high, SCL goes high, SDA falls while SCL is high, then
        // SCL goes low.
        if (static_cast<int>(i) == restartAt) {
            b.set(sda, t + q, true);
            b.set(scl, t + 2 * q, true);
            b.set(sda, t + 3 * q, false);
            b.set(scl, t + 4 * q, false);
            t += 4 * q;
        }
        for (int k = 7; k >= 0; --k)
            bit(((bytes[i] >> k) & 1u) != 0);
        if (address)
            reading = (bytes[i] & 1u) != 0;
        // Address bytes are always acked; in the read {0xA1, 0xFF, 0xFF}, only the last 0xFF gets
        // a NACK.
        const bool lastRead = reading && !address && i + 1 == bytes.size();
        bit(lastRead); // ACK low; the master NACKs the last byte it reads
    }
    b.set(sda, t + q, false); // stop: SDA rises while SCL is high
    b.set(scl, t + 2 * q, true);
    b.set(sda, t + 3 * q, true);
    return t + 4 * q;
}

std::uint8_t smbusPec(std::span<const std::uint8_t> bytes)
{
    // CRC-8 with polynomial 0x07, MSB first, starting at 0 and taken over every byte, address
    // bytes included.
    unsigned crc = 0;
    for (std::uint8_t v : bytes) {
        crc ^= v;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80u) != 0 ? ((crc << 1) ^ 0x07u) & 0xFFu : (crc << 1) & 0xFFu;
    }
    return static_cast<std::uint8_t>(crc);
}

// ---- SPI -----------------------------------------------------------------------------------------

std::int64_t writeSpiTransfer(WaveformBuilder& b, int sclk, int mosi, int miso, int cs, std::int64_t t,
                              std::int64_t clockPs, std::span<const std::uint8_t> out, std::span<const std::uint8_t> in)
{
    // CS falls one clock before the first bit; each byte goes MSB first, with the clock high in
    // the second half of each bit.
    b.set(cs, t, false);
    t += clockPs;
    // The shorter side is padded with 0xFF, so RDID's {0x9F} out against 4 in bytes sends 9F FF FF
    // FF.
    const std::size_t n = std::max(out.size(), in.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned o = i < out.size() ? out[i] : 0xFFu;
        const unsigned r = i < in.size() ? in[i] : 0xFFu;
        for (int k = 7; k >= 0; --k) {
            b.set(mosi, t, ((o >> k) & 1u) != 0);
            b.set(miso, t, ((r >> k) & 1u) != 0);
            b.set(sclk, t + clockPs / 2, true);
            b.set(sclk, t + clockPs, false);
            t += clockPs;
        }
    }
    // CS rises half a clock after the last falling edge, and the result is half a clock later
    // still.
    t += clockPs / 2;
    b.set(cs, t, true);
    return t + clockPs / 2;
}

} // namespace nx::sim
