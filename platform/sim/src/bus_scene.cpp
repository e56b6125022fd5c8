// The buses scene: SWD, JTAG, MDIO, USB (low speed), Modbus RTU, SMBus/PMBus,
// a SPI NOR flash and an I2C EEPROM, with a few faults (an SWD request with
// bad parity that no target answers and a data parity error, an MDIO read
// nobody answers, a USB data packet with a bad CRC16, a Modbus frame with a
// bad CRC, an SMBus block read with a bad PEC).
#include "nx/sim/bus_scene.h"
#include "nx/sim/signals.h"
#include "signal_set.h"

namespace nx::sim {
namespace {

namespace ch = bus_channel;

std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> f, bool bad = false)
{
    const std::uint16_t crc = static_cast<std::uint16_t>(modbusCrc(f) ^ (bad ? 0x0001u : 0u));
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

std::vector<std::uint8_t> withPec(std::vector<std::uint8_t> b, bool bad = false)
{
    b.push_back(static_cast<std::uint8_t>(smbusPec(b) ^ (bad ? 0xFFu : 0u)));
    return b;
}

BusTraffic makeTraffic()
{
    BusTraffic p;
    p.period = kTrafficPeriod;
    // Data bytes from a fixed seed, so a round trip checks varied values.
    std::uint32_t seed = 0x5EED;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };

    // SWD: a line reset, the IDCODE read, a write and a read of the AP, a
    // WAIT, a request with bad parity that no target answers, a read whose
    // data parity is wrong.
    p.swdResets.push_back(100 * kUs);
    std::int64_t t = 100 * kUs + 60 * kBusClockPs;
    const std::vector<SwdPacket> swd = {
        {.read = true, .addr = 0x0, .ack = 1, .data = 0x2BA01477},
        {.ap = true, .read = false, .addr = 0x4, .ack = 1, .data = 0x20000000},
        {.ap = true, .read = true, .addr = 0xC, .ack = 2},
        {.read = false, .addr = 0x8, .ack = 7, .badRequestParity = true},
        {.ap = true, .read = true, .addr = 0xC, .ack = 1, .data = 0xDEADBEEF, .badDataParity = true},
    };
    for (const SwdPacket& s : swd) {
        p.swd.push_back({t, s});
        t += 60 * kBusClockPs;
    }

    // JTAG: reset, IR scan of IDCODE (5 bits), the 32-bit ID out of TDO;
    // later BYPASS and a one-bit DR scan.
    JtagSequence first;
    first.clocks = jtagReset();
    for (auto& c : jtagScan(true, 0x01, 0x01, 5))
        first.clocks.push_back(c);
    for (auto& c : jtagScan(false, 0, 0x4BA00477, 32))
        first.clocks.push_back(c);
    p.jtag.push_back({1000 * kUs, first});
    JtagSequence second;
    second.clocks = jtagScan(true, 0x1F, 0x01, 5);
    for (auto& c : jtagScan(false, 1, 0, 1))
        second.clocks.push_back(c);
    p.jtag.push_back({11000 * kUs, second});

    // MDIO: clause 22 read and write, clause 45 address and read, a read of a PHY that is not there.
    const std::vector<MdioFrame> mdio = {
        {.op = 2, .phy = 0x01, .reg = 0x02, .data = 0x0141},
        {.op = 1, .phy = 0x01, .reg = 0x00, .data = 0x1200},
        {.clause45 = true, .op = 0, .phy = 0x01, .reg = 0x03, .data = 0x0007},
        {.clause45 = true, .op = 3, .phy = 0x01, .reg = 0x03, .data = 0x2040},
        {.op = 2, .phy = 0x1F, .reg = 0x01, .phyAnswers = false},
    };
    t = 2000 * kUs;
    for (const MdioFrame& f : mdio) {
        p.mdio.push_back({t, f});
        t += 70 * kBusClockPs;
    }

    // USB low speed: SOF, a SETUP with GET_DESCRIPTOR, its ACK, an IN, a
    // DATA1 with a bad CRC16 (not acknowledged), the IN again and the good
    // DATA1 with seeded bytes, its ACK; a bus reset at 15 ms.
    std::vector<std::uint8_t> descriptor(8);
    for (auto& b : descriptor)
        b = next();
    const std::vector<std::uint8_t> getDescriptor = {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00};
    const std::vector<std::vector<std::uint8_t>> usb = {
        usbSof(0x123),           usbToken(0xD, 0, 0),           usbData(0x3, getDescriptor), usbHandshake(0x2),
        usbToken(0x9, 0, 0),     usbData(0xB, descriptor, true), usbToken(0x9, 0, 0),         usbData(0xB, descriptor),
        usbHandshake(0x2),
    };
    t = 3000 * kUs;
    for (const auto& packet : usb) {
        p.usb.push_back({t, {packet, false}});
        t += 150 * kBusUsbBitPs;
    }
    p.usb.push_back({15000 * kUs, {{}, true}});

    // Modbus RTU, 115200 baud 8E1: a request and its answer, a request with a
    // bad CRC, an exception answer.
    p.modbus.push_back({4000 * kUs, withCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02})});
    p.modbus.push_back({5500 * kUs, withCrc({0x01, 0x03, 0x04, 0x00, 0x2A, next(), next()})});
    p.modbus.push_back({8000 * kUs, withCrc({0x11, 0x06, 0x00, 0x01, 0x00, 0x03}, true)});
    p.modbus.push_back({9500 * kUs, withCrc({0x11, 0x86, 0x02})});

    // SMBus/PMBus device at 0x40, packet error checking on: write word
    // VOUT_COMMAND, read word READ_VOUT, a block read of MFR_ID with a bad
    // PEC, send byte CLEAR_FAULTS.
    p.smbus.push_back({5000 * kUs, {withPec({0x80, 0x21, 0x00, 0x0C}), -1}});
    p.smbus.push_back({5700 * kUs, {withPec({0x80, 0x8B, 0x81, next(), 0x0C}), 2}});
    p.smbus.push_back({6500 * kUs, {withPec({0x80, 0x99, 0x81, 0x03, 'N', 'X', '7'}, true), 2}});
    p.smbus.push_back({7500 * kUs, {withPec({0x80, 0x03}), -1}});

    // SPI NOR flash: RDID, WREN, PP of seeded bytes, RDSR (busy), READ them back, SE later.
    std::vector<std::uint8_t> page(8);
    for (auto& b : page)
        b = next();
    std::vector<std::uint8_t> pp = {0x02, 0x00, 0x10, 0x00};
    pp.insert(pp.end(), page.begin(), page.end());
    std::vector<std::uint8_t> readBack(4, 0xFF);
    readBack.insert(readBack.end(), page.begin(), page.end());
    const std::vector<SpiCommand> flash = {
        {{0x9F}, {0xFF, 0xEF, 0x40, 0x18}}, {{0x06}, {}}, {pp, {}}, {{0x05}, {0xFF, 0x03}},
        {{0x03, 0x00, 0x10, 0x00}, readBack},
    };
    t = 7000 * kUs;
    for (const SpiCommand& c : flash) {
        p.flash.push_back({t, c});
        t += 120 * kBusClockPs;
    }
    p.flash.push_back({16000 * kUs, {{0x20, 0x00, 0x20, 0x00}, {}}});

    // 24xx EEPROM at 0x50 (two address bytes): a page write, a random read
    // of it, a current-address read of the next bytes.
    std::vector<std::uint8_t> stored(4);
    for (auto& b : stored)
        b = next();
    std::vector<std::uint8_t> write = {0xA0, 0x00, 0x10};
    write.insert(write.end(), stored.begin(), stored.end());
    std::vector<std::uint8_t> random = {0xA0, 0x00, 0x10, 0xA1};
    random.insert(random.end(), stored.begin(), stored.end());
    p.eeprom.push_back({12000 * kUs, {write, -1}});
    p.eeprom.push_back({13000 * kUs, {random, 3}});
    p.eeprom.push_back({14000 * kUs, {{0xA1, 0xFF, 0xFF}, -1}});
    return p;
}

} // namespace

const BusTraffic& busTraffic()
{
    static const BusTraffic traffic = makeTraffic();
    return traffic;
}

SignalSet buildBusScene()
{
    WaveformBuilder fast(kFastPeriod);
    fast.square(channel::kClock1MHz, kClockAPeriodPs);
    fast.square(channel::kClock250kHz, kClockBPeriodPs);
    fast.constant(channel::kHighA, true);
    fast.constant(channel::kLowB, false);
    fast.constant(channel::kHighB, true);
    const BusTraffic& p = busTraffic();
    WaveformBuilder b(p.period);
    b.constant(ch::kSwdClk, false);
    b.constant(ch::kSwdIo, false);
    for (std::int64_t r : p.swdResets)
        writeSwdLineReset(b, ch::kSwdClk, ch::kSwdIo, r, kBusClockPs);
    for (const auto& s : p.swd)
        writeSwdPacket(b, ch::kSwdClk, ch::kSwdIo, s.t, kBusClockPs, s.message);
    b.constant(ch::kTck, false);
    for (const auto& j : p.jtag)
        writeJtagClocks(b, ch::kTck, ch::kTms, ch::kTdi, ch::kTdo, j.t, kBusClockPs, j.message.clocks);
    b.constant(ch::kMdc, false);
    b.constant(ch::kMdio, true);
    for (const auto& m : p.mdio)
        writeMdioFrame(b, ch::kMdc, ch::kMdio, m.t, kBusClockPs, m.message);
    usbIdle(b, ch::kUsbDp, ch::kUsbDm, false);
    for (const auto& u : p.usb) {
        if (u.message.reset)
            writeUsbReset(b, ch::kUsbDp, ch::kUsbDm, u.t, 20 * kUs, false);
        else
            writeUsbPacket(b, ch::kUsbDp, ch::kUsbDm, u.t, kBusUsbBitPs, false, u.message.bytes);
    }
    b.constant(ch::kModbus, true);
    for (const auto& m : p.modbus)
        writeUartBytes(b, ch::kModbus, m.t, kSecond / kBusModbusBaud, m.message, UartParity::Even, 1);
    b.constant(ch::kSmbusScl, true);
    b.constant(ch::kSmbusSda, true);
    for (const auto& s : p.smbus)
        writeI2cTransaction(b, ch::kSmbusScl, ch::kSmbusSda, s.t, kBusI2cQuarterPs, s.message.bytes,
                            s.message.restartAt);
    b.constant(ch::kFlashClk, false);
    b.constant(ch::kFlashCs, true);
    for (const auto& f : p.flash)
        writeSpiTransfer(b, ch::kFlashClk, ch::kFlashMosi, ch::kFlashMiso, ch::kFlashCs, f.t, kBusClockPs,
                         f.message.out, f.message.in);
    b.constant(ch::kEepromScl, true);
    b.constant(ch::kEepromSda, true);
    for (const auto& e : p.eeprom)
        writeI2cTransaction(b, ch::kEepromScl, ch::kEepromSda, e.t, kBusI2cQuarterPs, e.message.bytes,
                            e.message.restartAt);
    return SignalSet{{fast.build(), b.build(), WaveformBuilder(kSlowPeriod).build()}};
}

} // namespace nx::sim
