// Decoders on top of byte decoders: Modbus RTU over a UART, SMBus/PMBus and
// 24xx EEPROMs over I2C, flash commands over SPI. Each is checked on lines
// written here from the standards, once stacked on a lower instance and
// once on its own lines, which must agree.
#include "encoders.h"

#include <nx/protocols/instance.h>
#include <nx/protocols/registry.h>
#include <nx/protocols/run.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using nxtest::Wave;

// Rows of instance `which` ("kind value [flags]") of a set-up given as texts.
std::vector<std::string> rowsOf(const std::vector<std::string>& setup, std::size_t which,
                                const std::vector<std::uint32_t>& words, double period)
{
    // Each setup text is parsed in order. If one fails to parse, the test records a failure with
    // that text and its error, and the function returns no rows at all.
    std::vector<nx::protocols::Instance> instances;
    std::string error;
    for (const std::string& t : setup) {
        auto inst = nx::protocols::parseInstance(t, error);
        EXPECT_TRUE(inst.has_value()) << t << ": " << error;
        if (!inst)
            return {};
        instances.push_back(*inst);
    }
    // All instances are named together once parsing is done. A false result fails the test and
    // prints the error text.
    EXPECT_TRUE(nx::protocols::nameInstances(instances, {}, error)) << error;
    // The whole setup is decoded over the same words. The results line up with the instances by
    // index. Only the result at `which` is checked for an empty error and turned into rows.
    const auto results = nx::protocols::decodeInstances(instances, words, period);
    EXPECT_EQ(results[which].error, "");
    const nx::protocols::Protocol& p = *instances[which].protocol;
    std::vector<std::string> out;
    for (const auto& f : results[which].frames.rows) {
        // A row is the kind's name from the protocol's kinds table, then the value text. Flags
        // follow in brackets only when flagsText gives a nonempty string, as in "crc 0x1234
        // [crc-error]".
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
    // The register starts at 0xFFFF and takes each byte least significant bit first. For bit k,
    // the byte's bit is XORed with the register's low bit, the register shifts right, and it is
    // XORed with 0xA001 when that XOR was 1.
    unsigned crc = 0xFFFF;
    for (std::uint8_t b : bytes)
        for (int k = 0; k < 8; ++k) {
            const bool lsb = ((crc ^ (b >> k)) & 1u) != 0;
            crc >>= 1;
            if (lsb)
                crc ^= 0xA001;
        }
    // frame() sends the low byte of this result first. So the standard's CRC bytes C5 CD give
    // 0xCDC5 here.
    return crc;
}

// A UART line on channel 0 sampled every microsecond, at 19200 baud, which is about 52 samples a
// bit. It idles high for 30 bit times, so the first start bit is a clear falling edge.
struct UartLine {
    Wave wave{1e-6};
    double bit = 1.0 / 19200;
    UartLine()
    {
        wave.set(0, true);
        wave.wait(bit * 30);
    }
    // A start bit low, eight data bits from bit 0 up, a parity bit, then one stop bit high.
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
        // The parity bit is the count of ones mod 2, so data plus parity always hold an even
        // number of ones. For example, 0x03 has two ones, so the parity bit is 0.
        wave.set(0, (ones & 1) != 0);
        wave.wait(bit);
        wave.set(0, true);
        wave.wait(bit);
    }
    // `bytes` is taken by value so the CRC can be appended without changing the caller's vector.
    void frame(std::vector<std::uint8_t> bytes, bool withCrc = true, unsigned crcFlip = 0)
    {
        if (withCrc) {
            // crcFlip flips bits of the correct CRC to make a bad one. The low byte goes out
            // first, so 0x0100 spoils the second CRC byte on the line.
            const unsigned crc = modbusCrc(bytes) ^ crcFlip;
            bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
        }
        for (std::uint8_t b : bytes)
            byte(b);
        // 55 bit times of idle after the last stop bit. That is far longer than the three and a
        // half character times that Modbus RTU takes as the end of a frame.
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
    // The CRC sent here is wrong in its high byte. Its expected row shows the CRC as received,
    // flagged crc-error.
    u.frame({0x01, 0x06, 0x00, 0x01, 0x00, 0x03}, true, 0x0100); // a bad CRC
    // Two bytes with no CRC. Both expected rows carry the incomplete flag.
    u.frame({0x01, 0x10}, false);                     // too short for a frame
    // The CRCs not given as literals are computed with modbusCrc and printed as four uppercase hex
    // digits. That matches how the received little-endian pair reads back as one value.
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
    // The same line is decoded two ways: Modbus stacked on an even-parity UART instance (index 1
    // is Modbus), and Modbus reading the line itself. Both must give exactly the same rows.
    EXPECT_EQ(rowsOf({"uart:rx=A0,baud=19200,parity=even", "modbus:on=UART"}, 1, u.wave.words, 1e-6), expected);
    EXPECT_EQ(rowsOf({"modbus:rx=A0,baud=19200"}, 0, u.wave.words, 1e-6), expected);
}

TEST(Modbus, FormsAndTheirErrors)
{
    std::string error;
    // Three texts must be refused, each with an error naming the problem: `on` and `rx` together,
    // `rx` without `baud`, and `parity` without `rx`.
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
    // Channel 0 is SCL and channel 2 is SDA. These are A0 and A1 in the setup texts, as the
    // channel names interleave A0, B0, A1 and so on. Both lines idle high for 20 us.
    Wave wave{1e-6};
    I2cBus()
    {
        wave.set(0, true);
        wave.set(2, true);
        wave.wait(20e-6);
    }
    // SDA falls while SCL is high, then SCL falls. bit() and byte() leave SCL low, so calling this
    // in the middle of a transaction makes a repeated start.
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
    // SDA changes only while SCL is low, then SCL pulses high for 5 us. SDA is therefore steady
    // for the whole high time.
    void bit(bool b)
    {
        wave.set(2, b);
        wave.wait(5e-6);
        wave.set(0, true);
        wave.wait(5e-6);
        wave.set(0, false);
        wave.wait(5e-6);
    }
    // Eight bits, most significant first. The ninth clock is the acknowledge: SDA low for an ack,
    // high for a nack.
    void byte(unsigned v, bool ack = true)
    {
        for (int k = 7; k >= 0; --k)
            bit(((v >> k) & 1u) != 0);
        bit(!ack);
    }
    // SDA is pulled low first so that its rise while SCL is high is a stop condition and not a
    // start.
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
    // A bitwise CRC-8 with polynomial 0x07 and a zero start. Each message bit, most significant
    // first, is compared with the register's top bit. The register shifts left within eight bits
    // and takes 0x07 when the two bits differ.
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
    // The standard check string is tested first, so the PEC bytes put on the bus below rest on a
    // verified pec().
    EXPECT_EQ(pec(digits), 0xF4); // the CRC-8 check value

    I2cBus b;
    // Sends one transaction: start, the bytes with a repeated start before index restartAt, then
    // stop. The PEC covers every listed byte, including the read address after the restart, and is
    // XORed with badPec. Every byte is acknowledged.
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
    // The repeated start before 0x81, the read address, makes 0x9A and 0x0C the bytes read.
    send({0x80, 0x8B, 0x81, 0x9A, 0x0C}, 2);                // read word READ_VOUT
    send({0x80, 0x99, 0x81, 0x03, 'N', 'X', '1'}, 2, 0xFF); // block read MFR_ID with a bad PEC
    send({0x80, 0x03});                                     // send byte CLEAR_FAULTS
    send({0x80, 0xD0, 0x01});                               // a maker's own command: no name
    // An empty string stands for a PEC row whose value is not spelled out. The loop below only
    // checks that such a row begins with "pec 0x".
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
    // Row 13 is the PEC of the block read sent with badPec 0xFF. Rows 3, 7, 15 and 18 are the
    // other four PECs, and none of them may carry an error.
    EXPECT_EQ(stacked[13].find("[pec-error]") != std::string::npos, true) << stacked[13];
    for (std::size_t k : {3u, 7u, 15u, 18u})
        EXPECT_EQ(stacked[k].find("error"), std::string::npos) << stacked[k];
    // SMBus reading its own lines must agree row for row with SMBus stacked on I2C.
    EXPECT_EQ(rowsOf({"smbus:scl=A0,sda=A1"}, 0, b.wave.words, 1e-6), stacked);
    // Without PEC the last bytes are data.
    const auto plain = rowsOf({"smbus:scl=A0,sda=A1,pec=off"}, 0, b.wave.words, 1e-6);
    EXPECT_EQ(plain.size(), stacked.size());
    EXPECT_EQ(plain[3].rfind("data 0x", 0), 0u);
}

TEST(Eeprom, WritesRandomAndCurrentAddressReads)
{
    I2cBus b;
    // The last byte is nacked only when the first byte has its low (read) bit set and a restart
    // index is given. No call below meets both, so every byte here is acknowledged.
    auto transaction = [&](std::vector<unsigned> bytes, int restartAt = -1) {
        b.start();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (static_cast<int>(i) == restartAt)
                b.start();
            b.byte(bytes[i], i + 1 < bytes.size() || (bytes[0] & 1u) == 0 || restartAt < 0);
        }
        b.stop();
    };
    // A write to 0xA0 with the two address bytes 0x00 0x10, then three data bytes. The expected
    // row puts them all in one row at 0x0010.
    transaction({0xA0, 0x00, 0x10, 0x12, 0x34, 0x56}); // write three bytes at 0x0010
    transaction({0xA0, 0x00, 0x10, 0xA1, 0x12, 0x34}, 3); // random read at 0x0010
    // No address is sent. The expected row places the read at 0x0012, just past the two bytes read
    // from 0x0010 and 0x0011.
    transaction({0xA1, 0x56, 0xFF});                      // current address read: 0x0012 on
    // 0x80 is no EEPROM address, so this transaction gives no row.
    transaction({0x80, 0x00, 0x10, 0x99});                // another device: not an EEPROM
    // This sets address 0x0100 on the device at 0xA2 with no data, which gives no row. The read
    // that follows is reported at 0x0100, so the address is kept per device.
    transaction({0xA2, 0x01, 0x00});                      // only the address of a second EEPROM
    transaction({0xA3, 0x77});                            // and a read from there
    const std::vector<std::string> expected = {"write @0x0010: 12 34 56", "read @0x0010: 12 34",
                                               "read @0x0012: 56 FF", "read @0x0100: 77"};
    EXPECT_EQ(rowsOf({"i2c:scl=A0,sda=A1", "eeprom24:on=I2C"}, 1, b.wave.words, 1e-6), expected);
    // The stacked and standalone forms must agree. With addr-bytes=1, 0x00 is the address and 0x10
    // becomes the first data byte.
    EXPECT_EQ(rowsOf({"eeprom24:scl=A0,sda=A1"}, 0, b.wave.words, 1e-6), expected);
    // One-byte addresses (small parts): the same bytes read differently.
    EXPECT_EQ(rowsOf({"eeprom24:scl=A0,sda=A1,addr-bytes=1"}, 0, b.wave.words, 1e-6).front(),
              "write @0x0000: 10 12 34 56");
}

// ---- SPI flash ---------------------------------------------------------------

struct SpiBus {
    // Channel 0 is the clock, 2 is MOSI, 4 is MISO and 6 is chip select. These are A0, A1, A2 and
    // A3 in the setup texts.
    Wave wave{1e-6};
    SpiBus()
    {
        wave.set(6, true); // chip select inactive
        wave.wait(10e-6);
    }
    // One command: MOSI bytes and the MISO bytes the flash answers with.
    void command(const std::vector<unsigned>& mosi, const std::vector<unsigned>& miso = {})
    {
        // Both lines carry the same number of bytes, the shorter one padded with 0xFF. Each bit is
        // set while the clock is low and taken on the rising edge that follows. Chip select stays
        // high for 100 us between commands.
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
    // The first MISO byte is clocked under the command byte. The expected rows leave it out and
    // show only the three answer bytes.
    s.command({0x9F}, {0xFF, 0xEF, 0x40, 0x18});
    s.command({0x06});
    s.command({0x02, 0x00, 0x01, 0x00, 0x01, 0x02, 0x03});
    s.command({0x05}, {0xFF, 0x03});
    s.command({0x03, 0x00, 0x01, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03});
    // FAST_READ has one dummy byte after the address. It is shown from MOSI as 0x00, and the data
    // that follows comes from MISO.
    s.command({0x0B, 0x00, 0x01, 0x00, 0x00}, {0, 0, 0, 0, 0, 0x01});
    s.command({0xB7});
    // After EN4B the sector erase takes four address bytes: 01 00 20 00 reads as 0x01002000.
    s.command({0x20, 0x01, 0x00, 0x20, 0x00}); // sector erase with a 4-byte address now
    // An unknown command gives only its command row. The 0x11 after it gives nothing.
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
    // The stacked SPI instance sees only MOSI. The rows that come from MISO (the RDID answer, the
    // RDSR status and the read data) drop out, and everything else stays the same.
    EXPECT_EQ(stacked, (std::vector<std::string>{"command 0x9F RDID", "command 0x06 WREN", "command 0x02 PP",
                                                 "address 0x000100", "data 0x01", "data 0x02", "data 0x03",
                                                 "command 0x05 RDSR", "command 0x03 READ", "address 0x000100",
                                                 "command 0x0B FAST_READ", "address 0x000100", "dummy 0x00",
                                                 "command 0xB7 EN4B", "command 0x20 SE", "address 0x01002000",
                                                 "command 0x42"}));
}

// A plain walk over every sample of a rough bus: the bytes taken at the
// sampling edges while chip select is active, a command ending wherever
// chip select was inactive between two edges taken (a byte it cuts short
// is dropped), and the rows those commands give, from the flash commands
// as the datasheets list them.
std::vector<std::string> plainFlashRows(const std::vector<std::uint32_t>& w, int mode)
{
    // One byte taken on both lines, with the samples of its first and eighth sampling edges.
    struct Byte {
        unsigned out, in;
        std::uint32_t start, end;
    };
    // Mode bit 1 is the clock's idle level and bit 0 chooses the trailing edge. When the two bits
    // are equal the sampling edge is rising. For example, mode 0 and mode 3 sample on rising
    // edges, modes 1 and 2 on falling ones.
    const bool rising = ((mode >> 1) & 1) == (mode & 1);
    auto level = [&](std::size_t i, int ch) { return ((w[i] >> ch) & 1u) != 0; };
    std::vector<std::vector<Byte>> commands;
    // `inactive` latches any sample with chip select high since the last edge taken. Even a
    // one-sample glitch between two edges therefore ends the command. The next edge opens a new
    // command and resets the bit count, which drops any partial byte.
    bool inactive = true;
    unsigned out = 0, in = 0;
    int bits = 0;
    std::uint32_t first = 0;
    for (std::uint32_t i = 1; i < w.size(); ++i) {
        const bool csActive = !level(i, 6);
        inactive = inactive || !csActive;
        // Sample 0 has no previous sample, so the loop starts at 1 and sample 0 is never an edge.
        if (!csActive || level(i, 0) == level(i - 1, 0) || level(i, 0) != rising)
            continue;
        if (inactive) {
            commands.emplace_back();
            bits = 0;
            inactive = false;
        }
        if (bits == 0) {
            first = i;
            out = in = 0;
        }
        // Both bytes shift in most significant bit first, from channel 2 (MOSI) and channel 4
        // (MISO).
        out = out << 1 | (level(i, 2) ? 1u : 0u);
        in = in << 1 | (level(i, 4) ? 1u : 0u);
        if (++bits == 8) {
            commands.back().push_back({out, in, first, i});
            bits = 0;
        }
    }
    // An address of -1 means three bytes, or four while 4-byte mode is on.
    struct Known {
        unsigned code;
        const char* name;
        int address; // bytes; -1: three, or four in 4-byte mode
        int dummy;
        char data; // 'i': MISO, 'o': MOSI, '-': none
    };
    static const Known known[] = {
        {0x01, "WRSR", 0, 0, 'o'},      {0x02, "PP", -1, 0, 'o'},      {0x03, "READ", -1, 0, 'i'},
        {0x04, "WRDI", 0, 0, '-'},      {0x05, "RDSR", 0, 0, 'i'},     {0x06, "WREN", 0, 0, '-'},
        {0x0B, "FAST_READ", -1, 1, 'i'}, {0x0C, "FAST_READ4B", 4, 1, 'i'}, {0x12, "PP4B", 4, 0, 'o'},
        {0x13, "READ4B", 4, 0, 'i'},    {0x15, "RDCR", 0, 0, 'i'},     {0x20, "SE", -1, 0, '-'},
        {0x21, "SE4B", 4, 0, '-'},      {0x35, "RDSR2", 0, 0, 'i'},    {0x3B, "DREAD", -1, 1, '-'},
        {0x4B, "RDUID", 0, 4, 'i'},     {0x50, "EWSR", 0, 0, '-'},     {0x52, "BE32K", -1, 0, '-'},
        {0x5A, "RDSFDP", 3, 1, 'i'},    {0x60, "CE", 0, 0, '-'},       {0x66, "RSTEN", 0, 0, '-'},
        {0x6B, "QREAD", -1, 1, '-'},    {0x75, "SUSPEND", 0, 0, '-'},  {0x7A, "RESUME", 0, 0, '-'},
        {0x90, "REMS", 3, 0, 'i'},      {0x99, "RST", 0, 0, '-'},      {0x9E, "RDID", 0, 0, 'i'},
        {0x9F, "RDID", 0, 0, 'i'},      {0xAB, "RES", 0, 3, 'i'},      {0xB7, "EN4B", 0, 0, '-'},
        {0xB9, "DP", 0, 0, '-'},        {0xC7, "CE", 0, 0, '-'},       {0xD8, "BE", -1, 0, '-'},
        {0xDC, "BE4B", 4, 0, '-'},      {0xE9, "EX4B", 0, 0, '-'},
    };
    std::vector<std::string> rows;
    auto row = [&](const std::string& text, const Byte& from, const Byte& to) {
        rows.push_back(text + " @" + std::to_string(from.start) + "-" + std::to_string(to.end));
    };
    auto hex = [](unsigned long long v, int digits) {
        char b[24];
        std::snprintf(b, sizeof b, "0x%0*llX", digits, v);
        return std::string(b);
    };
    bool fourByte = false;
    // A command whose edges never filled a byte stays empty and gives no row.
    for (const auto& b : commands) {
        if (b.empty())
            continue;
        const Known* c = nullptr;
        for (const Known& k : known)
            if (k.code == b[0].out)
                c = &k;
        // The command row spans only the first byte. An unknown code gives this row and nothing
        // after it.
        row("command " + hex(b[0].out, 2) + (c != nullptr ? std::string(" ") + c->name : ""), b[0], b[0]);
        if (c == nullptr)
            continue;
        const std::size_t address = c->address < 0 ? (fourByte ? 4 : 3) : static_cast<std::size_t>(c->address);
        std::size_t i = 1;
        if (address > 0) {
            // A command too short for its whole address keeps only its command row. No partial
            // address row is made.
            if (b.size() < 1 + address)
                continue;
            unsigned long long at = 0;
            // The address is big-endian. For example, 01 00 20 00 gives 0x01002000, printed with
            // two digits a byte.
            for (std::size_t k = 0; k < address; ++k)
                at = at << 8 | b[1 + k].out;
            row("address " + hex(at, static_cast<int>(2 * address)), b[1], b[address]);
            i += address;
        }
        // Dummy bytes come from MOSI. Data bytes come from MISO for 'i' and MOSI for 'o'. '-'
        // gives none, so the extra bytes after a command such as SE are ignored.
        for (int d = 0; d < c->dummy && i < b.size(); ++d, ++i)
            row("dummy " + hex(b[i].out, 2), b[i], b[i]);
        for (; i < b.size() && c->data != '-'; ++i)
            row("data " + hex(c->data == 'o' ? b[i].out : b[i].in, 2), b[i], b[i]);
        // The address width changes only after this command's rows, and then holds for the
        // commands that follow.
        if (c->code == 0xB7)
            fourByte = true;
        else if (c->code == 0xE9)
            fourByte = false;
    }
    return rows;
}

// Flash traffic in one of the four modes with uneven clock halves, chip
// select going inactive in the middle of a byte now and then, and
// one-sample glitches on chip select (splitting a command or opening one
// in the pause) and on the clock.
std::vector<std::uint32_t> roughFlashTraffic(std::mt19937& rng, int mode, int commands, std::size_t samplesAGlitch)
{
    // `idle` is the clock level between bits (mode bit 1). `late` means sampling on the trailing
    // edge (mode bit 0), as in plainFlashRows.
    const bool idle = (mode >> 1) != 0, late = (mode & 1) != 0;
    Wave wave(1e-6);
    const double sample = 1e-6;
    wave.set(0, idle);
    wave.set(6, true);
    wave.wait(5 * sample);
    // 0x42 and 0xA5 are missing from the walk's table, so unknown commands show up as well.
    const unsigned codes[] = {0x03, 0x02, 0x0B, 0x05, 0x9F, 0x06, 0xB7, 0xE9, 0x13, 0x20, 0x5A, 0x42, 0xA5};
    for (int k = 0; k < commands; ++k) {
        std::vector<unsigned> bytes{codes[rng() % std::size(codes)]};
        for (std::size_t n = rng() % 10; n > 0; --n)
            bytes.push_back(rng() & 0xFFu);
        // One command in six is cut to a random number of bits below its full length, possibly
        // none. Chip select then rises in the middle of a byte.
        const std::size_t bitCount = rng() % 6 == 0 ? rng() % (8 * bytes.size()) : 8 * bytes.size();
        wave.set(6, false);
        wave.wait((1 + rng() % 3) * sample);
        for (std::size_t b = 0; b < bitCount; ++b) {
            const bool mosi = ((bytes[b / 8] >> (7 - b % 8)) & 1u) != 0;
            const bool miso = (rng() & 1u) != 0;
            // Each clock half lasts 1 to 4 samples, drawn separately, so the halves are uneven.
            const double first = (1 + rng() % 4) * sample, second = (1 + rng() % 4) * sample;
            if (!late) { // data first, then the leading edge samples it
                wave.set(2, mosi);
                wave.set(4, miso);
                wave.wait(first);
                wave.set(0, !idle);
                wave.wait(second);
                wave.set(0, idle);
            } else { // the leading edge moves the data, the trailing one samples it
                wave.set(0, !idle);
                wave.set(2, mosi);
                wave.set(4, miso);
                wave.wait(first);
                wave.set(0, idle);
                wave.wait(second);
            }
        }
        wave.wait((1 + rng() % 3) * sample);
        wave.set(6, true);
        wave.wait((1 + rng() % 6) * sample);
    }
    std::vector<std::uint32_t> w = std::move(wave.words);
    // This makes w.size()/samplesAGlitch one-sample flips of chip select (bit 6) or the clock (bit
    // 0), never on the first or last sample. With 1 << 30 the count is zero and the traffic stays
    // clean.
    for (std::size_t g = 0, count = w.size() / samplesAGlitch; g < count && w.size() > 2; ++g)
        w[1 + rng() % (w.size() - 2)] ^= rng() % 2 == 0 ? 1u << 6 : 1u << 0;
    return w;
}

TEST(SpiFlash, RoughTrafficDecodesAsAPlainWalkReadsIt)
{
    // A fixed seed makes every run produce the same traffic.
    std::mt19937 rng(20261216);
    const nx::protocols::Protocol* p = nx::protocols::findProtocol("spiflash");
    ASSERT_NE(p, nullptr);
    std::size_t commands = 0;
    for (int mode = 0; mode < 4; ++mode) {
        // Clean, then rougher; long enough for many batches of clock edges.
        for (const std::size_t samplesAGlitch : {std::size_t{1} << 30, std::size_t{5000}, std::size_t{300}}) {
            const auto w = roughFlashTraffic(rng, mode, 400, samplesAGlitch);
            const auto want = plainFlashRows(w, mode);
            const auto frames =
                nxtest::decode("spiflash:clk=A0,mosi=A1,miso=A2,cs=A3,mode=" + std::to_string(mode), w, 1e-6);
            std::vector<std::string> got;
            for (const auto& f : frames.rows)
                got.push_back(p->kinds[f.kind] + " " + nx::protocols::valueText(frames, f) + " @" +
                              std::to_string(f.start) + "-" + std::to_string(f.end));
            // The first differing row is found so the failure message shows that row from both
            // sides, not the whole lists.
            std::size_t k = 0;
            while (k < got.size() && k < want.size() && got[k] == want[k])
                ++k;
            ASSERT_TRUE(k == got.size() && k == want.size())
                << "mode " << mode << ", a glitch in " << samplesAGlitch << " samples: row " << k << " is "
                << (k < got.size() ? got[k] : "-") << ", a plain walk reads " << (k < want.size() ? want[k] : "-");
            for (const std::string& r : want)
                commands += r.rfind("command", 0) == 0 ? 1 : 0;
        }
    }
    // 4 modes times 3 glitch densities times 400 commands is 4800 commands written. The walk must
    // find more than 3600 command rows; a command cut before its first whole byte gives none.
    EXPECT_GT(commands, 4u * 3 * 400 * 3 / 4); // most commands are there, some split by a glitch
}

} // namespace
