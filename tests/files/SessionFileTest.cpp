// Session files (.sr): our own written and read back bit for bit, archives
// written here from the format's description (unit sizes 1, 2 and 8,
// several chunks, rates off the list), and hostile archives.
#include "AllocationWatch.h"

#include "nx/files/CaptureOpen.h"
#include "nx/files/SessionFile.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/model/Channels.h>

#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace nx::files;

namespace {

// One archive entry for archive(): its name and raw content, and whether libzip stores it
// uncompressed instead of deflating it, so the reader is tested on both entry methods.
struct Entry {
    std::string name;
    std::string bytes;
    bool stored = false; // else deflated
};

// Each test gets its own fixture, so the temporary directory and the channel names are fresh every
// time. names_ starts as the 32 channel labels and is the name table both written into and matched
// against on reading.
class SessionFileTest : public ::testing::Test {
protected:
    SessionFileTest()
    {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/nxsessionXXXXXX";
        dir_ = ::mkdtemp(tmpl);
        for (int c = 0; c < 32; ++c)
            names_[c] = channelLabel(c);
    }
    // remove_all takes the directory and everything the test wrote there, including subfolders
    // such as inner.
    ~SessionFileTest() override { std::filesystem::remove_all(dir_); }

    // An archive of these entries, written with libzip.
    std::filesystem::path archive(const char* name, const std::vector<Entry>& entries)
    {
        const auto path = dir_ / name;
        int code = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_NE(z, nullptr);
        for (const Entry& e : entries) {
            // With a free flag of 0, libzip neither copies nor frees the buffer and reads it only
            // at zip_close, so the entries' strings must outlive the close; the caller's vector
            // does.
            zip_source_t* s = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
            const zip_int64_t i = zip_file_add(z, e.name.c_str(), s, 0);
            EXPECT_GE(i, 0) << e.name;
            // The compression method is set per entry after adding it, by the index zip_file_add
            // returned.
            zip_set_file_compression(z, static_cast<zip_uint64_t>(i), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        }
        // zip_close is where the archive is actually written, so failures of the whole build
        // surface here.
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }

    // Entries of an archive we wrote: name -> bytes.
    static std::map<std::string, std::string> entries(const std::filesystem::path& path)
    {
        // Reads every entry whole into a map keyed by entry name; an unopenable file gives an
        // empty map after the failed expectation.
        std::map<std::string, std::string> out;
        int code = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
        EXPECT_NE(z, nullptr);
        if (z == nullptr)
            return out;
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
            // st.size is the uncompressed size, so the buffer matches exactly what zip_fread must
            // deliver.
            std::string bytes(st.size, '\0');
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            EXPECT_EQ(zip_fread(f, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
            zip_fclose(f);
            out[st.name] = bytes;
        }
        // zip_discard closes without writing anything back, which is all a read-only archive
        // needs.
        zip_discard(z);
        return out;
    }

    // readAll and writeAll let tests cut or patch the raw bytes of an archive between writing and
    // reading.
    static std::string readAll(const std::filesystem::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void writeAll(const std::filesystem::path& p, const std::string& bytes)
    {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::filesystem::path dir_;
    std::array<std::u16string, 32> names_;
};

CaptureRecord captureOf(const std::vector<std::uint32_t>& words, int rate)
{
    // The words are copied into a shared vector handed to SampleArray with its data pointer. The
    // record is marked valid with its trigger at sample 0.
    auto owned = std::make_shared<std::vector<std::uint32_t>>(words);
    CaptureRecord c;
    c.valid = 1;
    c.samples = SampleArray(owned, owned->data());
    c.sampleCount = static_cast<std::uint32_t>(words.size());
    c.rateIndex = rate;
    c.triggerSample = 0;
    return c;
}

std::vector<std::uint32_t> wordsOf(const CaptureRecord& c)
{
    // A record without samples yields an empty vector, so comparisons against an expected list
    // still work.
    if (!c.hasSamples())
        return {};
    return std::vector<std::uint32_t>(c.samples.get(), c.samples.get() + c.sampleCount);
}

std::string metadataText(const std::string& device)
{
    // The [device 1] section names capturefile logic-1, so sample chunks are looked up as
    // logic-1-1, logic-1-2 and so on; the device lines are appended after it.
    return "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n" + device;
}

} // namespace

TEST_F(SessionFileTest, OursReadsBackBitForBitInChunksOfFourMebibytes)
{
    // A fixed seed keeps the random words the same on every run. 2,500,000 words at 4 bytes are
    // 10,000,000 bytes: two full chunks of 4 MiB (8,388,608 bytes) and a third of 1,611,392.
    std::mt19937 random(7316);
    std::vector<std::uint32_t> words(2'500'000);
    for (auto& w : words)
        w = random();
    const CaptureRecord c = captureOf(words, 3); // 160MS/s: a period of 6 ns, 166666667 Hz
    names_[0] = u"SCL";
    names_[3] = u"Data \u00e4";
    const auto path = dir_ / "ours.sr";
    std::string error;
    ASSERT_TRUE(writeSessionFile(path, SessionInput{&c, &names_}, &error)) << error;

    const auto e = entries(path);
    EXPECT_EQ(e.at("version"), "2");
    const std::string& meta = e.at("metadata");
    // Each expected line is searched with its newlines, so probe1=SCL cannot match inside a longer
    // line such as probe12=. Channel 1 is labelled B0, and channel 3's name is written in UTF-8 as
    // the bytes C3 A4.
    for (const char* line : {"[device 1]\n", "\ncapturefile=logic-1\n", "\ntotal probes=32\n",
                             "\nsamplerate=166666667 Hz\n", "\nunitsize=4\n", "\nprobe1=SCL\n", "\nprobe2=B0\n",
                             "\nprobe4=Data \xC3\xA4\n", "\nprobe32=B15\n"})
        EXPECT_NE(meta.find(line), std::string::npos) << line << " in\n" << meta;
    ASSERT_EQ(e.at("logic-1-1").size(), kSessionChunkBytes);
    ASSERT_EQ(e.at("logic-1-2").size(), kSessionChunkBytes);
    ASSERT_EQ(e.at("logic-1-3").size(), words.size() * 4 - 2 * kSessionChunkBytes);
    EXPECT_EQ(e.count("logic-1-4"), 0u);
    // The first 16 bytes of chunk one are compared with the bytes of the first four words as they
    // lie in memory.
    EXPECT_EQ(std::memcmp(e.at("logic-1-1").data(), words.data(), 16), 0) << "the words as they are, little-endian";

    // openCapture is the generic opener; the kind shows it chose the session reader, and an
    // unchanged file gives no warnings.
    const OpenedCapture back = openCapture(path, names_);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.kind, CaptureFileKind::Session);
    EXPECT_TRUE(back.warnings.empty());
    EXPECT_EQ(back.capture.rateIndex, 3);
    EXPECT_EQ(back.capture.triggerSample, 0u);
    EXPECT_EQ(wordsOf(back.capture), words);
}

TEST_F(SessionFileTest, EveryRateOfTheListIsWrittenInTheFormatsFormAndFoundAgain)
{
    // Every internal rate index is written and read back through the same path, so each rate text
    // the writer emits must parse back to exactly that index.
    for (int rate = 0; rate < kInternalRateCount; ++rate) {
        const CaptureRecord c = captureOf({1, 2, 3}, rate);
        const auto path = dir_ / "rate.sr";
        ASSERT_TRUE(writeSessionFile(path, SessionInput{&c, &names_}));
        const SessionRead back = readSessionFile(path, names_);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.capture.rateIndex, rate) << rateList[static_cast<std::size_t>(rate)].label;
        EXPECT_EQ(wordsOf(back.capture), (std::vector<std::uint32_t>{1, 2, 3}));
    }
    // The largest unit giving a whole number is used: 1.25e7 Hz is not whole in MHz, so it becomes
    // 12500 kHz; 781250 Hz is 781.25 kHz, so it stays in Hz.
    EXPECT_EQ(sessionRateText(1e7), "10 MHz");
    EXPECT_EQ(sessionRateText(4e8), "400 MHz");
    EXPECT_EQ(sessionRateText(1.25e7), "12500 kHz");
    EXPECT_EQ(sessionRateText(781250), "781250 Hz");
    EXPECT_EQ(sessionRateText(1e9), "1 GHz");
    // The parser accepts a missing space, surrounding spaces, a decimal value, a bare number read
    // as Hz, and KHz written with a capital K.
    const std::pair<const char*, double> texts[] = {{"10 MHz", 1e7}, {"1.5GHz", 1.5e9}, {" 250 kHz ", 2.5e5},
                                                   {"2000", 2000}, {"20 KHz", 2e4}};
    for (const auto& [text, hz] : texts)
        EXPECT_EQ(parseSessionRate(text).value_or(-1), hz) << text;
    // Refused: empty and non-numeric text, units it does not know, zero, negative, NaN, infinite
    // and overflowing values.
    for (const char* bad : {"", "fast", "3 mHz", "-5 MHz", "0 Hz", "10 MB", "nan", "inf Hz", "1e999 Hz"})
        EXPECT_FALSE(parseSessionRate(bad)) << bad;
}

TEST_F(SessionFileTest, AnExternalClockWritesNoRateAndReadsAsOne)
{
    // Index kInternalRateCount + 2 lies past the internal rates. The writer also accepts a null
    // name table here. On reading, only the external-clock property is checked, not the exact
    // index.
    const CaptureRecord c = captureOf({9, 8}, kInternalRateCount + 2);
    const auto path = dir_ / "clock.sr";
    ASSERT_TRUE(writeSessionFile(path, SessionInput{&c, nullptr}));
    EXPECT_EQ(entries(path).at("metadata").find("samplerate"), std::string::npos);
    const SessionRead back = readSessionFile(path, names_);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_TRUE(isExternalClock(static_cast<unsigned>(back.capture.rateIndex)));
    EXPECT_EQ(wordsOf(back.capture), (std::vector<std::uint32_t>{9, 8}));
}

// Unit size 1, three chunks, names that are no channel's: the probes take
// the channels in order, probe k+1 to channel k.
TEST_F(SessionFileTest, HandWrittenUnitSizeOneInSeveralChunks)
{
    // Eight probes named D0..D7, none a channel's name, so probe k+1 lands on channel k. With
    // unitsize 1 each byte is one sample, and the chunks of 3, 1 (stored) and 2 bytes join into 6
    // words.
    std::string device = "total probes=8\nsamplerate=2 MHz\ntotal analog=0\n";
    for (int p = 1; p <= 8; ++p)
        device += "probe" + std::to_string(p) + "=D" + std::to_string(p - 1) + "\n";
    device += "unitsize=1\n";
    const auto path = archive("one.sr", {{"version", "2"},
                                         {"metadata", metadataText(device)},
                                         {"logic-1-1", std::string("\x01\x02\x80", 3)},
                                         {"logic-1-2", std::string("\xFF", 1), true},
                                         {"logic-1-3", std::string("\x00\x55", 2)}});
    const OpenedCapture back = openCapture(path, names_);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.capture.rateIndex, kDefaultRateIndex); // 2MS/s
    EXPECT_EQ(wordsOf(back.capture), (std::vector<std::uint32_t>{0x01, 0x02, 0x80, 0xFF, 0x00, 0x55}));
}

// Unit size 2: probes named as a channel (by its name, or by its label in
// any case) go there; the others fill the free channels in order.
TEST_F(SessionFileTest, HandWrittenUnitSizeTwoMapsChannelsByName)
{
    // probe1=CLK matches channel 6 by its name, and probe2=b7 matches label B7 (channel 15)
    // despite the case. X and Y then take the first free channels, 0 and 1. The last sample, bytes
    // 08 01, reads as 0x0108: probe4's bit 3 maps to y, and probe9's bit 8 is dropped because
    // probe 9 has no name.
    names_[6] = u"CLK"; // A3's name
    const std::string device = "total probes=16\nsamplerate=1 MHz\nprobe1=CLK\nprobe2=b7\nprobe3=X\nprobe4=Y\n"
                               "unitsize=2\n"; // probes 5..16 unnamed: not read
    // Samples: probe1 high; probe2 high; probe3 high; probe4 and probe 9 high.
    const auto path = archive("two.sr", {{"version", "2"},
                                         {"metadata", metadataText(device)},
                                         {"logic-1-1", std::string("\x01\x00\x02\x00", 4)},
                                         {"logic-1-2", std::string("\x04\x00\x08\x01", 4)}});
    const SessionRead back = readSessionFile(path, names_);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.capture.rateIndex, 20); // 1MS/s
    const std::uint32_t clk = 1u << 6, b7 = 1u << 15, x = 1u << 0, y = 1u << 1;
    EXPECT_EQ(wordsOf(back.capture), (std::vector<std::uint32_t>{clk, b7, x, y}));
}

TEST_F(SessionFileTest, ProbesPastTheThirtyTwoChannelsAreLeftOutWithAWarning)
{
    // With unitsize 8 each sample is 8 little-endian bytes, but only the first 32 probes have
    // channels. Byte 0 bit 0 becomes bit 0 and byte 3 bit 7 becomes bit 31, giving 0x80000001;
    // byte 4 (probe 33) is lost.
    std::string device = "total probes=40\nsamplerate=10 MHz\nunitsize=8\n";
    for (int p = 1; p <= 40; ++p)
        device += "probe" + std::to_string(p) + "=P" + std::to_string(p) + "\n";
    std::string sample(8, '\0');
    sample[0] = 0x01;                   // probe 1
    sample[3] = static_cast<char>(0x80); // probe 32
    sample[4] = 0x01;                   // probe 33: dropped
    const auto path = archive("wide.sr", {{"version", "2"}, {"metadata", metadataText(device)}, {"logic-1-1", sample}});
    const SessionRead back = readSessionFile(path, names_);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(wordsOf(back.capture), (std::vector<std::uint32_t>{0x80000001u}));
    ASSERT_EQ(back.warnings.size(), 1u);
    // The single warning counts the 8 dropped probes and names them from P33 on.
    EXPECT_NE(back.warnings[0].find("8 channels past the 32 left out (P33, P34"), std::string::npos) << back.warnings[0];
}

// 3 MHz is not on the list: read at 3.125MS/s, the slowest rate at least as
// fast, each sample repeated over its time so none is lost.
TEST_F(SessionFileTest, ARateOffTheListKeepsEverySampleAtAFasterRate)
{
    std::string samples;
    // The file samples count 0..299, wrapping to 0 after 255 through the byte cast.
    for (int i = 0; i < 300; ++i)
        samples += static_cast<char>(i & 0xFF);
    const auto path = archive("odd.sr", {{"version", "2"},
                                         {"metadata", metadataText("total probes=8\nsamplerate=3 MHz\nunitsize=1\n"
                                                                   "probe1=A0\nprobe2=B0\nprobe3=A1\nprobe4=B1\n"
                                                                   "probe5=A2\nprobe6=B2\nprobe7=A3\nprobe8=B3\n")},
                                         {"logic-1-1", samples}});
    const SessionRead back = readSessionFile(path, names_);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(std::string(rateList[static_cast<std::size_t>(back.capture.rateIndex)].label), "3.125MS/s");
    const auto words = wordsOf(back.capture);
    ASSERT_EQ(words.size(), 313u); // ceil(300 * 3.125 / 3)
    // Every file sample is there, in order, at its time.
    std::uint32_t expected = 0;
    for (std::size_t j = 0; j < words.size(); ++j) {
        // Word j lies at j × 320 ns and must hold file sample floor(t × 3 MHz). For j = 1, t × 3e6
        // = 0.96, so sample 0 repeats; for j = 2 it is 1.92, giving sample 1. The 1e-9 keeps exact
        // boundaries such as j = 75 (72.0) from rounding down.
        const double t = static_cast<double>(j) * 3.2e-7;
        EXPECT_EQ(words[j], static_cast<std::uint32_t>(std::floor(t * 3e6 + 1e-9)) & 0xFF) << j;
        // The counter advances only on the next value in order, so reaching 256 proves every value
        // 0..255 appeared in sequence; wrapped values never equal 256.
        if (words[j] == expected)
            ++expected;
    }
    EXPECT_EQ(expected, 256u); // 0..255 each seen (the counter then wraps)
}

TEST_F(SessionFileTest, HostileArchivesAreRefusedWithAReason)
{
    const std::string good = metadataText("total probes=8\nsamplerate=1 MHz\nunitsize=2\n");
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* error;
    };
    // Each case lists the entries of one archive and a fragment the error must contain; all cases
    // reuse bad.sr, which archive() truncates each time.
    const Case cases[] = {
        {"no version", {{"metadata", good}, {"logic-1-1", "ab"}}, "no 'version' in the archive"},
        {"version 3", {{"version", "3"}, {"metadata", good}, {"logic-1-1", "ab"}}, "session file version '3'"},
        {"no metadata", {{"version", "2"}, {"logic-1-1", "ab"}}, "no 'metadata' in the archive"},
        {"huge metadata", {{"version", "2"}, {"metadata", std::string(kMaxSessionMetadataBytes + 1, ' ')}},
         "more than a session file's"},
        {"unit size 9", {{"version", "2"}, {"metadata", metadataText("total probes=8\nunitsize=9\n")}},
         "unitsize '9': only 1 to 8"},
        {"unit size 0", {{"version", "2"}, {"metadata", metadataText("total probes=8\nunitsize=0\n")}},
         "unitsize '0'"},
        {"too many probes", {{"version", "2"}, {"metadata", metadataText("total probes=9\nunitsize=1\n")}},
         "total probes '9' does not fit unitsize 1"},
        {"bad rate", {{"version", "2"}, {"metadata", metadataText("total probes=8\nunitsize=1\nsamplerate=fast\n")}},
         "samplerate 'fast'"},
        {"capturefile a path", {{"version", "2"},
                                {"metadata", "[device 1]\ncapturefile=../../etc/passwd\ntotal probes=8\nunitsize=1\n"},
                                {"../../etc/passwd-1", "a"}},
         "capturefile '../../etc/passwd' is not an entry name"},
        {"capturefile absolute", {{"version", "2"},
                                  {"metadata", "[device 1]\ncapturefile=/tmp/x\ntotal probes=8\nunitsize=1\n"}},
         "capturefile '/tmp/x' is not an entry name"},
        {"no chunk", {{"version", "2"}, {"metadata", good}}, "no sample entry 'logic-1-1'"},
        {"chunk shorter than the unit", {{"version", "2"}, {"metadata", good}, {"logic-1-1", "a"}},
         "logic-1-1: 1 bytes do not make whole samples of 2 bytes"},
        {"chunk with half a sample", {{"version", "2"}, {"metadata", good}, {"logic-1-1", "ab"}, {"logic-1-2", "abc"}},
         "logic-1-2: 3 bytes do not make whole samples of 2 bytes"},
    };
    for (const Case& c : cases) {
        const auto path = archive("bad.sr", c.entries);
        const OpenedCapture r = openCapture(path, names_);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
    }
    // Not a zip at all, or cut short.
    const auto truncated = archive("cut.sr", {{"version", "2"}, {"metadata", good}, {"logic-1-1", std::string(4000, 'x')}});
    const std::string bytes = readAll(truncated);
    writeAll(truncated, bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(openCapture(truncated, names_).ok);
    writeAll(truncated, "PK\x03\x04 and then nothing");
    EXPECT_FALSE(openCapture(truncated, names_).ok);
}

namespace {

// The offsets of an entry's size and CRC fields in its local header and in
// the central directory.
struct Fields {
    // Offsets stay 0 when no header is found; the entries searched for are never first in the
    // archive, so 0 cannot be a real match.
    std::size_t local = 0, central = 0;
};

Fields headersOf(const std::string& zip, const std::string& name)
{
    Fields f;
    // Every PK signature is checked: a local header (PK 03 04) has its file name at byte 30, a
    // central directory header (PK 01 02) at byte 46, as the zip format fixes. A later match
    // overwrites an earlier one.
    for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
        if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0)
            f.local = at;
        if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0)
            f.central = at;
    }
    return f;
}

void put32(std::string& s, std::size_t at, std::uint32_t v)
{
    // Zip fields are little-endian, so the low byte is written first.
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

TEST_F(SessionFileTest, AHugeClaimedSizeIsRefusedBeforeAnythingIsAllocated)
{
    const std::string meta = metadataText("total probes=8\nsamplerate=1 MHz\nunitsize=1\n");
    const auto path = archive("huge.sr", {{"version", "2"}, {"metadata", meta}, {"logic-1-1", std::string(64, 'z')}});
    std::string zip = readAll(path);
    const Fields f = headersOf(zip, "logic-1-1");
    ASSERT_NE(f.local, 0u);
    ASSERT_NE(f.central, 0u);
    // The uncompressed size sits at byte 22 of the local header and byte 24 of the central header;
    // both are patched so either one claims about 4 GiB for 64 bytes.
    put32(zip, f.local + 22, 0xFFFFFFF0u);   // uncompressed size
    put32(zip, f.central + 24, 0xFFFFFFF0u);
    writeAll(path, zip);
    nx::files::test::AllocationWatch watch;
    const SessionRead r = readSessionFile(path, names_);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("more than the deepest capture"), std::string::npos) << r.error;
    // AllocationWatch records the largest allocation during the read; it must stay under 4 MiB
    // (4,194,304 bytes), far below the claimed size.
    EXPECT_LT(watch.largest(), std::size_t{4} << 20);
}

TEST_F(SessionFileTest, ABadCrcIsAnError)
{
    const std::string meta = metadataText("total probes=8\nsamplerate=1 MHz\nunitsize=1\n");
    for (const bool stored : {true, false}) {
        const auto path = archive("crc.sr", {{"version", "2"}, {"metadata", meta}, {"logic-1-1", std::string(5000, 'q'), stored}});
        std::string zip = readAll(path);
        const Fields f = headersOf(zip, "logic-1-1");
        // The CRC sits at byte 14 of the local header and byte 16 of the central header. Both
        // stored and deflated entries must report the mismatch.
        put32(zip, f.local + 14, 0x12345678u);
        put32(zip, f.central + 16, 0x12345678u);
        writeAll(path, zip);
        const SessionRead r = readSessionFile(path, names_);
        EXPECT_FALSE(r.ok) << stored;
        EXPECT_NE(r.error.find("logic-1-1: CRC error"), std::string::npos) << r.error;
    }
}

// Entries whose names are paths are only ever looked up inside the archive:
// nothing is written next to or above it.
TEST_F(SessionFileTest, PathsInTheArchiveNeverBecomeFiles)
{
    std::filesystem::create_directory(dir_ / "inner");
    const std::string meta = metadataText("total probes=8\nsamplerate=1 MHz\nunitsize=1\nprobe1=A0\n");
    // The archive lies in inner/ and holds entries named like relative, absolute and climbing
    // paths. Reading must only look up logic-1-1, whose byte 01 gives the word 1.
    const auto path = archive("inner/paths.sr", {{"version", "2"},
                                                 {"metadata", meta},
                                                 {"../escaped", "x"},
                                                 {"/tmp/nx-session-absolute", "x"},
                                                 {"logic-1-1", "\x01"},
                                                 {"logic-1-1/../../escaped2", "x"}});
    // The number of items in dir_ before and after the read shows nothing was created beside
    // inner, and the named targets are checked directly as well.
    const auto before = std::distance(std::filesystem::directory_iterator(dir_), {});
    const SessionRead r = readSessionFile(path, names_);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(wordsOf(r.capture), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), before);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "escaped"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/nx-session-absolute"));
}

TEST_F(SessionFileTest, AFailedWriteLeavesTheOldFile)
{
    const auto path = dir_ / "kept.sr";
    writeAll(path, "old");
    // 3 << 20 words are 12 MiB, more than one chunk. The cancel flag is set before the call, so
    // the writer must stop with kLoadCancelled and leave the old content "old" in place.
    const CaptureRecord c = captureOf(std::vector<std::uint32_t>(3u << 20, 5), 17);
    LoadControl control;
    control.cancel = true;
    std::string error;
    EXPECT_FALSE(writeSessionFile(path, SessionInput{&c, &names_, &control}, &error));
    EXPECT_EQ(error, kLoadCancelled);
    EXPECT_EQ(readAll(path), "old");
    // A missing parent folder must fail with some error text.
    EXPECT_FALSE(writeSessionFile(dir_ / "no-such-folder" / "x.sr", SessionInput{&c, &names_}, &error));
    EXPECT_FALSE(error.empty());
}
