// The protocols scene: CAN, LIN, 1-Wire, Manchester, clocked parallel and
// I2S traffic besides the default scene's I2C, UART and SPI, with a few
// faults (a CAN CRC error and stuff error, a LIN checksum error, a 1-Wire
// ROM code with a bad CRC, a Manchester word cut short).
#include "nx/sim/protocol_scene.h"

#include "signal_set.h"

namespace nx::sim {

namespace {

namespace ch = protocol_channel;

using Step = OneWireStep;

std::vector<Step> romSequence(std::uint8_t command, const std::vector<std::uint8_t>& rom, bool read, bool overdrive)
{
    std::vector<Step> steps{{Step::Kind::Reset, 0, overdrive}, {Step::Kind::Write, command, overdrive}};
    for (std::uint8_t b : rom) {
        steps.push_back({read ? Step::Kind::Read : Step::Kind::Write, b, overdrive});
    }
    return steps;
}

ProtocolTraffic makeTraffic()
{
    ProtocolTraffic p;
    p.period = kTrafficPeriod;

    // CAN: a frame every 2.5 ms.
    const std::vector<CanFrame> can = {
        {.id = 0x123, .data = {0x11, 0x22, 0x33, 0x44}},
        {.id = 0x18FEF100, .extended = true, .data = {1, 2, 3, 4, 5, 6, 7, 8}},
        {.id = 0x7DF, .rtr = true, .dlc = 8},
        {.id = 0x456, .data = {0xDE, 0xAD, 0xBE, 0xEF}, .badCrc = true},
        {.id = 0x0F0, .data = {0x00, 0x00}, .stuffError = true},
        {.id = 0x321, .data = {0xC0, 0xFF, 0xEE}},
    };
    for (std::size_t k = 0; k < can.size(); ++k) {
        p.can.push_back({200 * kUs + static_cast<std::int64_t>(k) * 2500 * kUs, can[k]});
    }

    // LIN: three frames, the second with a wrong checksum, the third a
    // diagnostic frame (classic checksum).
    p.lin.push_back({500 * kUs, {.id = 0x10, .data = {0x01, 0x02, 0x03, 0x04}}});
    p.lin.push_back({6200 * kUs, {.id = 0x21, .data = {0xA5, 0x5A}, .badChecksum = true}});
    p.lin.push_back({10800 * kUs, {.id = 0x3C, .data = {0x7F, 0x06, 0xB2, 0x00, 0xFF, 0x7F, 0xFF, 0xFF}}});

    // 1-Wire: READ ROM, MATCH ROM of a code with a bad CRC and a Convert T,
    // then Overdrive Skip ROM and a READ ROM at overdrive speed.
    const std::vector<std::uint8_t> sensor = oneWireRom(0x28, 0x000001234567);
    std::vector<std::uint8_t> mistyped = oneWireRom(0x28, 0x0000089ABCDE);
    mistyped.back() ^= 0x5A;
    const std::vector<std::uint8_t> fast = oneWireRom(0x28, 0x0A0B0C0D0E0F);
    p.oneWire.push_back({300 * kUs, romSequence(0x33, sensor, true, false)});
    auto match = romSequence(0x55, mistyped, false, false);
    match.push_back({Step::Kind::Write, 0x44, false});
    p.oneWire.push_back({6500 * kUs, match});
    auto overdrive = std::vector<Step>{{Step::Kind::Reset, 0, false}, {Step::Kind::Write, 0x3C, false}};
    for (const Step& s : romSequence(0x33, fast, true, true)) {
        overdrive.push_back(s);
    }
    p.oneWire.push_back({13200 * kUs, overdrive});

    // Manchester: a frame of four words every millisecond; one ends with
    // four bits of a fifth word.
    for (unsigned k = 0; k < 20; ++k) {
        ManchesterMessage m;
        m.words = {0xA5, k, 0x3C ^ k, 0xFF - k};
        if (k == 7) {
            m.extraBits = 4;
            m.extraValue = 0xA0; // 1010, then the frame ends
        }
        p.manchester.push_back({100 * kUs + static_cast<std::int64_t>(k) * kMs, m});
    }

    // Parallel: bursts of 16 words every 500 us.
    for (unsigned k = 0; k < 40; ++k) {
        std::vector<std::uint32_t> words;
        for (unsigned i = 0; i < 16; ++i) {
            words.push_back(((k * 16 + i) * 7 + 3) & 0xFFu);
        }
        p.parallel.push_back({50 * kUs + static_cast<std::int64_t>(k) * 500 * kUs, words});
    }

    // I2S: 16-bit stereo frames without a pause, 125 in 20 ms.
    for (std::uint32_t k = 0; k < 125; ++k) {
        p.i2s.emplace_back((k * 521u) & 0xFFFFu, (0x8001u + k * 0x0303u) & 0xFFFFu);
    }
    return p;
}

} // namespace

const ProtocolTraffic& protocolTraffic()
{
    static const ProtocolTraffic traffic = makeTraffic();
    return traffic;
}

std::int64_t writeOneWireSteps(WaveformBuilder& b, int io, std::int64_t t, const std::vector<OneWireStep>& steps)
{
    for (const OneWireStep& s : steps) {
        if (s.kind == OneWireStep::Kind::Reset) {
            t = writeOneWireReset(b, io, t, s.overdrive);
        } else {
            t = writeOneWireByte(b, io, t, s.value, s.overdrive, s.kind == OneWireStep::Kind::Read);
        }
    }
    return t;
}

SignalSet buildProtocolScene()
{
    WaveformBuilder fast(kFastPeriod);
    fast.square(channel::kClock1MHz, kClockAPeriodPs);
    fast.square(channel::kClock250kHz, kClockBPeriodPs);
    fast.constant(channel::kHighA, true);
    fast.constant(channel::kLowB, false);
    fast.constant(channel::kHighB, true);

    const ProtocolTraffic& p = protocolTraffic();
    WaveformBuilder b(p.period);
    addI2cTraffic(b, channel::kI2cScl, channel::kI2cSda);
    addUartText(b, channel::kUartTx, 115200, 300 * kUs);
    addSpiTraffic(b, channel::kSpiSclk, channel::kSpiMosi, channel::kSpiMiso, channel::kSpiCs);

    b.constant(ch::kCanRx, true);
    for (const auto& f : p.can) {
        writeCanFrame(b, ch::kCanRx, f.t, kSecond / kSceneCanBitrate, f.message);
    }
    b.constant(ch::kLinRx, true);
    for (const auto& f : p.lin) {
        writeLinFrame(b, ch::kLinRx, f.t, kSecond / kSceneLinBaud, f.message);
    }
    b.constant(ch::kOneWire, true);
    for (const auto& s : p.oneWire) {
        writeOneWireSteps(b, ch::kOneWire, s.t, s.message);
    }
    b.constant(ch::kManchester, false);
    const ManchesterFormat format; // IEEE, 8 bits, MSB first
    for (const auto& m : p.manchester) {
        writeManchesterFrame(b, ch::kManchester, m.t, kSecond / kSceneManchesterBitrate, m.message.words, format,
                             m.message.extraBits, m.message.extraValue);
    }
    b.constant(ch::kParallelClock, false);
    const int data[8] = {ch::kParallelFirst,     ch::kParallelFirst + 2,  ch::kParallelFirst + 4,
                         ch::kParallelFirst + 6, ch::kParallelFirst + 8,  ch::kParallelFirst + 10,
                         ch::kParallelFirst + 12, ch::kParallelFirst + 14};
    for (const auto& burst : p.parallel) {
        writeParallelWords(b, ch::kParallelClock, data, burst.t, kSceneParallelClockPs, burst.message);
    }
    writeI2sFrames(b, ch::kI2sSck, ch::kI2sWs, ch::kI2sSd, 0, kSceneI2sClockPs, 16, p.i2s);

    return SignalSet{{fast.build(), b.build(), WaveformBuilder(kSlowPeriod).build()}};
}

} // namespace nx::sim
