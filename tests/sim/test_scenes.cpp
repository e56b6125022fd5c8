// The instrument's signal sets: the default one stays exactly as it was,
// and the protocols one puts the documented traffic on its channels, its
// messages encoded as the standards say.
#include "nx/sim/encoders.h"
#include "nx/sim/protocol_scene.h"
#include "nx/sim/signals.h"
#include "signal_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <vector>

using namespace nx::sim;

namespace {

constexpr std::int64_t kUs = 1'000'000;

// FNV-1a over the level words sampled at t0 + k * step.
std::uint64_t levelHash(Scene scene, std::int64_t t0, std::int64_t step, std::int64_t count)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint32_t w = signalLevels(scene, t0 + i * step);
        for (int b = 0; b < 4; ++b) {
            h ^= (w >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST(SimScenes, DefaultSceneIsTheSignalSetItAlwaysWas)
{
    // Figures taken from the signal set before scenes existed: any change to
    // a level of the default scene at these sample times changes them.
    struct Case {
        std::int64_t step;
        std::int64_t count;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {500'000, 100'000, 0xc24917f1e97b9ad5ull},   // 2 MS/s over 50 ms: clocks and traffic
        {10'000, 200'000, 0xe779bc5200d28aabull},    // 100 MS/s over 2 ms: every edge of the fast signals
        {1'000'000'000, 3'000, 0x85ce922629df5a1bull}, // 1 KS/s over 3 s: the slow square waves
        {3'333, 300'000, 0xcb7628c442b705c4ull},     // a step that walks every phase
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levelHash(Scene::Default, 1234567, c.step, c.count), c.hash) << "step " << c.step;
        EXPECT_EQ(signalLevels(Scene::Default, 777 * c.step), signalLevels(777 * c.step));
    }
}

TEST(SimScenes, NamesReadBack)
{
    ASSERT_EQ(sceneNames().size(), 4u);
    EXPECT_EQ(sceneNames()[0], "default");
    EXPECT_EQ(sceneNames()[1], "protocols");
    EXPECT_EQ(sceneNames()[2], "intermittent");
    EXPECT_EQ(sceneByName("intermittent"), Scene::Intermittent);
    EXPECT_EQ(sceneName(Scene::Intermittent), "intermittent");
    EXPECT_EQ(sceneNames()[3], "buses");
    EXPECT_EQ(sceneByName("buses"), Scene::Buses);
    EXPECT_EQ(sceneName(Scene::Buses), "buses");
    EXPECT_EQ(sceneByName("protocols"), Scene::Protocols);
    EXPECT_EQ(sceneByName("default"), Scene::Default);
    EXPECT_EQ(sceneName(Scene::Protocols), "protocols");
    EXPECT_FALSE(sceneByName("Protocols").has_value());
    EXPECT_FALSE(sceneByName("").has_value());
}

bool at(std::int64_t t, int bit)
{
    return ((signalLevels(Scene::Protocols, t) >> bit) & 1u) != 0;
}

TEST(SimScenes, ProtocolsSceneLevelsAtKnownTimes)
{
    namespace pc = protocol_channel;
    const std::int64_t canBit = 8 * kUs; // 125 kbit/s
    const std::int64_t linBit = 1'000'000'000'000 / 19200;
    struct Case {
        const char* what;
        std::int64_t t;
        int bit;
        bool high;
    };
    const Case cases[] = {
        {"CAN idle before the first frame", 150 * kUs, pc::kCanRx, true},
        {"CAN SOF", 200 * kUs + canBit / 2, pc::kCanRx, false},
        // id 0x123 = 001 0010 0011: the third identifier bit is the first 1.
        {"CAN id bit 10", 200 * kUs + canBit + canBit / 2, pc::kCanRx, false},
        {"CAN id bit 8", 200 * kUs + 3 * canBit + canBit / 2, pc::kCanRx, true},
        {"LIN idle", 400 * kUs, pc::kLinRx, true},
        {"LIN break", 500 * kUs + 12 * linBit, pc::kLinRx, false},
        {"LIN break delimiter", 500 * kUs + 13 * linBit + linBit / 2, pc::kLinRx, true},
        {"LIN sync start bit", 500 * kUs + 14 * linBit + linBit / 2, pc::kLinRx, false},
        {"LIN sync bit 0", 500 * kUs + 15 * linBit + linBit / 2, pc::kLinRx, true},
        {"1-Wire reset", 300 * kUs + 470 * kUs, pc::kOneWire, false},
        {"1-Wire release", 300 * kUs + 490 * kUs, pc::kOneWire, true},
        {"1-Wire presence", 300 * kUs + 480 * kUs + 100 * kUs, pc::kOneWire, false},
        // 0x33 LSB first: the first slot is a 1 (short), the third a 0 (long).
        {"1-Wire slot 1 after its low pulse", 300 * kUs + 960 * kUs + 10 * kUs, pc::kOneWire, true},
        {"1-Wire slot 3 low", 300 * kUs + 960 * kUs + 2 * 65 * kUs + 30 * kUs, pc::kOneWire, false},
        // 0xA5 MSB first, IEEE: a 1 is low then high, a 0 high then low.
        {"Manchester bit 7 first half", 102 * kUs, pc::kManchester, false},
        {"Manchester bit 7 second half", 107 * kUs, pc::kManchester, true},
        {"Manchester bit 6 first half", 112 * kUs, pc::kManchester, true},
        {"Manchester idle", 90 * kUs, pc::kManchester, false},
        {"parallel clock low", 52 * kUs, pc::kParallelClock, false},
        {"parallel clock high", 57 * kUs, pc::kParallelClock, true},
        // The first word is 3: D0 and D1 high, D2 low.
        {"parallel D0", 57 * kUs, pc::kParallelFirst, true},
        {"parallel D1", 57 * kUs, pc::kParallelFirst + 2, true},
        {"parallel D2", 57 * kUs, pc::kParallelFirst + 4, false},
        {"I2S WS left", 2 * kUs, pc::kI2sWs, false},
        {"I2S WS right", 16 * 5 * kUs + 2 * kUs, pc::kI2sWs, true},
        {"I2S SCK low half", 1 * kUs, pc::kI2sSck, false},
        {"I2S SCK high half", 3 * kUs, pc::kI2sSck, true},
        {"CLKA", 100 * kUs + 250'000, channel::kClock1MHz, true},
        {"CLKB", 100 * kUs + 3 * kUs, channel::kClock250kHz, false},
        {"B15", 12345 * kUs, channel::kHighB, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(c.t, c.bit), c.high) << c.what;
        // The traffic repeats every 20 ms.
        EXPECT_EQ(at(c.t + 20'000 * kUs, c.bit), c.high) << c.what << ", one period on";
    }
    // The default scene's I2C, UART and SPI lines are there unchanged.
    for (std::int64_t t = 0; t < 20'000 * kUs; t += 7 * kUs) {
        const std::uint32_t aLines = 0x1555u; // A0..A6
        ASSERT_EQ(signalLevels(Scene::Protocols, t) & aLines, signalLevels(Scene::Default, t) & aLines) << t;
    }
}

TEST(SimScenes, SampledWaveformsReadAsTheirLevels)
{
    // Waveform::sample walks the segments; valueAt looks each time up.
    std::mt19937_64 rng(29);
    for (const Waveform& w : signalSet(Scene::Protocols).parts) {
        for (int trial = 0; trial < 20; ++trial) {
            const std::int64_t t0 = static_cast<std::int64_t>(rng() % (3 * w.period)) - w.period;
            const std::int64_t step = 1 + static_cast<std::int64_t>(rng() % (trial < 10 ? 2 * kUs : w.period / 3));
            std::vector<std::uint32_t> got(500);
            w.sample(t0, step, got.data(), got.size());
            for (std::size_t k = 0; k < got.size(); ++k)
                ASSERT_EQ(got[k], w.valueAt(t0 + static_cast<std::int64_t>(k) * step)) << t0 << " + " << k << " * " << step;
        }
    }
}

TEST(SimEncoders, DallasCrcOfAKnownRomCode)
{
    // The worked example of the bus's documentation: family 0x02, serial
    // 0x00000001B81C, CRC 0xA2.
    const std::uint8_t rom[] = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(dallasCrc8(rom), 0xA2);
    const auto code = oneWireRom(0x02, 0x00000001B81Cull);
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(code.back(), 0xA2);
    EXPECT_EQ(dallasCrc8(code), 0); // the CRC over all eight bytes is zero
}

TEST(SimEncoders, LinProtectedIdsAndChecksums)
{
    struct Case {
        std::uint8_t id, pid;
    };
    // P0 = ID0^ID1^ID2^ID4, P1 = !(ID1^ID3^ID4^ID5).
    const Case cases[] = {{0x00, 0x80}, {0x01, 0xC1}, {0x10, 0x50}, {0x21, 0x61}, {0x3C, 0x3C}, {0x3D, 0x7D}, {0x3F, 0xBF}};
    for (const Case& c : cases) {
        EXPECT_EQ(linProtectedId(c.id), c.pid) << int(c.id);
    }
    const std::uint8_t data[] = {0xFF, 0x02};
    // 0xFF + 0x02 = 0x101: the carry goes back in (0x02), inverted 0xFD.
    EXPECT_EQ(linChecksum(0x50, data, false), 0xFD);
    // With the protected id: 0x50 + 0x02 = 0x52 -> 0xAD.
    EXPECT_EQ(linChecksum(0x50, data, true), 0xAD);
}

// The plain bit-by-bit CRC-15 of CAN, generator polynomial 0x4599.
std::uint16_t referenceCrc15(const std::vector<bool>& bits)
{
    std::uint16_t crc = 0;
    for (bool b : bits) {
        const bool msb = (crc & 0x4000) != 0;
        crc = static_cast<std::uint16_t>((crc << 1) & 0x7FFF);
        if (b != msb)
            crc ^= 0x4599;
    }
    return crc;
}

// Removes the stuff bits of a CAN bit stream (SOF .. CRC).
std::vector<bool> destuff(const std::vector<bool>& bits)
{
    std::vector<bool> out;
    int run = 0;
    bool level = true;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (run == 5) {
            run = 1;
            level = bits[i];
            continue;
        }
        out.push_back(bits[i]);
        run = bits[i] == level ? run + 1 : 1;
        level = bits[i];
    }
    return out;
}

TEST(SimEncoders, CanFramesAreStuffedAndCarryTheirCrc)
{
    for (const auto& sent : protocolTraffic().can) {
        const CanFrame& f = sent.message;
        const std::vector<bool> bits = canStuffedBits(f);
        int run = 0;
        bool level = true, six = false;
        for (bool b : bits) {
            run = b == level ? run + 1 : 1;
            level = b;
            six = six || run >= 6;
        }
        EXPECT_EQ(six, f.stuffError) << std::hex << f.id;
        if (f.stuffError)
            continue;
        const std::vector<bool> plain = destuff(bits);
        ASSERT_GT(plain.size(), 15u);
        const std::vector<bool> body(plain.begin(), plain.end() - 15);
        std::uint16_t sentCrc = 0;
        for (std::size_t i = plain.size() - 15; i < plain.size(); ++i)
            sentCrc = static_cast<std::uint16_t>((sentCrc << 1) | (plain[i] ? 1 : 0));
        EXPECT_EQ(sentCrc == referenceCrc15(body), !f.badCrc) << std::hex << f.id;
        const std::size_t header = f.extended ? 1 + 11 + 2 + 18 + 3 + 4 : 1 + 11 + 3 + 4;
        EXPECT_EQ(body.size(), header + (f.rtr ? 0 : 8 * f.data.size())) << std::hex << f.id;
    }
}

} // namespace

TEST(SimScenes, IntermittentStatusLineFaultsNowAndThen)
{
    namespace im = nx::sim::intermittent;
    const auto faults = im::faultTimes();
    ASSERT_GE(faults.size(), 3u);
    ASSERT_LE(faults.size(), 30u);
    const std::int64_t bitPs = 1'000'000'000'000 / im::kBaud;
    int seen = 0;
    for (std::int64_t slot = 0; slot < 200; ++slot) {
        const std::int64_t t = slot * im::kSlotPs + 1'000'000'000;
        const bool fault = std::find(faults.begin(), faults.end(), t) != faults.end();
        seen += fault;
        auto level = [&](double k) {
            return (signalLevels(Scene::Intermittent, t + static_cast<std::int64_t>(k * bitPs)) >> im::kStatusLine) & 1u;
        };
        EXPECT_EQ(level(-1), 1u) << slot; // idle high
        EXPECT_EQ(level(0.5), 0u) << slot; // start bit
        std::uint32_t word = 0;
        for (int k = 0; k < 8; ++k)
            word |= level(1.5 + k) << k;
        EXPECT_EQ(word, fault ? im::kFault : im::kWell) << slot;
        EXPECT_EQ(level(9.5), fault ? 0u : 1u) << slot; // the stop bit
        EXPECT_EQ(level(10.5), 1u) << slot;
        // Every other channel as in the default scene; B14 low there.
        const std::uint32_t others = ~(1u << im::kStatusLine);
        EXPECT_EQ(signalLevels(Scene::Intermittent, t) & others, signalLevels(Scene::Default, t) & others);
        EXPECT_EQ((signalLevels(Scene::Default, t + bitPs * 3) >> im::kStatusLine) & 1u, 0u);
    }
    EXPECT_EQ(seen, static_cast<int>(faults.size()));
}
