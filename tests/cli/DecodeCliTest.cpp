// nxcli decode: the decoder options, the CSV, and a run on the simulated
// instrument.
#include "../files/damaged_capture.h"
#include "decoded_csv.h"
#include "options.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/workspace/Workspace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

namespace {

using nx::cli::DecoderSpec;
using nx::cli::parseCommandLine;

// The expected indices interleave the two banks, An as 2n and Bn as 2n + 1, so A1 is 2, A5 is 10
// and B12 is 25.
TEST(DecodeOptions, GoodDecoderLines)
{
    // UART fields are channel, baud, data bits, parity, stop bits, bit order and polarity; SPI
    // fields are clock, MOSI, MISO, chip select, mode, frame bits, bit order and chip-select
    // polarity, with none for an unused line.
    const auto r = parseCommandLine({"decode", "--i2c", "A0,A1", "--uart", "B12,9600,7,even,2,msb,inverted",
                                     "--spi", "A3,none,A5,none,3,16,lsb,cs-high"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    const auto& d = r.options.decoders;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].i2c.scl, 0);
    EXPECT_EQ(d[0].i2c.sda, 2);
    EXPECT_EQ(d[1].uart.channel, 25);
    EXPECT_EQ(d[1].baud, 9600);
    EXPECT_EQ(d[1].uart.dataBits, 7);
    EXPECT_EQ(d[1].uart.parity, nx::decode::Parity::Even);
    EXPECT_EQ(d[1].uart.stopBits, 2);
    EXPECT_TRUE(d[1].uart.msbFirst);
    EXPECT_TRUE(d[1].uart.inverted);
    EXPECT_EQ(d[2].spi.clock, 6);
    // "none" for MOSI is stored as -1.
    EXPECT_EQ(d[2].mosi, -1);
    EXPECT_EQ(d[2].miso, 10);
    EXPECT_EQ(d[2].spi.chipSelect, -1);
    EXPECT_EQ(d[2].spi.mode, 3);
    EXPECT_EQ(d[2].spi.frameBits, 16);
    EXPECT_FALSE(d[2].spi.msbFirst);
    EXPECT_TRUE(d[2].spi.csActiveHigh);
}

TEST(DecodeOptions, DefaultsOfTheShortForms)
{
    const auto r = parseCommandLine({"decode", "--uart", "A2,115200", "--spi", "A3,A4,A5,A6"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    const DecoderSpec& u = r.options.decoders[0];
    EXPECT_EQ(u.uart.dataBits, 8);
    EXPECT_EQ(u.uart.parity, nx::decode::Parity::None);
    EXPECT_EQ(u.uart.stopBits, 1);
    EXPECT_FALSE(u.uart.msbFirst);
    const DecoderSpec& s = r.options.decoders[1];
    EXPECT_EQ(s.spi.mode, 0);
    EXPECT_EQ(s.spi.frameBits, 8);
    EXPECT_TRUE(s.spi.msbFirst);
    EXPECT_FALSE(s.spi.csActiveHigh);
    // A6 is 2 * 6 = 12 in the interleaved numbering.
    EXPECT_EQ(s.spi.chipSelect, 12);
}

TEST(DecodeOptions, BadLinesAreRefusedWithAReason)
{
    // No decoder, missing fields, a repeated channel, an unknown label, zero baud, out-of-range
    // counts or modes, unknown words, both SPI data lines none, and a decoder option on capture.
    const std::vector<std::vector<std::string>> bad = {
        {"decode"},
        {"decode", "--i2c", "A0"},
        {"decode", "--i2c", "A0,A0"},
        {"decode", "--i2c", "A0,C1"},
        {"decode", "--uart", "A2"},
        {"decode", "--uart", "A2,0"},
        {"decode", "--uart", "A2,9600,4"},
        {"decode", "--uart", "A2,9600,8,sometimes"},
        {"decode", "--uart", "A2,9600,8,n,3"},
        {"decode", "--uart", "A2,9600,8,n,1,middle"},
        {"decode", "--uart", "A2,9600,8,n,1,lsb,upside-down"},
        {"decode", "--spi", "A3,A4,A5"},
        {"decode", "--spi", "A3,none,none,A6"},
        {"decode", "--spi", "A3,A3,A5,A6"},
        {"decode", "--spi", "A3,A4,A5,A6,4"},
        {"decode", "--spi", "A3,A4,A5,A6,0,33"},
        {"capture", "--out", "x.csv", "--i2c", "A0,A1"},
    };
    for (const auto& args : bad) {
        const auto r = parseCommandLine(args);
        // Only that an error is given is checked, not its wording.
        EXPECT_FALSE(r.error.empty()) << args.back();
    }
}

// A hand-made capture: UART on channel 0 (10 samples a bit) and SPI on 1..3.
TEST(DecodedCsv, FramesInTimeOrderWithTheirFlags)
{
    // Each word holds one sample, with bit k as channel k; all start with bit 0 (UART idle) and
    // bit 3 (chip select) high.
    std::vector<std::uint32_t> w(400, 1u); // UART idle high; SPI clock low, CS high
    for (auto& x : w) x |= 1u << 3;
    // Drives channel 0 to level for the ten samples of one UART bit.
    auto uartBit = [&](int from, bool level) {
        for (int i = from; i < from + 10; ++i) w[i] = level ? (w[i] | 1u) : (w[i] & ~1u);
    };
    // 'K' = 0x4B with a low stop bit at 20.
    uartBit(20, false);
    // The data bits go least significant first over samples 30 to 109, so with the stop bit at 110
    // to 119 the frame spans 20 to 119.
    for (int b = 0; b < 8; ++b) uartBit(30 + 10 * b, ((0x4B >> b) & 1) != 0);
    uartBit(110, false);
    // SPI: CS low at 25, eight clocks sending 0xC3 on MOSI (channel 2); capture ends mid-UART word.
    for (int i = 25; i < 400; ++i) w[i] &= ~(1u << 3);
    for (int b = 0; b < 8; ++b) {
        // Clock pulse b is high on samples at and at + 1, and MOSI is set from at - 2 so that it
        // is steady across the rising edge; bits go most significant first, and the rising edges
        // run from 30 to 58, the row's start and end.
        const int at = 30 + 4 * b;
        if ((0xC3 >> (7 - b)) & 1)
            for (int i = at - 2; i < at + 2; ++i) w[i] |= 1u << 2;
        for (int i = at; i < at + 2; ++i) w[i] |= 1u << 1;
    }
    // Samples 390 to 399 are low and the capture ends there, so the word can never finish.
    uartBit(390, false); // a start bit cut by the end

    DecoderSpec uart;
    uart.kind = DecoderSpec::Kind::Uart;
    uart.uart.channel = 0;
    // One bit at 100000 baud lasts 10 us, which is ten samples of 1 us.
    uart.baud = 100000; // 10 samples a bit at 1 us
    DecoderSpec spi;
    spi.kind = DecoderSpec::Kind::Spi;
    spi.spi.clock = 1;
    spi.spi.chipSelect = 3;
    spi.mosi = 2;
    std::ostringstream out;
    std::string error;
    // The arguments are the stream, the samples, the sample period in seconds, the decoders and an
    // error string; it returns false and fills error when it fails.
    ASSERT_TRUE(nx::cli::writeDecodedCsv(out, w, 1e-6, {uart, spi}, error)) << error;
    // The rows are ordered by start sample across the decoders, and an empty Flags field still
    // leaves its trailing comma.
    EXPECT_EQ(out.str(), "Start,End,Decoder,Kind,Value,Flags\n"
                         "20,119,UART A0,data,0x4B,framing-error\n"
                         "30,58,SPI MOSI,data,0xC3,\n"
                         "390,399,UART A0,data,0x00,incomplete\n");
}

TEST(DecodedCsv, UartNeedsATimeBase)
{
    DecoderSpec uart;
    uart.kind = DecoderSpec::Kind::Uart;
    uart.baud = 115200;
    std::ostringstream out;
    std::string error;
    const std::vector<std::uint32_t> w(100, 1);
    // A sample period of 0 is reported as an external clock, which gives UART no time base.
    EXPECT_FALSE(nx::cli::writeDecodedCsv(out, w, 0.0, {uart}, error));
    EXPECT_NE(error.find("external clock"), std::string::npos);
    // At 115200 baud a bit lasts about 8.7 us, less than one 10 us sample.
    EXPECT_FALSE(nx::cli::writeDecodedCsv(out, w, 1e-5, {uart}, error)); // under a sample a bit
    EXPECT_NE(error.find("shorter than two samples"), std::string::npos);
}

// The whole road: nxcli captures 100K samples from the simulated instrument
// and decodes its I2C, UART and SPI traffic.
TEST(DecodeCommand, DecodesTheSimulatedInstrument)
{
    // Tests without the fixture make and remove their own directory.
    char dir[] = "/tmp/nxdecodeXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/out.csv";
    const std::string cmd = std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH +
                            "' --demo decode --depth 100K --i2c A0,A1 --uart A2,115200 --uart B12,9600 "
                            "--spi A3,A4,A5,A6 >'" + out + "' 2>/dev/null";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0);
    std::ifstream f(out);
    std::string line;
    ASSERT_TRUE(std::getline(f, line));
    EXPECT_EQ(line, "Start,End,Decoder,Kind,Value,Flags");
    std::string uartText;
    long previous = -1;
    int nackAt3c = 0, mosi03 = 0, repeated = 0, rows = 0;
    while (std::getline(f, line)) {
        ++rows;
        std::vector<std::string> field;
        std::stringstream s(line);
        std::string item;
        while (std::getline(s, item, ',')) field.push_back(item);
        // getline drops an empty last field, so a row with no Flags has five fields and is padded
        // back to six.
        if (field.size() == 5) field.push_back("");
        ASSERT_EQ(field.size(), 6u) << line;
        const long start = std::stol(field[0]);
        // Start samples may not go down from row to row, and each frame starts no later than it
        // ends.
        EXPECT_GE(start, previous) << line;
        EXPECT_LE(start, std::stol(field[1])) << line;
        previous = start;
        if (field[2] == "UART A2" && field[5].empty())
            uartText += static_cast<char>(std::stoi(field[4], nullptr, 16));
        nackAt3c += field[2] == "I2C" && field[3] == "address" && field[4] == "0x3C" && field[5] == "write NACK";
        repeated += field[3] == "repeated-start";
        mosi03 += field[2] == "SPI MOSI" && field[4] == "0x03";
    }
    EXPECT_GT(rows, 500);
    EXPECT_NE(uartText.find("the quick brown fox jumps over the lazy dog\r\n"), std::string::npos);
    EXPECT_GT(nackAt3c, 0);
    EXPECT_GT(repeated, 0);
    EXPECT_GT(mosi03, 50);
    std::remove(out.c_str());
    ::rmdir(dir);
}

// nxcli on the simulated instrument's virtual clock; its exit status.
int run(const std::string& args)
{
    // The arguments are passed to the shell as they stand, so callers quote paths and add
    // redirections themselves.
    const int raw = std::system((std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH + "' " + args).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// std::getline also returns a last line that has no newline, and binary mode keeps any '\r'.
std::vector<std::string> lines(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(f, line);)
        out.push_back(line);
    return out;
}

// A capture kept in a file decodes as the capture did: --in reads it back.
TEST(DecodeCommand, DecodesACaptureReadBackFromAFile)
{
    char dir[] = "/tmp/nxdecodeXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string base(dir);
    auto read = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    // The capture goes to a .nxc file, and a second run decodes that file with no instrument.
    ASSERT_EQ(run("--demo capture --depth 100K --out '" + base + "/kept.nxc' 2>/dev/null"), 0);
    ASSERT_EQ(run("decode --in '" + base + "/kept.nxc' --uart A2,115200 --out '" + base + "/a.csv' 2>/dev/null"), 0);
    const std::string decoded = read(base + "/a.csv");
    EXPECT_EQ(decoded.rfind("Start,End,Decoder,Kind,Value,Flags", 0), 0u);
    EXPECT_NE(decoded.find(",UART A2,data,0x"), std::string::npos);
    // A file that is not a capture: a clear error, status 4.
    std::ofstream(base + "/junk.nxc") << "not a capture";
    // A file that is not a capture makes decode fail with status 4.
    EXPECT_EQ(run("decode --in '" + base + "/junk.nxc' --uart A2,115200 >/dev/null 2>&1"), 4);
    for (const char* name : {"/kept.nxc", "/a.csv", "/junk.nxc"})
        std::remove((base + name).c_str());
    ::rmdir(dir);
}

// The decoders switched on in a workspace decode without decoder options:
// given with --workspace, or kept in a capture file taken with it. --table
// prints the Decoded Packets pane's CSV, narrowed by --search, in --format.
TEST(DecodeCommand, WorkspaceDecodersAndThePacketTable)
{
    char dir[] = "/tmp/nxdecodeXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string base(dir);
    {
        // I2C on A0/A1 and SPI's MOSI on A4 (clock A3, chip select A6).
        CNXDoc doc;
        auto& s = doc.decoderSettings();
        s.iic.enabled = 1;
        s.spi.enabled = 1;
        s.spi.clockChannel = 6;
        s.spi.mosiChannel = 8;
        s.spi.csChannel = 12;
        ASSERT_TRUE(nx::workspace::SaveWorkspace({&doc, nullptr, nullptr, nullptr}, base + "/dec.wnx"));
    }
    ASSERT_EQ(run("--demo capture --depth 100K --workspace '" + base + "/dec.wnx' --out '" + base + "/c.nxc' 2>/dev/null"), 0);
    // given.csv decodes with options on the command line, and kept.csv uses the decoders saved in
    // the capture file.
    ASSERT_EQ(run("decode --in '" + base + "/c.nxc' --i2c A0,A1 --spi A3,A4,none,A6 --out '" + base + "/given.csv'"), 0);
    ASSERT_EQ(run("decode --in '" + base + "/c.nxc' --out '" + base + "/kept.csv'"), 0);
    const auto given = lines(base + "/given.csv");
    const auto kept = lines(base + "/kept.csv");
    ASSERT_GT(given.size(), 100u);
    // Both runs must find the same number of frames.
    ASSERT_EQ(kept.size(), given.size());
    // The same frames; the workspace's lines carry their band names.
    for (std::size_t i = 1; i < given.size(); ++i) {
        std::string g = given[i];
        // Only the first occurrence on each row is renamed, since a row names its decoder once.
        for (const auto& [from, to] : {std::pair{",SPI MOSI,", ",MOSI Out,"}, std::pair{",I2C,", ",I2C Data,"}})
            if (const auto at = g.find(from); at != std::string::npos)
                g.replace(at, std::string(from).size(), to);
        ASSERT_EQ(kept[i], g) << i;
    }
    // --workspace names the decoders for any capture read back.
    ASSERT_EQ(run("decode --in '" + base + "/c.nxc' --workspace '" + base + "/dec.wnx' --out '" + base + "/ws.csv'"), 0);
    EXPECT_EQ(lines(base + "/ws.csv"), kept);

    ASSERT_EQ(run("decode --in '" + base + "/c.nxc' --table --format decimal --search nack --out '" + base +
                  "/table.csv'"),
              0);
    const auto table = lines(base + "/table.csv");
    ASSERT_GT(table.size(), 1u);
    EXPECT_EQ(table[0], "Time,Sample,Decoder,Line,Kind,Value,Flags");
    for (std::size_t i = 1; i < table.size(); ++i) {
        EXPECT_NE(table[i].find("NACK"), std::string::npos) << table[i];
        EXPECT_NE(table[i].find(",I2C,I2C Data,"), std::string::npos) << table[i];
        // Table times are signed offsets from the trigger.
        EXPECT_TRUE(table[i][0] == '+' || table[i][0] == '-') << table[i]; // a time from the trigger
    }
    // 60 is 0x3C written in decimal.
    EXPECT_NE(std::find_if(table.begin(), table.end(),
                           [](const std::string& l) { return l.find(",address,60,write NACK") != std::string::npos; }),
              table.end()); // 0x3C in decimal

    // Nothing switched on, and options that need --table.
    {
        CNXDoc doc;
        ASSERT_TRUE(nx::workspace::SaveWorkspace({&doc, nullptr, nullptr, nullptr}, base + "/off.wnx"));
    }
    // A workspace with every decoder off gives status 1, and so does --search without --table.
    EXPECT_EQ(run("decode --in '" + base + "/c.nxc' --workspace '" + base + "/off.wnx' >/dev/null 2>&1"), 1);
    EXPECT_EQ(run("decode --in '" + base + "/c.nxc' --search x >/dev/null 2>&1"), 1);
    std::filesystem::remove_all(base);
}

// A capture file whose kept decoders cannot be read still decodes what the
// rest of its set-up switches on, and says on stderr that the decoders were
// left out; the same file intact says nothing.
TEST(DecodeCommand, WarnsWhenTheDecodersKeptWithACaptureAreDamaged)
{
    char dir[] = "/tmp/nxdecodeXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string base(dir);
    {
        CNXDoc doc;
        doc.decoderSettings().iic.enabled = 1;
        // A protocol line for a parallel decoder named Bits, whose rows carry ",Bits,".
        doc.decoderSettings().protocols = {{"parallel:clk=A9,data=B0,name=Bits", 0x0000FF00, true}};
        ASSERT_TRUE(nx::workspace::SaveWorkspace({&doc, nullptr, nullptr, nullptr}, base + "/dec.wnx"));
    }
    ASSERT_EQ(run("--demo capture --depth 100K --workspace '" + base + "/dec.wnx' --out '" + base +
                  "/intact.nxc' 2>/dev/null"),
              0);
    // The helper returns an empty string when it succeeds.
    ASSERT_EQ(nx::testing::writeWithDamagedDecoders(base + "/intact.nxc", base + "/damaged.nxc"), "");

    // Matched with find, so the directory part of the path in front of the file name does not
    // matter.
    const std::string warning = "damaged.nxc: the decoders kept with this capture are damaged and were left out";
    for (const char* name : {"intact", "damaged"}) {
        SCOPED_TRACE(name);
        const std::string file = base + "/" + name;
        // stderr goes to a file per run so the warning can be checked.
        ASSERT_EQ(run("decode --in '" + file + ".nxc' --out '" + file + ".csv' 2>'" + file + ".err'"), 0);
        std::ifstream err(file + ".err");
        const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        const auto rows = lines(file + ".csv");
        const bool hasParallel = std::any_of(rows.begin(), rows.end(),
                                             [](const std::string& l) { return l.find(",Bits,") != std::string::npos; });
        const bool hasI2c = std::any_of(rows.begin(), rows.end(),
                                        [](const std::string& l) { return l.find(",I2C") != std::string::npos; });
        EXPECT_TRUE(hasI2c);
        // The damaged file still decodes I2C from the rest of its set-up but drops the parallel
        // decoder; the intact one keeps both and never mentions damage.
        if (std::string(name) == "damaged") {
            EXPECT_NE(said.find(warning), std::string::npos) << said;
            EXPECT_FALSE(hasParallel);
        } else {
            EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
            EXPECT_TRUE(hasParallel);
        }
    }
    std::filesystem::remove_all(base);
}

} // namespace
