// 1-Wire: resets, presence pulses and bytes told by the widths of their low
// pulses at both speeds, ROM codes after READ ROM and MATCH ROM with their
// CRC checked.
#include "encoders.h"

#include <nx/protocols/registry.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace nxtest;
using nx::protocols::Frame;
using nx::protocols::Frames;

constexpr double kPeriod = 0.1e-6; // 10 MHz
const std::string kIo = "onewire:io=B0";
constexpr int kChannel = 1;
constexpr std::uint32_t kCrcError = 1;

Frames run(const Wave& w) { return decode(kIo, w.words, w.samplePeriod()); }

TEST(OneWire, CrcOfAKnownRomCode)
{
    // Family 0x02, serial 0x000001B81C, CRC 0xA2: a published example.
    const std::uint8_t rom[] = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(oneWireCrc(rom, 7), 0xA2);
}

TEST(OneWire, ReadRomGivesOneRomFrameWithItsCodeLittleEndian)
{
    Wave w(kPeriod);
    OneWireEncoder bus(w, kChannel);
    bus.idle(100e-6);
    bus.reset();
    bus.byte(0x33);
    bus.rom(0x000001B81C02, -1, true); // CRC 0xA2
    bus.byte(0x44);
    bus.idle(100e-6);
    const Frames f = run(w);
    EXPECT_EQ(withoutEnds(f), bus.expected);
    ASSERT_EQ(f.rows.size(), 5u);
    const Frame& rom = f.rows[3];
    EXPECT_EQ(rom.value, 0xA200000001B81C02ull);
    EXPECT_EQ(nx::protocols::valueText(f, rom), "0xA200000001B81C02");
    EXPECT_EQ(rom.flags, 0u);
    // The reset and presence pulses span their low time; a byte its first
    // seven slots of 70 us and the last one's 60 us low (0x33 ends in a 0).
    EXPECT_EQ(f.rows[0].end - f.rows[0].start + 1, 4800u);
    EXPECT_EQ(f.rows[1].end - f.rows[1].start + 1, 1200u);
    EXPECT_EQ(f.rows[2].end - f.rows[2].start + 1, 7 * 700u + 600);
}

TEST(OneWire, MatchRomWithABadCrcIsFlagged)
{
    Wave w(kPeriod);
    OneWireEncoder bus(w, kChannel);
    bus.idle(50e-6);
    bus.reset();
    bus.byte(0x55);
    bus.rom(0x0000000ABCDEF028, 0x00);
    bus.byte(0xBE);
    bus.byte(0x12, true);
    bus.reset(false); // no device answers
    bus.byte(0xCC);   // SKIP ROM: no ROM code follows
    bus.byte(0x33);
    bus.byte(0x01);
    const Frames f = run(w);
    EXPECT_EQ(withoutEnds(f), bus.expected);
    ASSERT_GE(f.rows.size(), 4u);
    EXPECT_EQ(f.rows[3].flags, kCrcError);
    EXPECT_EQ(nx::protocols::flagsText(*nx::protocols::findProtocol("onewire"), f.rows[3].flags), "crc-error");
}

TEST(OneWire, OverdriveAfterOverdriveSkipRomUntilAStandardReset)
{
    Wave w(kPeriod);
    OneWireEncoder bus(w, kChannel);
    bus.idle(50e-6);
    bus.reset();
    bus.byte(0x3C); // Overdrive Skip ROM, at standard speed
    bus.setOverdrive(true);
    bus.byte(0x4E);
    bus.byte(0xA5);
    bus.reset(); // an overdrive reset keeps overdrive speed
    bus.byte(0x55);
    bus.rom(0x0000123456789A28);
    bus.byte(0x00);
    bus.reset(true, true); // a standard reset: back to standard speed
    bus.byte(0x69);        // Overdrive Match ROM at standard speed
    bus.setOverdrive(true);
    for (std::uint8_t b : {0x28, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x00, 0x5D})
        bus.byte(b);
    bus.reset(true, true);
    bus.byte(0xF0);
    bus.idle(20e-6);
    EXPECT_EQ(withoutEnds(run(w)), bus.expected);
}

TEST(OneWire, OverdriveSlotsAtStandardSpeedAreNotBits)
{
    // Without Overdrive Skip ROM an overdrive-length reset pulse is only a
    // 0 at standard speed.
    Wave w(kPeriod);
    OneWireEncoder bus(w, kChannel);
    bus.idle(50e-6);
    bus.reset();
    bus.byte(0xCC);
    bus.setOverdrive(true);
    const std::uint32_t fall = w.now();
    bus.reset(false); // 70 us low: a 0 at standard speed
    bus.setOverdrive(false);
    for (int i = 0; i < 7; ++i) { // seven 1 bits
        w.set(kChannel, false);
        w.wait(6e-6);
        w.set(kChannel, true);
        w.wait(64e-6);
    }
    bus.expected.pop_back(); // not a reset
    bus.expected.push_back(frame(kindOf("onewire", "byte"), fall, 0xFE, 8));
    EXPECT_EQ(withoutEnds(run(w)), bus.expected);
}

TEST(OneWire, SlotsBeforeTheFirstResetAreSkipped)
{
    Wave w(kPeriod);
    OneWireEncoder bus(w, kChannel);
    bus.idle(20e-6);
    bus.byte(0x0F); // the tail of a transaction the capture began inside
    bus.byte(0x81);
    bus.expected.clear();
    bus.reset();
    bus.byte(0xCC);
    bus.byte(0x44);
    EXPECT_EQ(withoutEnds(run(w)), bus.expected);
}

TEST(OneWire, CaptureBeginningInsideALowPulseSkipsIt)
{
    Wave w(kPeriod);
    OneWireEncoder bus(w, kChannel);
    w.set(kChannel, false); // a reset already under way
    w.wait(600e-6);
    w.set(kChannel, true);
    w.wait(500e-6);
    bus.reset();
    bus.byte(0xCC);
    EXPECT_EQ(withoutEnds(run(w)), bus.expected);
}

TEST(OneWire, RomCutByAResetShowsItsBytes)
{
    Wave w(kPeriod);
    OneWireEncoder bus(w, kChannel);
    bus.idle(50e-6);
    bus.reset();
    bus.byte(0x33);
    for (std::uint8_t b : {0x28, 0x01, 0x02})
        bus.byte(b, true);
    bus.reset();
    bus.byte(0x33);
    bus.byte(0x10, true); // and one cut by the capture end
    EXPECT_EQ(withoutEnds(run(w)), bus.expected);
}

TEST(OneWire, ResetCutByTheCaptureEnd)
{
    Wave w(kPeriod);
    OneWireEncoder bus(w, kChannel);
    bus.idle(50e-6);
    bus.reset();
    bus.byte(0xCC);
    const std::uint32_t fall = w.now();
    w.set(kChannel, false);
    w.wait(500e-6); // long enough to be a reset, and the capture ends
    const Frames f = run(w);
    ASSERT_EQ(f.rows.size(), 4u);
    EXPECT_EQ(f.rows[3].kind, kindOf("onewire", "reset"));
    EXPECT_EQ(f.rows[3].start, fall);
    EXPECT_EQ(f.rows[3].end, w.words.size() - 1);
    // A low pulse the capture cuts before it is as long as a reset is no frame.
    w.words.resize(fall + 4000);
    EXPECT_EQ(run(w).rows.size(), 3u);
}

TEST(OneWire, RandomTransactionsRoundTrip)
{
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> byteOf(0, 255);
    Wave w(1 / 24e6); // 24 MHz: slots of a fractional number of samples
    OneWireEncoder bus(w, kChannel);
    bus.idle(30e-6);
    for (int t = 0; t < 60; ++t) {
        const bool standardReset = bus.overdrive() && rng() % 4 == 0;
        bus.reset(rng() % 8 != 0, standardReset);
        const int pick = static_cast<int>(rng() % 5);
        std::uint64_t code = 0;
        for (int k = 0; k < 7; ++k)
            code |= std::uint64_t(byteOf(rng)) << (8 * k);
        const int crc = rng() % 6 == 0 ? byteOf(rng) : -1;
        switch (pick) {
        case 0:
            bus.byte(0x33);
            bus.rom(code, crc, true);
            break;
        case 1:
            bus.byte(0x55);
            bus.rom(code, crc);
            break;
        case 2:
            bus.byte(0xCC);
            break;
        case 3:
            bus.byte(0x3C);
            if (!bus.overdrive())
                bus.setOverdrive(true);
            break;
        default:
            bus.byte(static_cast<std::uint8_t>(byteOf(rng)));
            break;
        }
        const int more = static_cast<int>(rng() % 5);
        for (int k = 0; k < more; ++k)
            bus.byte(static_cast<std::uint8_t>(byteOf(rng)), rng() % 2 == 0);
    }
    bus.idle(100e-6);
    EXPECT_EQ(withoutEnds(run(w)), bus.expected);
}

TEST(OneWire, RefusesASampleRateBelowOneMegahertz)
{
    Wave w(2e-6);
    OneWireEncoder bus(w, kChannel);
    bus.idle(50e-6);
    bus.reset();
    std::string error;
    const Frames f = decode(kIo, w.words, w.samplePeriod(), &error);
    EXPECT_TRUE(f.rows.empty());
    EXPECT_NE(error.find("1 MHz"), std::string::npos) << error;
}

TEST(OneWire, StopsWhenCancelled)
{
    Wave w(kPeriod);
    OneWireEncoder bus(w, kChannel);
    bus.idle(50e-6);
    bus.reset();
    bus.byte(0xCC);
    EXPECT_FALSE(run(w).rows.empty());
    EXPECT_TRUE(decodeCancelled(kIo, w.words, w.samplePeriod()).rows.empty());
}

} // namespace
