// nxcli --bus and --name: parsing, applying to a document, and the columns
// of a captured CSV.
#include "options.h"
#include "setup_options.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/model/Channels.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace nx::cli;

namespace {

// Takes the vector by value so tests can pass braced lists of words.
ParseResult parse(std::vector<std::string> args) { return parseCommandLine(args); }

// Splits on every occurrence of sep and always returns at least one part; a trailing separator
// yields an empty last part, e.g. "a\r\nb\r\n" gives {"a", "b", ""}.
std::vector<std::string> split(const std::string& text, const std::string& sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0, pos;
    while ((pos = text.find(sep, start)) != std::string::npos) {
        parts.push_back(text.substr(start, pos - start));
        start = pos + sep.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

TEST(CliSetupOptions, BusOptions)
{
    // One --bus text, whether it parses, and on success the expected name and channel mask.
    struct Case {
        std::string text;
        bool ok;
        std::u16string name;
        std::uint32_t mask;
    };
    // 63 is the longest name accepted: the case with one more 'n' fails.
    const std::string n63(63, 'n');
    std::string umlauts;
    // 63 'Ü' take 126 bytes but 63 UTF-16 code units and are accepted, so the limit counts UTF-16
    // units, not bytes.
    for (int i = 0; i < 63; ++i)
        umlauts += "\xC3\x9C"; // one code unit each
    std::string emoji;
    for (int i = 0; i < 32; ++i)
        emoji += "\xF0\x9F\x98\x80"; // two code units each: 64
    // Mask bits follow the order A0, B0, A1, B1, ...: A0 is bit 0, A1 bit 2 (0x5), b1 bit 3, A3
    // bit 6 (0x40), B15 bit 31.
    const Case cases[] = {
        {"Data=A0,A1", true, u"Data", 0x5},
        {"Data=B15,A0", true, u"Data", 0x80000001u},
        {"Data = A0 , b1", true, u"Data ", 0x9},  // spaces around labels go, the name keeps its own
        {"a=b=A0", true, u"a=b", 0x1},             // the last '=' ends the name
        {" X=A3", true, u" X", 0x40},
        {n63 + "=A0", true, std::u16string(63, u'n'), 0x1},
        {umlauts + "=A0", true, std::u16string(63, u'\u00DC'), 0x1},
        {n63 + "n=A0", false, u"", 0},
        {emoji + "=A0", false, u"", 0},
        {"\xFF=A0", false, u"", 0},   // not UTF-8
        {"\xC3=A0", false, u"", 0},   // cut sequence
        {"=A0", false, u"", 0},
        {"   =A0", false, u"", 0},
        {"Data=", false, u"", 0},
        {"Data= ", false, u"", 0},
        {"Data", false, u"", 0},
        {"Data=A0,A0", false, u"", 0},
        {"Data=A0,,A1", false, u"", 0},
        {"Data=A0,", false, u"", 0},
        {"Data=C3", false, u"", 0},
        {"Data=A16", false, u"", 0},
    };
    // Each case must agree on success; a failure must also fill err.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BusOption bus;
        std::string err;
        EXPECT_EQ(parseBusOption(c.text, bus, &err), c.ok) << err;
        if (c.ok) {
            EXPECT_EQ(bus.name, c.name);
            EXPECT_EQ(bus.mask, c.mask);
        } else {
            EXPECT_FALSE(err.empty());
        }
    }
}

// Channel numbers follow the same interleaving: A0 is 0, b1 is 3, A2 is 4.
TEST(CliSetupOptions, NameOptions)
{
    std::vector<NameOption> names;
    std::string err;
    EXPECT_TRUE(addNameOption(names, "A0=SCL", &err));
    EXPECT_TRUE(addNameOption(names, "b1=", &err)); // empty names are allowed
    EXPECT_TRUE(addNameOption(names, "A2=x=y", &err));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].channel, 0);
    EXPECT_EQ(names[0].text, u"SCL");
    EXPECT_EQ(names[1].channel, 3);
    EXPECT_EQ(names[1].text, u"");
    EXPECT_EQ(names[2].channel, 4);
    EXPECT_EQ(names[2].text, u"x=y");

    // A second name for A0, an unknown bank, a missing '=', a missing label, A16 and bytes that
    // are not UTF-8 are all refused.
    for (const char* bad : {"A0=again", "C0=x", "A0", "=x", "A16=x", "B3=\xFF"}) {
        err.clear();
        EXPECT_FALSE(addNameOption(names, bad, &err)) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
    // A 64-character name is refused with a message naming the 63 limit, and no refused option was
    // added, so three names remain.
    EXPECT_FALSE(addNameOption(names, "B3=" + std::string(64, 'x'), &err));
    EXPECT_NE(err.find("63"), std::string::npos);
    EXPECT_EQ(names.size(), 3u);
}

TEST(CliSetupOptions, CommandLine)
{
    // --bus works both as a separate word and in the --bus=VALUE form; High=B0 gives bit 1, mask
    // 0x2.
    const ParseResult good =
        parse({"capture", "--out", "a.csv", "--bus", "Low=A0,A1", "--bus=High=B0", "--name", "A0=SCL"});
    ASSERT_EQ(good.error, "");
    ASSERT_EQ(good.options.buses.size(), 2u);
    EXPECT_EQ(good.options.buses[1].name, u"High");
    EXPECT_EQ(good.options.buses[1].mask, 0x2u);
    ASSERT_EQ(good.options.names.size(), 1u);
    EXPECT_EQ(parse({"render", "--out", "a.png", "--width", "100", "--height", "100", "--bus", "X=A0"}).error, "");

    // scan and frame refuse --bus and --name; capture refuses a --bus with no value, a bus with no
    // channels (its message names --bus) and two names for one channel.
    EXPECT_NE(parse({"scan", "--bus", "X=A0"}).error, "");
    EXPECT_NE(parse({"frame", "--name", "A0=x"}).error, "");
    EXPECT_NE(parse({"capture", "--out", "a.csv", "--bus"}).error, "");
    EXPECT_NE(parse({"capture", "--out", "a.csv", "--bus", "X="}).error.find("--bus"), std::string::npos);
    EXPECT_NE(parse({"capture", "--out", "a.csv", "--name", "A0=a", "--name", "A0=b"}).error, "");
}

TEST(CliSetupOptions, AppliedThroughTheBusHandOver)
{
    CNXDoc doc;
    std::string err;
    // Ctr's mask 0xAAAA sets bits 1, 3, ..., 15, that is B0..B7, so it has eight members and
    // member 7 is channel 15; Low's 0x5 gives A0 and A1.
    ASSERT_TRUE(applyBusesAndNames(doc, {{u"Low", 0x5}, {u"Ctr", 0xAAAA}}, {{0, u"SCL"}, {3, u""}}, true, &err)) << err;
    {
        const auto data = doc.lockDisplayData();
        const CNXSignal& shown = data.displayedBuses();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown.at(0)->name, u"Low");
        // Buses get ids in the order they were given.
        EXPECT_EQ(shown.at(0)->id, 0);
        EXPECT_EQ(shown.at(0)->memberCount, 2);
        EXPECT_EQ(shown.at(1)->name, u"Ctr");
        EXPECT_EQ(shown.at(1)->id, 1);
        EXPECT_EQ(shown.at(1)->members[7].channel, 15);
        EXPECT_EQ(shown.at(1)->expanded, 0);
    }
    // Names go into the global signalNames; channel 1 was not named and keeps its label B0.
    EXPECT_EQ(signalNames[0], u"SCL");
    EXPECT_EQ(signalNames[3], u"");
    EXPECT_EQ(signalNames[1], u"B0");
    // Puts the global names back so later tests start from the default labels.
    resetSignalNames();

    // With no --bus the document shows a single bus over all 32 channels.
    CNXDoc plain;
    ASSERT_TRUE(applyBusesAndNames(plain, {}, {}, true, &err));
    const auto data = plain.lockDisplayData();
    ASSERT_EQ(data.displayedBuses().size(), 1u);
    EXPECT_EQ(data.displayedBuses().at(0)->channelMask, 0xFFFFFFFFu);
}

TEST(CliSetupOptions, CaptureCsvHasTheUsersBusesAndNames)
{
    char tmpl[] = "/tmp/nxcli-busXXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string out = (dir / "cap.csv").string();
    // B0..B7 carry the simulated 8-bit counter.
    const std::string cmd = std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH +
                            "' --demo capture --bus 'Low=A1,A0' --bus 'Ctr=B0,B1,B2,B3,B4,B5,B6,B7'"
                            " --name A0=SCL --name A1=SDA --name B7=Top --out '" +
                            out + "' 2>'" + (dir / "err").string() + "'";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    std::ifstream errFile(dir / "err");
    std::stringstream err;
    err << errFile.rdbuf();
    ASSERT_EQ(WEXITSTATUS(raw), 0) << err.str();

    std::ifstream f(out, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    // The directory can go once the CSV is read into memory; the checks use only the copy.
    std::filesystem::remove_all(dir);
    const auto lines = split(s.str(), "\r\n");
    ASSERT_GT(lines.size(), 100u);
    // Low was given as A1,A0, yet its columns come out as A0 then A1 under their given names, and
    // B7 appears as Top.
    EXPECT_EQ(lines[2], "Sample Number,Low,SCL,SDA,Ctr,B0,B1,B2,B3,B4,B5,B6,Top");
    // Each Ctr value is its member levels read as bits, member 0 lowest.
    for (std::size_t i = 3; i < 100; ++i) {
        const auto f = split(lines[i], ",");
        ASSERT_EQ(f.size(), 13u);
        unsigned value = 0;
        for (int k = 0; k < 8; ++k)
            value |= (f[5 + k] == "1" ? 1u : 0u) << k;
        // strtoul with base 16 reads the bus value whether or not it has a 0x prefix.
        EXPECT_EQ(std::strtoul(f[4].c_str(), nullptr, 16), value) << lines[i];
        // SCL (A0) is bit 0 and SDA (A1) bit 1 of Low.
        const unsigned low = (f[2] == "1" ? 1u : 0u) | (f[3] == "1" ? 2u : 0u);
        EXPECT_EQ(std::strtoul(f[1].c_str(), nullptr, 16), low) << lines[i];
    }

    const std::string bad = std::string("NXCLI_VIRTUAL_CLOCK=1 '") + NXCLI_PATH +
                            "' --demo capture --bus 'Empty=' --out /tmp/never.csv 2>/dev/null";
    const int rawBad = std::system(bad.c_str());
    ASSERT_TRUE(WIFEXITED(rawBad));
    // A bus with no channels is a command line error: exit status 1.
    EXPECT_EQ(WEXITSTATUS(rawBad), 1);
}
