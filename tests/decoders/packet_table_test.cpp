// The decoded-packet table: the switched-on lines, the merged rows and their
// texts, search, the CSV, and the worker that follows the shown capture.
// On the simulated instrument's traffic the table lists exactly the frames
// `nxcli decode` prints for the same decoders.
#include "decoded_csv.h"

#include <nx/decoders/PacketDecoder.h>
#include <nx/decoders/PacketTable.h>
#include <nx/sim/signals.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <random>
#include <sstream>

namespace {

using namespace nx::decoders;
namespace ch = nx::sim::channel;

constexpr std::int32_t kRate2M = 17; // 2 MS/s

std::shared_ptr<std::uint32_t[]> simCapture(std::uint32_t n)
{
    std::shared_ptr<std::uint32_t[]> w(new std::uint32_t[n]);
    for (std::uint32_t i = 0; i < n; ++i)
        w[i] = nx::sim::signalLevels(static_cast<std::int64_t>(i) * 500'000);
    return w;
}

// Every decoder on, on the lines the simulated instrument drives.
DecoderSettings simDecoders()
{
    DecoderSettings s;
    s.iic.enabled = 1;
    s.iic.sclChannel = ch::kI2cScl;
    s.iic.sdaChannel = ch::kI2cSda;
    s.uart.enabled = 1;
    s.uart.baudIndex = 9; // 115200
    s.uart.txEnabled = 1;
    s.uart.txChannel = ch::kUartTx;
    s.uart.rxEnabled = 1;
    s.uart.rxChannel = ch::kUart9600;
    s.uart.rxName = u"Console";
    s.spi.enabled = 1;
    s.spi.clockChannel = ch::kSpiSclk;
    s.spi.mosiChannel = ch::kSpiMosi;
    s.spi.misoChannel = ch::kSpiMiso;
    s.spi.misoEnabled = 1;
    s.spi.csChannel = ch::kSpiCs;
    return s;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(PacketTable, ListsWhatNxcliDecodePrints)
{
    constexpr std::uint32_t n = 100'000;
    const auto words = simCapture(n);
    const std::span<const std::uint32_t> samples(words.get(), n);
    DecoderSettings settings = simDecoders();
    settings.uart.rxEnabled = 0; // the 9600 line at B12 is printed below as its own decoder
    PacketLines lines = packetLines(settings, kRate2M);
    ASSERT_TRUE(lines.problems.empty());
    ASSERT_EQ(lines.lines.size(), 4u);
    const auto table = PacketTable::decode(samples, kRate2M, 0, std::move(lines.lines));

    // The same decoders on the command line: --i2c A0,A1 --uart A2,115200 --spi A3,A4,A5,A6.
    std::vector<nx::cli::DecoderSpec> specs(3);
    specs[0].kind = nx::cli::DecoderSpec::Kind::I2c;
    specs[0].i2c = {ch::kI2cScl, ch::kI2cSda};
    specs[1].kind = nx::cli::DecoderSpec::Kind::Uart;
    specs[1].uart.channel = ch::kUartTx;
    specs[1].baud = 115200;
    specs[2].kind = nx::cli::DecoderSpec::Kind::Spi;
    specs[2].spi = {ch::kSpiSclk, 0, ch::kSpiCs};
    specs[2].mosi = ch::kSpiMosi;
    specs[2].miso = ch::kSpiMiso;
    std::ostringstream cli;
    std::string error;
    ASSERT_TRUE(nx::cli::writeDecodedCsv(cli, samples, 500e-9, specs, error)) << error;
    const auto expected = splitLines(cli.str());

    ASSERT_EQ(table->size() + 1, expected.size());
    EXPECT_GT(table->size(), 500u);
    const std::map<std::string, std::string> lineOf = {
        {"I2C", "I2C Data"}, {"UART A2", "TXD Data"}, {"SPI MOSI", "MOSI Out"}, {"SPI MISO", "MISO In"}};
    for (std::size_t r = 0; r < table->size(); ++r) {
        std::vector<std::string> f;
        std::stringstream s(expected[r + 1]);
        for (std::string item; std::getline(s, item, ',');)
            f.push_back(item);
        f.resize(6);
        const auto& frame = table->frame(r);
        ASSERT_EQ(std::to_string(frame.start), f[0]) << r;
        ASSERT_EQ(std::to_string(frame.end), f[1]) << r;
        ASSERT_EQ(table->text(r, kSampleColumn), f[0]);
        ASSERT_EQ(table->text(r, kLineColumn), lineOf.at(f[2])) << r;
        ASSERT_EQ(table->text(r, kKindColumn), f[3]) << r;
        ASSERT_EQ(f[4].empty() ? "" : "0x" + table->text(r, kValueColumn, nx::decode::kHex), f[4]) << r;
        ASSERT_EQ(table->text(r, kFlagsColumn), f[5]) << r;
    }
}

TEST(PacketTable, LinesFollowTheSwitches)
{
    DecoderSettings s = simDecoders();
    auto roles = [](const PacketLines& l) {
        std::vector<DecoderRole> r;
        for (const auto& line : l.lines)
            r.push_back(line.role);
        return r;
    };
    using R = DecoderRole;
    EXPECT_EQ(roles(packetLines(s, kRate2M)), (std::vector{R::IicData, R::UartRx, R::UartTx, R::SpiMosi, R::SpiMiso}));
    s.uart.enabled = 0;
    s.spi.mosiEnabled = 0;
    EXPECT_EQ(roles(packetLines(s, kRate2M)), (std::vector{R::IicData, R::SpiMiso}));
    s.iic.enabled = 0;
    s.spi.enabled = 0;
    EXPECT_TRUE(packetLines(s, kRate2M).lines.empty());

    // A UART needs a time base and two samples a bit; the other lines go on.
    s = simDecoders();
    const PacketLines external = packetLines(s, 33);
    EXPECT_EQ(roles(external), (std::vector{R::IicData, R::SpiMosi, R::SpiMiso}));
    ASSERT_EQ(external.problems.size(), 2u);
    EXPECT_EQ(external.problems[0], "UART Console: an external clock gives no time base to decode it");
    const PacketLines slow = packetLines(s, 30); // far too slow for 115200 baud
    EXPECT_NE(std::find_if(slow.problems.begin(), slow.problems.end(),
                           [](const std::string& p) { return p.find("TXD Data: a bit") != std::string::npos; }),
              slow.problems.end());
    s.iic.sdaChannel = s.iic.sclChannel;
    EXPECT_EQ(packetLines(s, kRate2M).problems.front(),
              "I2C I2C Data: the settings name a channel twice or one that does not exist");
}

// A small table by hand: two UART lines with a tie, one of them named with
// a comma and a quote.
std::shared_ptr<const PacketTable> handTable(std::int32_t rate)
{
    std::vector<std::uint32_t> w(400, 0x3u); // both lines idle high
    auto word = [&](int channel, int at, std::uint8_t value) {
        auto bit = [&](int from, bool level) {
            for (int i = from; i < from + 10; ++i)
                w[i] = level ? (w[i] | (1u << channel)) : (w[i] & ~(1u << channel));
        };
        bit(at, false);
        for (int b = 0; b < 8; ++b)
            bit(at + 10 + 10 * b, ((value >> b) & 1) != 0);
    };
    word(0, 20, 'A');
    word(1, 20, ',');
    word(0, 150, 0x0D);
    DecoderSettings s;
    s.uart.enabled = 1;
    s.uart.rxEnabled = 1;
    s.uart.rxChannel = 0;
    s.uart.txChannel = 1;
    s.uart.txName = u"Say \"hi\", Tx";
    s.uart.baudIndex = 9;
    s.uart.dataFormat = nx::decode::kAscii;
    PacketLines lines = packetLines(s, kRate2M);
    // Ten samples a bit, whatever the rate's period.
    for (auto& l : lines.lines)
        std::get<nx::decode::UartSettings>(l.settings).samplesPerBit = 10;
    return PacketTable::decode(w, rate, 100, std::move(lines.lines));
}

TEST(PacketTable, TextsSearchAndCsv)
{
    const auto t = handTable(kRate2M);
    ASSERT_EQ(t->size(), 3u);
    // The tie keeps the line order: RXD before TXD.
    EXPECT_EQ(t->text(0, kLineColumn), "RXD Data");
    EXPECT_EQ(t->text(1, kLineColumn), "Say \"hi\", Tx");
    EXPECT_EQ(t->text(0, kTimeColumn), "-40.00us"); // 80 samples of 500 ns before the trigger
    EXPECT_EQ(t->text(2, kTimeColumn), "+25.00us");
    EXPECT_EQ(t->text(0, kValueColumn), "A");
    EXPECT_EQ(t->text(2, kValueColumn), "\\r");
    EXPECT_EQ(t->text(2, kValueColumn, nx::decode::kDecimal), "13");
    EXPECT_EQ(t->text(0, kValueColumn, nx::decode::kBinary), "01000001");
    EXPECT_EQ(t->text(0, kDecoderColumn), "UART");
    EXPECT_EQ(t->text(0, kKindColumn), "data");

    EXPECT_EQ(t->find("").size(), 3u);
    EXPECT_EQ(t->find("say"), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(t->find("\\R"), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(t->find("0D", nx::decode::kHex), (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(t->find("0D").empty()); // not shown in ASCII
    EXPECT_EQ(t->find("+25"), (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(t->find("parity").empty());

    std::ostringstream all;
    ASSERT_TRUE(writePacketCsv(all, *t, nullptr));
    EXPECT_EQ(all.str(), "Time,Sample,Decoder,Line,Kind,Value,Flags\n"
                         "-40.00us,20,UART,RXD Data,data,A,\n"
                         "-40.00us,20,UART,\"Say \"\"hi\"\", Tx\",data,\",\",\n"
                         "+25.00us,150,UART,RXD Data,data,\\r,\n");
    std::ostringstream some;
    const std::vector<std::uint32_t> rows{2};
    ASSERT_TRUE(writePacketCsv(some, *t, &rows, nx::decode::kHex));
    EXPECT_EQ(some.str(), "Time,Sample,Decoder,Line,Kind,Value,Flags\n+25.00us,150,UART,RXD Data,data,0D,\n");

    // An external clock has no times.
    EXPECT_EQ(handTable(33)->text(0, kTimeColumn), "");
}

// The search skips texts that cannot hold the needle; it must find exactly
// the rows a look at every cell finds. Needles: pieces of random cells, in
// random case, and random strings, in every value format.
TEST(PacketTable, SearchMatchesALookAtEveryCell)
{
    constexpr std::uint32_t n = 60'000;
    const auto words = simCapture(n);
    const auto table = PacketTable::decode(std::span<const std::uint32_t>(words.get(), n), kRate2M, 30'000,
                                           packetLines(simDecoders(), kRate2M).lines);
    ASSERT_GT(table->size(), 300u);
    std::mt19937 rng(1215);
    const std::string alphabet = "0123456789abcdefx+-.usnmACKrtwip \\";
    for (int round = 0; round < 150; ++round) {
        const int format = static_cast<int>(rng() % 5) - 1;
        std::string needle;
        if (round % 3 != 2) {
            const std::string cellText = table->text(rng() % table->size(), static_cast<int>(rng() % kPacketColumns), format);
            if (cellText.empty())
                continue;
            const std::size_t from = rng() % cellText.size();
            needle = cellText.substr(from, 1 + rng() % (cellText.size() - from));
            for (char& c : needle)
                if (rng() % 2 != 0)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else {
            for (std::size_t k = 1 + rng() % 3; k > 0; --k)
                needle += alphabet[rng() % alphabet.size()];
        }
        std::string low = needle;
        for (char& c : low)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<std::uint32_t> expected;
        for (std::size_t r = 0; r < table->size(); ++r) {
            for (int c = 0; c < kPacketColumns; ++c) {
                std::string t = table->text(r, c, format);
                for (char& ch : t)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (t.find(low) != std::string::npos) {
                    expected.push_back(static_cast<std::uint32_t>(r));
                    break;
                }
            }
        }
        ASSERT_EQ(table->find(needle, format), expected) << "'" << needle << "' format " << format;
    }
    // A search asked to stop ends at once with nothing found.
    const std::atomic<bool> stop{true};
    EXPECT_TRUE(table->find("data", kLineFormat, &stop).empty());
    EXPECT_FALSE(table->find("data").empty());
}

// Instances of the decoder framework join the table: named by their
// protocol, merged in time order with the other lines, searchable, and red
// only for the flags that report a fault.
// The lines decode side by side and merge in two halves at once: the rows
// must be every line's own frames in time order, on a tie the earlier line
// first, exactly as one line after the other and one merge would give them.
// Random words on every channel give each line frames at random places and
// ties between lines; enough of them that the merge splits.
TEST(PacketTable, LinesDecodedTogetherMergeAsOneAfterTheOther)
{
    for (const unsigned seed : {7u, 8u}) {
        constexpr std::uint32_t n = 3'000'000;
        std::mt19937 rng(seed);
        std::vector<std::uint32_t> words(n);
        std::uint32_t cur = 0;
        for (auto& w : words) {
            cur ^= rng() & rng(); // each channel flips a quarter of the time
            w = cur;
        }
        DecoderSettings s = simDecoders();
        s.protocols = {{"parallel:clk=A9,data=B0+B1+B2", 0x00FF0000, true}};
        const std::vector<PacketLine> lines = packetLines(s, kRate2M).lines;
        ASSERT_EQ(lines.size(), 6u);
        const std::span<const std::uint32_t> samples(words.data(), n);
        const auto table = PacketTable::decode(samples, kRate2M, 0, lines);
        ASSERT_GT(table->size(), 100'000u);

        struct Row {
            std::uint32_t start, line, frame;
        };
        std::vector<Row> expected;
        std::vector<std::shared_ptr<const PacketTable>> alone;
        for (std::uint32_t l = 0; l < lines.size(); ++l) {
            alone.push_back(PacketTable::decode(samples, kRate2M, 0, {lines[l]}));
            for (std::uint32_t k = 0; k < alone[l]->size(); ++k)
                expected.push_back({alone[l]->start(k), l, k});
        }
        std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
            return a.start < b.start || (a.start == b.start && a.line < b.line);
        });
        ASSERT_EQ(table->size(), expected.size());
        for (std::size_t r = 0; r < expected.size(); ++r) {
            const Row& e = expected[r];
            ASSERT_EQ(&table->line(r), &table->lines()[e.line]) << "row " << r;
            if (table->isProtocolRow(r))
                ASSERT_EQ(table->protocolFrame(r), alone[e.line]->protocolFrame(e.frame)) << "row " << r;
            else
                ASSERT_EQ(table->frame(r), alone[e.line]->frame(e.frame)) << "row " << r;
        }
    }
}

// Any number of lines merges in time order, on a tie the earlier line
// first: one line, a few, eight, and more than eight, with lines that find
// nothing among them; and several SPI lines of one bus, which decode in one
// walk, as well as the same line twice.
TEST(PacketTable, AnyNumberOfLinesMergeInTimeOrder)
{
    constexpr std::uint32_t n = 400'000;
    std::mt19937 rng(2026);
    std::vector<std::uint32_t> words(n);
    std::uint32_t cur = 0;
    for (auto& w : words) {
        cur ^= rng() & rng() & 0x00FFFFFFu; // channels 24..31 stay low
        w = cur;
    }
    const std::span<const std::uint32_t> samples(words.data(), n);
    auto line = [](decltype(PacketLine::settings) settings) {
        return PacketLine{DecoderRole::None, "line", "line", nx::decode::kHex, 8, std::move(settings)};
    };
    nx::decode::UartSettings uart;
    uart.samplesPerBit = 3;
    auto uartOn = [&](int channel) {
        auto u = uart;
        u.channel = channel;
        return u;
    };
    nx::decode::SpiSettings spi;
    spi.clock = 10;
    spi.chipSelect = 11;
    auto spiOn = [&](int data) {
        auto p = spi;
        p.data = data;
        return p;
    };
    const std::vector<PacketLine> all = {
        line(nx::decode::I2cSettings{0, 1}), line(spiOn(12)),   line(uartOn(2)),  line(uartOn(25)), // nothing on 25
        line(spiOn(13)),                     line(uartOn(3)),   line(spiOn(14)),  line(nx::decode::I2cSettings{4, 5}),
        line(uartOn(6)),                     line(spiOn(15)),   line(uartOn(26)), line(nx::decode::I2cSettings{0, 1}),
    };
    for (const std::size_t count : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 12u}) {
        const std::vector<PacketLine> lines(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
        const auto table = PacketTable::decode(samples, kRate2M, 0, lines);
        struct Row {
            std::uint32_t start, line, frame;
        };
        std::vector<Row> expected;
        std::vector<std::shared_ptr<const PacketTable>> alone;
        for (std::uint32_t l = 0; l < lines.size(); ++l) {
            alone.push_back(PacketTable::decode(samples, kRate2M, 0, {lines[l]}));
            for (std::uint32_t k = 0; k < alone[l]->size(); ++k)
                expected.push_back({alone[l]->start(k), l, k});
        }
        std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
            return a.start < b.start || (a.start == b.start && a.line < b.line);
        });
        if (count >= 3)
            ASSERT_GT(expected.size(), std::size_t{1} << 16) << count << " lines"; // enough to merge in halves
        ASSERT_EQ(table->size(), expected.size()) << count << " lines";
        for (std::size_t r = 0; r < expected.size(); ++r) {
            const Row& e = expected[r];
            ASSERT_EQ(&table->line(r), &table->lines()[e.line]) << count << " lines, row " << r;
            ASSERT_EQ(table->frame(r), alone[e.line]->frame(e.frame)) << count << " lines, row " << r;
        }
    }
}

TEST(PacketTable, FrameworkInstancesJoinTheTable)
{
    DecoderSettings s = simDecoders();
    s.uart.enabled = 0;
    s.spi.enabled = 0;
    // The 1 MHz clock on A9 clocks the counter bits B0..B2 into two parallel instances.
    s.protocols = {{"parallel:clk=A9,data=B0+B1+B2", 0x00FF0000, true},
                   {"can:rx=A0,bitrate=1", 0, false},
                   {"parallel:clk=A9,data=B0,edge=fall", 0x0000FF00, true}};
    PacketLines lines = packetLines(s, kRate2M);
    ASSERT_TRUE(lines.problems.empty()) << lines.problems.front();
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_EQ(lines.lines[1].decoder, "Parallel");
    EXPECT_EQ(lines.lines[2].decoder, "Parallel2");

    const std::uint32_t n = 6000;
    auto w = simCapture(n);
    const auto table = PacketTable::decode({w.get(), n}, kRate2M, 100, lines.lines);
    EXPECT_TRUE(table->problems().empty());
    std::size_t parallel = 0, i2c = 0;
    for (std::size_t r = 0; r < table->size(); ++r) {
        if (r > 0)
            EXPECT_LE(table->start(r - 1), table->start(r)) << r;
        if (!table->isProtocolRow(r)) {
            ++i2c;
            continue;
        }
        ++parallel;
        EXPECT_EQ(table->text(r, kKindColumn), "data");
        EXPECT_EQ(table->text(r, kValueColumn).rfind("0x0", 0), 0u) << table->text(r, kValueColumn);
        EXPECT_EQ(table->text(r, kSampleColumn), std::to_string(table->start(r)));
        EXPECT_FALSE(table->trouble(r));
    }
    EXPECT_GT(i2c, 0u);
    EXPECT_GT(parallel, 2 * (n / 2 - 2)); // a rising and a falling edge every two samples at 2 MS/s
    const auto found = table->find("parallel2");
    ASSERT_FALSE(found.empty());
    for (std::uint32_t r : found)
        EXPECT_EQ(table->text(r, kDecoderColumn), "Parallel2");

    s.protocols.push_back({"can:rx=A0", 0, true}); // no bit rate: named as a problem
    EXPECT_EQ(packetLines(s, kRate2M).problems, std::vector<std::string>{"can: missing required key 'bitrate'"});
}

// The I2C, UART and SPI decoders as framework protocols find exactly the
// frames of the document's own lines, and a stacked decoder rides on them.
TEST(PacketTable, ClassicDecodersAsProtocolsMatchTheirLinesAndCarryStacks)
{
    const std::uint32_t n = 40000;
    auto w = simCapture(n);
    DecoderSettings classic = simDecoders();
    const PacketLines lines = packetLines(classic, kRate2M);
    ASSERT_TRUE(lines.problems.empty());
    const auto expected = PacketTable::decode({w.get(), n}, kRate2M, 0, lines.lines);

    DecoderSettings framework;
    framework.protocols = {{"i2c:scl=A0,sda=A1", 0, true},
                           {"uart:rx=A2,baud=115200", 0, true},
                           {"spi:clk=A3,data=A4,cs=A6", 0, true},
                           {"spi:clk=A3,data=A5,cs=A6,name=MISO", 0, true},
                           {"text:on=UART", 0, true}};
    const PacketLines protocolLines = packetLines(framework, kRate2M);
    ASSERT_TRUE(protocolLines.problems.empty()) << protocolLines.problems.front();
    const auto got = PacketTable::decode({w.get(), n}, kRate2M, 0, protocolLines.lines);
    ASSERT_TRUE(got->problems().empty()) << got->problems().front();

    // Line by line: the same starts, ends, kinds, values and flags.
    auto rowsOf = [](const PacketTable& t, const std::string& decoder) {
        std::vector<std::string> rows;
        for (std::size_t r = 0; r < t.size(); ++r)
            if (t.text(r, kDecoderColumn) == decoder)
                rows.push_back(std::to_string(t.start(r)) + "-" + std::to_string(t.end(r)) + " " +
                               t.text(r, kKindColumn) + " " + t.text(r, kValueColumn, nx::decode::kHex) + " " +
                               t.text(r, kFlagsColumn));
        return rows;
    };
    auto lineRows = [](const PacketTable& t, DecoderRole role) {
        std::vector<std::string> rows;
        for (std::size_t r = 0; r < t.size(); ++r)
            if (t.line(r).role == role)
                rows.push_back(std::to_string(t.start(r)) + "-" + std::to_string(t.end(r)) + " " +
                               t.text(r, kKindColumn) + " " + t.text(r, kValueColumn, nx::decode::kHex) + " " +
                               t.text(r, kFlagsColumn));
        return rows;
    };
    EXPECT_EQ(rowsOf(*got, "I2C"), lineRows(*expected, DecoderRole::IicData));
    EXPECT_EQ(rowsOf(*got, "UART"), lineRows(*expected, DecoderRole::UartTx));
    EXPECT_EQ(rowsOf(*got, "SPI"), lineRows(*expected, DecoderRole::SpiMosi));
    EXPECT_EQ(rowsOf(*got, "MISO"), lineRows(*expected, DecoderRole::SpiMiso));
    ASSERT_FALSE(rowsOf(*got, "UART").empty());

    // The text lines hold the UART's printable bytes, line by line.
    std::string bytes, text;
    for (std::size_t r = 0; r < got->size(); ++r) {
        if (got->text(r, kDecoderColumn) == "UART") {
            const auto c = static_cast<char>(std::stoul(got->text(r, kValueColumn, nx::decode::kHex), nullptr, 16));
            if (c != '\r' && c != '\n')
                bytes += c;
        } else if (got->text(r, kDecoderColumn) == "Text") {
            text += got->text(r, kValueColumn);
        }
    }
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, bytes);
}

TEST(PacketDecoder, FollowsTheShownCaptureOnce)
{
    std::atomic<int> results{0};
    std::shared_ptr<const PacketTable> last;
    std::mutex m;
    PacketDecoder decoder([&](PacketResult r) {
        std::lock_guard lock(m);
        last = r.table;
        ++results;
    });
    constexpr std::uint32_t n = 40'000;
    CaptureRecord shown;
    shown.valid = 1;
    shown.samples = simCapture(n);
    shown.sampleCount = n;
    shown.rateIndex = kRate2M;
    const DecoderSettings settings = simDecoders();

    EXPECT_TRUE(decoder.follow(shown, settings));
    decoder.waitIdle();
    EXPECT_FALSE(decoder.follow(shown, settings)); // nothing new: no second decode
    decoder.waitIdle();
    ASSERT_EQ(results.load(), 1);
    std::size_t first = 0;
    {
        std::lock_guard lock(m);
        ASSERT_TRUE(last);
        first = last->size();
        EXPECT_EQ(last->lines().size(), 5u);
    }

    DecoderSettings fewer = settings;
    fewer.iic.enabled = 0;
    EXPECT_TRUE(decoder.follow(shown, fewer));
    decoder.waitIdle();
    {
        std::lock_guard lock(m);
        EXPECT_LT(last->size(), first);
    }

    // A later capture in a new array is decoded again, the same words or not.
    CaptureRecord next = shown;
    next.samples = simCapture(n);
    EXPECT_TRUE(decoder.follow(next, fewer));
    decoder.waitIdle();
    EXPECT_EQ(results.load(), 3);

    // No capture: an empty result at once.
    EXPECT_TRUE(decoder.follow(CaptureRecord{}, fewer));
    std::lock_guard lock(m);
    EXPECT_EQ(results.load(), 4);
    EXPECT_FALSE(last);
}

// A decode in flight is cancelled by a newer request, and only the newer
// result arrives.
TEST(PacketDecoder, NewerRequestCancelsTheOlder)
{
    std::vector<std::size_t> sizes;
    std::mutex m;
    PacketDecoder decoder([&](PacketResult r) {
        std::lock_guard lock(m);
        sizes.push_back(r.table ? r.table->lines().size() : 0);
    });
    constexpr std::uint32_t n = 4'000'000;
    CaptureRecord shown;
    shown.valid = 1;
    shown.samples = simCapture(n);
    shown.sampleCount = n;
    shown.rateIndex = kRate2M;
    DecoderSettings one;
    one.iic.enabled = 1;
    decoder.follow(shown, simDecoders());
    decoder.follow(shown, one);
    decoder.waitIdle();
    std::lock_guard lock(m);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), 1u);
    EXPECT_LE(sizes.size(), 2u);
}

} // namespace
