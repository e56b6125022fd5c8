// Decoders on top of byte decoders: Modbus RTU over a UART, SMBus/PMBus and
// 24xx EEPROMs over I2C, flash commands over SPI. Each is checked on lines
// written here from the standards, once stacked on a lower instance and
// once on its own lines, which must agree.
#include "encoders.h"

#include <nx/protocols/instance.h>
#include <nx/protocols/registry.h>
#include <nx/protocols/run.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nxtest::Wave;

// Rows of instance `which` ("kind value [flags]") of a set-up given as texts.
std::vector<std::string> rowsOf(const std::vector<std::string>& setup, std::size_t which,
                                const std::vector<std::uint32_t>& words, double period)
{
    std::vector<nx::protocols::Instance> instances;
    std::string error;
    for (const std::string& t : setup) {
        auto inst = nx::protocols::parseInstance(t, error);
        EXPECT_TRUE(inst.has_value()) << t << ": " << error;
        if (!inst)
            return {};
        instances.push_back(*inst);
    }
    EXPECT_TRUE(nx::protocols::nameInstances(instances, {}, error)) << error;
    const auto results = nx::protocols::decodeInstances(instances, words, period);
    EXPECT_EQ(results[which].error, "");
    const nx::protocols::Protocol& p = *instances[which].protocol;
    std::vector<std::string> out;
    for (const auto& f : results[which].frames.rows) {
        std::string r = p.kinds[f.kind] + " " + nx::protocols::valueText(results[which].frames, f);
        const std::string flags = nx::protocols::flagsText(p, f.flags);
        if (!flags.empty())
            r += " [" + flags + "]";
        out.push_back(r);
    }
    return out;
}

// ---- Modbus RTU -------------------------------------------------------------

// CRC-16/MODBUS written from its reflected polynomial, byte by byte.
unsigned modbusCrc(const std::vector<std::uint8_t>& bytes)
{
    unsigned crc = 0xFFFF;
    for (std::uint8_t b : bytes)
        for (int k = 0; k < 8; ++k) {
            const bool lsb = ((crc ^ (b >> k)) & 1u) != 0;
            crc >>= 1;
            if (lsb)
                crc ^= 0xA001;
        }
    return crc;
}

struct UartLine {
    Wave wave{1e-6};
    double bit = 1.0 / 19200;
    UartLine()
    {
        wave.set(0, true);
        wave.wait(bit * 30);
    }
    void byte(std::uint8_t v) // 8E1
    {
        wave.set(0, false);
        wave.wait(bit);
        int ones = 0;
        for (int k = 0; k < 8; ++k) {
            const bool b = ((v >> k) & 1u) != 0;
            ones += b ? 1 : 0;
            wave.set(0, b);
            wave.wait(bit);
        }
        wave.set(0, (ones & 1) != 0);
        wave.wait(bit);
        wave.set(0, true);
        wave.wait(bit);
    }
    void frame(std::vector<std::uint8_t> bytes, bool withCrc = true, unsigned crcFlip = 0)
    {
        if (withCrc) {
            const unsigned crc = modbusCrc(bytes) ^ crcFlip;
            bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
        }
        for (std::uint8_t b : bytes)
            byte(b);
        wave.wait(bit * 11 * 5); // a silence of five characters
    }
};

TEST(Modbus, CrcOfTheStandardsExample)
{
    // Read 10 holding registers from server 1: 01 03 00 00 00 0A, CRC C5 CD.
    EXPECT_EQ(modbusCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}), 0xCDC5u);
}

TEST(Modbus, FramesOverAUartInstanceAndOnItsOwnLine)
{
    UartLine u;
    u.frame({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
    u.frame({0x01, 0x03, 0x04, 0x00, 0x2A, 0x01, 0x00});
    u.frame({0x11, 0x83, 0x02});                      // exception answer
    u.frame({0x01, 0x06, 0x00, 0x01, 0x00, 0x03}, true, 0x0100); // a bad CRC
    u.frame({0x01, 0x10}, false);                     // too short for a frame
    const std::vector<std::string> expected = {
        "address 0x01", "function 0x03 Read Holding Registers", "data 0x00", "data 0x00", "data 0x00", "data 0x0A",
        "crc 0xCDC5",
        "address 0x01", "function 0x03 Read Holding Registers", "data 0x04", "data 0x00", "data 0x2A", "data 0x01",
        "data 0x00", "crc 0x" + [] {
            char b[8];
            std::snprintf(b, sizeof b, "%04X", modbusCrc({0x01, 0x03, 0x04, 0x00, 0x2A, 0x01, 0x00}));
            return std::string(b);
        }(),
        "address 0x11", "function 0x83 Read Holding Registers [exception]", "data 0x02",
        "crc 0x" + [] {
            char b[8];
            std::snprintf(b, sizeof b, "%04X", modbusCrc({0x11, 0x83, 0x02}));
            return std::string(b);
        }(),
        "address 0x01", "function 0x06 Write Single Register", "data 0x00", "data 0x01", "data 0x00", "data 0x03",
        "crc 0x" + [] {
            char b[8];
            std::snprintf(b, sizeof b, "%04X", modbusCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x03}) ^ 0x0100u);
            return std::string(b);
        }() + " [crc-error]",
        "address 0x01 [incomplete]", "data 0x10 [incomplete]"};
    EXPECT_EQ(rowsOf({"uart:rx=A0,baud=19200,parity=even", "modbus:on=UART"}, 1, u.wave.words, 1e-6), expected);
    EXPECT_EQ(rowsOf({"modbus:rx=A0,baud=19200"}, 0, u.wave.words, 1e-6), expected);
}

TEST(Modbus, FormsAndTheirErrors)
{
    std::string error;
    EXPECT_FALSE(nx::protocols::parseInstance("modbus:on=UART,rx=A0,baud=9600", error));
    EXPECT_NE(error.find("not both"), std::string::npos) << error;
    EXPECT_FALSE(nx::protocols::parseInstance("modbus:rx=A0", error));
    EXPECT_NE(error.find("baud"), std::string::npos) << error;
    EXPECT_FALSE(nx::protocols::parseInstance("modbus:parity=even", error));
    EXPECT_NE(error.find("rx"), std::string::npos) << error;
    // Both forms read back as written.
    for (const char* text : {"modbus:on=UART,parity=even,stop=1", "modbus:rx=A3,baud=9600,parity=none,stop=2"}) {
        auto inst = nx::protocols::parseInstance(text, error);
        ASSERT_TRUE(inst) << error;
        EXPECT_EQ(inst->text(), text);
        EXPECT_EQ(inst->protocol->title, "Modbus");
    }
}

// ---- I2C lines --------------------------------------------------------------

struct I2cBus {
    Wave wave{1e-6};
    I2cBus()
    {
        wave.set(0, true);
        wave.set(2, true);
        wave.wait(20e-6);
    }
    void start()
    {
        wave.set(2, true);
        wave.set(0, true);
        wave.wait(5e-6);
        wave.set(2, false);
        wave.wait(5e-6);
        wave.set(0, false);
        wave.wait(5e-6);
    }
    void bit(bool b)
    {
        wave.set(2, b);
        wave.wait(5e-6);
        wave.set(0, true);
        wave.wait(5e-6);
        wave.set(0, false);
        wave.wait(5e-6);
    }
    void byte(unsigned v, bool ack = true)
    {
        for (int k = 7; k >= 0; --k)
            bit(((v >> k) & 1u) != 0);
        bit(!ack);
    }
    void stop()
    {
        wave.set(2, false);
        wave.wait(5e-6);
        wave.set(0, true);
        wave.wait(5e-6);
        wave.set(2, true);
        wave.wait(20e-6);
    }
};

// CRC-8 with polynomial x^8 + x^2 + x + 1, MSB first, register from 0.
std::uint8_t pec(const std::vector<unsigned>& bytes)
{
    unsigned reg = 0;
    for (unsigned b : bytes)
        for (int k = 7; k >= 0; --k) {
            const bool top = ((reg >> 7) & 1u) != (((b >> k) & 1u) != 0);
            reg = (reg << 1) & 0xFFu;
            if (top)
                reg ^= 0x07u;
        }
    return static_cast<std::uint8_t>(reg);
}

TEST(Smbus, CommandsDataAndPacketErrorChecking)
{
    std::vector<unsigned> digits;
    for (char c : std::string("123456789"))
        digits.push_back(static_cast<unsigned char>(c));
    EXPECT_EQ(pec(digits), 0xF4); // the CRC-8 check value

    I2cBus b;
    auto send = [&](std::vector<unsigned> bytes, int restartAt = -1, int badPec = 0) {
        b.start();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (static_cast<int>(i) == restartAt)
                b.start();
            b.byte(bytes[i]);
        }
        b.byte(pec(bytes) ^ static_cast<unsigned>(badPec));
        b.stop();
    };
    send({0x80, 0x21, 0x00, 0x30});                         // write word VOUT_COMMAND
    send({0x80, 0x8B, 0x81, 0x9A, 0x0C}, 2);                // read word READ_VOUT
    send({0x80, 0x99, 0x81, 0x03, 'N', 'X', '1'}, 2, 0xFF); // block read MFR_ID with a bad PEC
    send({0x80, 0x03});                                     // send byte CLEAR_FAULTS
    send({0x80, 0xD0, 0x01});                               // a maker's own command: no name
    const std::vector<std::string> expected = {
        "command 0x21 VOUT_COMMAND", "data 0x00", "data 0x30", "pec 0x" + [&] {
            char t[4];
            std::snprintf(t, sizeof t, "%02X", pec({0x80, 0x21, 0x00, 0x30}));
            return std::string(t);
        }(),
        "command 0x8B READ_VOUT", "data 0x9A", "data 0x0C", "", "command 0x99 MFR_ID", "data 0x03", "data 0x4E",
        "data 0x58", "data 0x31", "", "command 0x03 CLEAR_FAULTS", "", "command 0xD0", "data 0x01", ""};
    const auto stacked = rowsOf({"i2c:scl=A0,sda=A1", "smbus:on=I2C"}, 1, b.wave.words, 1e-6);
    ASSERT_EQ(stacked.size(), expected.size()) << ::testing::PrintToString(stacked);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (expected[k].empty())
            EXPECT_EQ(stacked[k].rfind("pec 0x", 0), 0u) << k << " " << stacked[k];
        else
            EXPECT_EQ(stacked[k], expected[k]) << k;
    }
    EXPECT_EQ(stacked[13].find("[pec-error]") != std::string::npos, true) << stacked[13];
    for (std::size_t k : {3u, 7u, 15u, 18u})
        EXPECT_EQ(stacked[k].find("error"), std::string::npos) << stacked[k];
    EXPECT_EQ(rowsOf({"smbus:scl=A0,sda=A1"}, 0, b.wave.words, 1e-6), stacked);
    // Without PEC the last bytes are data.
    const auto plain = rowsOf({"smbus:scl=A0,sda=A1,pec=off"}, 0, b.wave.words, 1e-6);
    EXPECT_EQ(plain.size(), stacked.size());
    EXPECT_EQ(plain[3].rfind("data 0x", 0), 0u);
}

TEST(Eeprom, WritesRandomAndCurrentAddressReads)
{
    I2cBus b;
    auto transaction = [&](std::vector<unsigned> bytes, int restartAt = -1) {
        b.start();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (static_cast<int>(i) == restartAt)
                b.start();
            b.byte(bytes[i], i + 1 < bytes.size() || (bytes[0] & 1u) == 0 || restartAt < 0);
        }
        b.stop();
    };
    transaction({0xA0, 0x00, 0x10, 0x12, 0x34, 0x56}); // write three bytes at 0x0010
    transaction({0xA0, 0x00, 0x10, 0xA1, 0x12, 0x34}, 3); // random read at 0x0010
    transaction({0xA1, 0x56, 0xFF});                      // current address read: 0x0012 on
    transaction({0x80, 0x00, 0x10, 0x99});                // another device: not an EEPROM
    transaction({0xA2, 0x01, 0x00});                      // only the address of a second EEPROM
    transaction({0xA3, 0x77});                            // and a read from there
    const std::vector<std::string> expected = {"write @0x0010: 12 34 56", "read @0x0010: 12 34",
                                               "read @0x0012: 56 FF", "read @0x0100: 77"};
    EXPECT_EQ(rowsOf({"i2c:scl=A0,sda=A1", "eeprom24:on=I2C"}, 1, b.wave.words, 1e-6), expected);
    EXPECT_EQ(rowsOf({"eeprom24:scl=A0,sda=A1"}, 0, b.wave.words, 1e-6), expected);
    // One-byte addresses (small parts): the same bytes read differently.
    EXPECT_EQ(rowsOf({"eeprom24:scl=A0,sda=A1,addr-bytes=1"}, 0, b.wave.words, 1e-6).front(),
              "write @0x0000: 10 12 34 56");
}

// ---- SPI flash ---------------------------------------------------------------

struct SpiBus {
    Wave wave{1e-6};
    SpiBus()
    {
        wave.set(6, true); // chip select inactive
        wave.wait(10e-6);
    }
    // One command: MOSI bytes and the MISO bytes the flash answers with.
    void command(const std::vector<unsigned>& mosi, const std::vector<unsigned>& miso = {})
    {
        wave.set(6, false);
        wave.wait(2e-6);
        for (std::size_t i = 0; i < std::max(mosi.size(), miso.size()); ++i) {
            const unsigned o = i < mosi.size() ? mosi[i] : 0xFF;
            const unsigned in = i < miso.size() ? miso[i] : 0xFF;
            for (int k = 7; k >= 0; --k) {
                wave.set(2, ((o >> k) & 1u) != 0);
                wave.set(4, ((in >> k) & 1u) != 0);
                wave.wait(2e-6);
                wave.set(0, true); // mode 0: taken on the rising edge
                wave.wait(2e-6);
                wave.set(0, false);
            }
        }
        wave.wait(2e-6);
        wave.set(6, true);
        wave.wait(100e-6);
    }
};

TEST(SpiFlash, CommandsAddressesAndDataOfBothDirections)
{
    SpiBus s;
    s.command({0x9F}, {0xFF, 0xEF, 0x40, 0x18});
    s.command({0x06});
    s.command({0x02, 0x00, 0x01, 0x00, 0x01, 0x02, 0x03});
    s.command({0x05}, {0xFF, 0x03});
    s.command({0x03, 0x00, 0x01, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03});
    s.command({0x0B, 0x00, 0x01, 0x00, 0x00}, {0, 0, 0, 0, 0, 0x01});
    s.command({0xB7});
    s.command({0x20, 0x01, 0x00, 0x20, 0x00}); // sector erase with a 4-byte address now
    s.command({0x42, 0x11});                    // a command the decoder does not know
    const auto own = rowsOf({"spiflash:clk=A0,mosi=A1,miso=A2,cs=A3"}, 0, s.wave.words, 1e-6);
    EXPECT_EQ(own, (std::vector<std::string>{"command 0x9F RDID", "data 0xEF", "data 0x40", "data 0x18",
                                             "command 0x06 WREN", "command 0x02 PP", "address 0x000100",
                                             "data 0x01", "data 0x02", "data 0x03", "command 0x05 RDSR", "data 0x03",
                                             "command 0x03 READ", "address 0x000100", "data 0x01", "data 0x02",
                                             "data 0x03", "command 0x0B FAST_READ", "address 0x000100",
                                             "dummy 0x00", "data 0x01", "command 0xB7 EN4B", "command 0x20 SE",
                                             "address 0x01002000", "command 0x42"}));
    // Stacked on an SPI instance of MOSI: commands, addresses and written data.
    const auto stacked = rowsOf({"spi:clk=A0,data=A1,cs=A3", "spiflash:on=SPI"}, 1, s.wave.words, 1e-6);
    EXPECT_EQ(stacked, (std::vector<std::string>{"command 0x9F RDID", "command 0x06 WREN", "command 0x02 PP",
                                                 "address 0x000100", "data 0x01", "data 0x02", "data 0x03",
                                                 "command 0x05 RDSR", "command 0x03 READ", "address 0x000100",
                                                 "command 0x0B FAST_READ", "address 0x000100", "dummy 0x00",
                                                 "command 0xB7 EN4B", "command 0x20 SE", "address 0x01002000",
                                                 "command 0x42"}));
}

} // namespace
