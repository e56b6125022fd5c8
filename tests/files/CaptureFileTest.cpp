// The capture file: round trips in both encodings with and without a
// workspace block, and damaged files, each refused with a clear error. The
// writer packs and the reader unpacks chunks on several threads: their files
// agree with a plain chunk-by-chunk reading, and faults come out in file order.
#include "nx/files/CaptureFile.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

using namespace nx::files;

namespace {

class CaptureFileTest : public ::testing::Test {
protected:
    CaptureFileTest()
    {
        char tmpl[] = "/tmp/nxcapXXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    ~CaptureFileTest() override { std::filesystem::remove_all(dir_); }

    static CaptureRecord capture(std::vector<std::uint32_t> words, std::int32_t rate, std::uint32_t trigger)
    {
        auto owned = std::make_shared<std::vector<std::uint32_t>>(std::move(words));
        CaptureRecord c;
        c.valid = owned->empty() ? 0 : 1;
        c.sampleCount = static_cast<std::uint32_t>(owned->size());
        c.samples = owned->empty() ? nullptr : SampleArray(owned, owned->data());
        c.rateIndex = rate;
        c.triggerSample = trigger;
        return c;
    }
    // Mostly long runs, as a capture is, with some noise.
    static std::vector<std::uint32_t> runs(std::size_t n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::vector<std::uint32_t> w(n);
        std::uint32_t cur = rng();
        for (auto& x : w) {
            if (rng() % 50 == 0)
                cur ^= 1u << (rng() % 32);
            x = cur;
        }
        return w;
    }
    std::vector<char> bytes(const std::filesystem::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    std::filesystem::path put(const std::vector<char>& b)
    {
        const auto p = dir_ / "damaged.nxc";
        std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
        return p;
    }

    std::filesystem::path dir_;
};

void expectSame(const CaptureRecord& a, const CaptureRecord& b)
{
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.rateIndex, b.rateIndex);
    EXPECT_EQ(a.triggerSample, b.triggerSample);
    ASSERT_EQ(a.sampleCount, b.sampleCount);
    if (a.hasSamples()) {
        EXPECT_TRUE(std::equal(a.samples.get(), a.samples.get() + a.sampleCount, b.samples.get()));
    }
}

} // namespace

TEST_F(CaptureFileTest, RoundTripsInBothEncodings)
{
    // Three chunks and a part, so chunk boundaries are crossed.
    const CaptureRecord c = capture(runs(3 * kCaptureChunkWords + 777, 5), 4, 12345);
    const std::vector<std::uint8_t> workspace = {1, 2, 3, 0, 255};
    for (SampleEncoding e : {SampleEncoding::Stored, SampleEncoding::Zstd}) {
        const auto p = dir_ / "c.nxc";
        CaptureFileInput in{&c, workspace, e};
        std::string err;
        ASSERT_TRUE(writeCaptureFile(p, in, &err)) << err;
        const auto size = std::filesystem::file_size(p);
        if (e == SampleEncoding::Zstd)
            EXPECT_LT(size, c.sampleCount / 4); // under one byte per sample on a mostly quiet capture
        else
            EXPECT_GT(size, std::uint64_t{c.sampleCount} * 4);
        LoadControl control;
        const CaptureFileContent back = readCaptureFile(p, &control);
        ASSERT_TRUE(back.ok) << back.error;
        expectSame(c, back.capture);
        EXPECT_TRUE(back.hasWorkspace);
        EXPECT_EQ(back.workspace, workspace);
        EXPECT_EQ(control.bytesDone.load(), size - 16); // all but the END header was read through
    }
}

TEST_F(CaptureFileTest, RandomWordsAndAnEmptyCaptureWithoutWorkspace)
{
    std::mt19937 rng(9);
    std::vector<std::uint32_t> noise(10000);
    for (auto& w : noise)
        w = rng();
    for (const CaptureRecord& c : {capture(noise, 38, 0), capture({}, 17, 1024), capture({0xDEADBEEF}, 0, 0)}) {
        const auto p = dir_ / "c.nxc";
        ASSERT_TRUE(writeCaptureFile(p, CaptureFileInput{.capture = &c}));
        const CaptureFileContent back = readCaptureFile(p);
        ASSERT_TRUE(back.ok) << back.error;
        expectSame(c, back.capture);
        EXPECT_FALSE(back.hasWorkspace);
    }
}

TEST_F(CaptureFileTest, CancelledWriteLeavesNoFile)
{
    const CaptureRecord c = capture(runs(2 * kCaptureChunkWords, 1), 4, 0);
    LoadControl control;
    control.cancel = true;
    const auto p = dir_ / "c.nxc";
    std::string err;
    EXPECT_FALSE(writeCaptureFile(p, CaptureFileInput{.capture = &c, .control = &control}, &err));
    EXPECT_EQ(err, kLoadCancelled);
    EXPECT_FALSE(std::filesystem::exists(p));
    EXPECT_FALSE(writeCaptureFile(dir_ / "no" / "such.nxc", CaptureFileInput{.capture = &c}, &err));
    EXPECT_EQ(err, "No such file or directory");
}

TEST_F(CaptureFileTest, DamagedFilesAreRefused)
{
    const CaptureRecord c = capture(runs(kCaptureChunkWords + 100, 3), 4, 10);
    const std::vector<std::uint8_t> workspace(100, 7);
    const auto good = dir_ / "good.nxc";
    ASSERT_TRUE(writeCaptureFile(good, CaptureFileInput{&c, workspace}));
    const std::vector<char> b = bytes(good);
    // Offsets: header 16, INFO header 16 + 20, WKSP header 16 + 100, SMPL header at 168.
    constexpr std::size_t kInfo = 16 + 16, kWksp = kInfo + 20, kSmpl = kWksp + 16 + 100;
    auto patched = [&b](std::size_t at, std::vector<std::uint8_t> with) {
        std::vector<char> d = b;
        for (std::size_t i = 0; i < with.size(); ++i)
            d[at + i] = static_cast<char>(with[i]);
        return d;
    };
    auto cut = [&b](std::size_t n) { return std::vector<char>(b.begin(), b.begin() + static_cast<long>(n)); };
    struct Case {
        const char* what;
        std::vector<char> file;
        const char* error;
    };
    const Case cases[] = {
        {"empty", {}, "not a capture file (too short)"},
        {"other magic", patched(0, {'X'}), "not a capture file"},
        {"later version", patched(8, {2}), "format version 2 is not one this program reads"},
        {"INFO flipped", patched(kInfo + 16, {5}), "section INFO is damaged (CRC mismatch)"},
        {"workspace flipped", patched(kWksp + 16 + 50, {8}), "section WKSP is damaged (CRC mismatch)"},
        {"huge section", patched(kWksp + 8, {0, 0, 0, 0, 0, 0, 0, 1}), "section WKSP is longer than the rest of the file"},
        {"samples flipped", patched(kSmpl + 16 + 12 + 40, {0x55}), "chunk 0 is damaged (CRC mismatch)"},
        {"chunk count too big", patched(kSmpl + 16, {0, 0, 0x20}), "chunk 0 holds 2097152 words, which does not fit the sample count"},
        {"cut in the samples", cut(b.size() - 40), "section SMPL is longer than the rest of the file"},
        {"no END", cut(b.size() - 16), "the file ends inside a section header (no END section)"},
        {"cut in a header", cut(16 + 5), "the file ends inside a section header (no END section)"},
    };
    for (const Case& k : cases) {
        const CaptureFileContent r = readCaptureFile(put(k.file));
        EXPECT_FALSE(r.ok) << k.what;
        EXPECT_EQ(r.error, k.error) << k.what;
        EXPECT_FALSE(r.capture.hasSamples()) << k.what;
        EXPECT_TRUE(r.workspace.empty()) << k.what;
    }
}

TEST_F(CaptureFileTest, ImpossibleInfoFieldsAreRefusedBeforeAllocating)
{
    // A stored-encoding file whose INFO claims the deepest capture over a
    // few bytes of samples: refused before the 256 MiB are taken.
    const CaptureRecord c = capture({1, 2, 3}, 4, 0);
    const auto p = dir_ / "c.nxc";
    ASSERT_TRUE(writeCaptureFile(p, CaptureFileInput{.capture = &c, .encoding = SampleEncoding::Stored}));
    std::vector<char> b = bytes(p);
    // Rewrite INFO's count, then its CRC so only the count is wrong.
    const std::uint32_t count = kMaxCaptureSamples;
    std::memcpy(&b[32 + 8], &count, 4);
    auto crcOf = [](const char* d, std::size_t n) {
        std::uint32_t crc = ~0u;
        for (std::size_t i = 0; i < n; ++i) {
            crc ^= static_cast<unsigned char>(d[i]);
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return ~crc;
    };
    const std::uint32_t crc = crcOf(&b[32], 20);
    std::memcpy(&b[16 + 4], &crc, 4);
    const CaptureFileContent r = readCaptureFile(put(b));
    EXPECT_EQ(r.error, "the samples section is shorter than its 67108352 samples");
    const std::uint32_t more = kMaxCaptureSamples + 1;
    std::memcpy(&b[32 + 8], &more, 4);
    const std::uint32_t crc2 = crcOf(&b[32], 20);
    std::memcpy(&b[16 + 4], &crc2, 4);
    EXPECT_EQ(readCaptureFile(put(b)).error, "67108353 samples, more than the deepest capture");
}

namespace {

std::uint32_t le32(const std::vector<char>& b, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

struct ChunkAt {
    std::size_t head;   // offset of the chunk's 12-byte header
    std::uint32_t words;
    std::uint32_t stored;
};

// The chunks of a file with an INFO section and no workspace, walked by
// their headers alone.
std::vector<ChunkAt> chunksOf(const std::vector<char>& b)
{
    std::vector<ChunkAt> out;
    std::size_t at = 16 + 16 + 20 + 16; // magic, INFO, SMPL header
    const std::size_t end = at + le32(b, at - 8);
    while (at < end) {
        out.push_back({at, le32(b, at), le32(b, at + 4)});
        at += 12 + out.back().stored;
    }
    return out;
}

// The words of a zstd-encoded file unpacked one chunk after the other, each
// chunk one frame, as the format lays out: the plain reading the packed and
// threaded writer must agree with.
std::vector<std::uint32_t> plainUnpack(const std::vector<char>& b)
{
    std::vector<std::uint32_t> words;
    for (const ChunkAt& c : chunksOf(b)) {
        const char* frame = &b[c.head + 12];
        EXPECT_EQ(ZSTD_findFrameCompressedSize(frame, c.stored), c.stored) << "one frame per chunk";
        std::vector<std::uint32_t> w(c.words);
        EXPECT_EQ(ZSTD_decompress(w.data(), w.size() * 4, frame, c.stored), w.size() * 4);
        for (std::size_t i = 1; i < w.size(); ++i)
            w[i] ^= w[i - 1];
        words.insert(words.end(), w.begin(), w.end());
    }
    return words;
}

} // namespace

TEST_F(CaptureFileTest, AFileWrittenByTheEarlierWriterStillOpens)
{
    // Written by the single-threaded writer: three chunks (the last of 1234
    // words), rate 7, trigger 4321 and a four-byte workspace.
    const CaptureFileContent back = readCaptureFile(NX_FILES_TEST_DATA "/three_chunks.nxc");
    ASSERT_TRUE(back.ok) << back.error;
    const CaptureRecord& c = back.capture;
    EXPECT_EQ(c.rateIndex, 7);
    EXPECT_EQ(c.triggerSample, 4321u);
    ASSERT_EQ(c.sampleCount, 2 * kCaptureChunkWords + 1234);
    for (std::uint32_t i = 0; i < c.sampleCount; ++i) {
        const std::uint32_t expected = (i >> 16) * 0x01010101u ^ (i % 99991 == 0 ? 0x80000000u : 0u);
        ASSERT_EQ(c.word(i), expected) << "sample " << i;
    }
    EXPECT_EQ(back.workspace, (std::vector<std::uint8_t>{'n', 'x', 0, 1}));
}

TEST_F(CaptureFileTest, ManyChunksAreWrittenInOrderAsSingleFrames)
{
    // More chunks than the writer keeps in flight, noisy enough that chunk
    // sizes differ, so chunks finishing out of order would show.
    std::vector<std::uint32_t> words = runs(11 * kCaptureChunkWords + 99, 21);
    std::mt19937 rng(4);
    for (std::size_t i = 0; i < words.size(); i += 1 + rng() % (4u << (i / kCaptureChunkWords % 8)))
        words[i] ^= rng();
    const CaptureRecord c = capture(words, 3, 77);
    const auto p = dir_ / "c.nxc";
    LoadControl control;
    ASSERT_TRUE(writeCaptureFile(p, CaptureFileInput{.capture = &c, .control = &control}));
    EXPECT_EQ(control.bytesDone.load(), std::uint64_t{c.sampleCount} * 4);
    const std::vector<char> b = bytes(p);
    EXPECT_EQ(plainUnpack(b), words);
    const CaptureFileContent back = readCaptureFile(p);
    ASSERT_TRUE(back.ok) << back.error;
    expectSame(c, back.capture);
}

TEST_F(CaptureFileTest, TheFirstFaultInFileOrderIsReported)
{
    const CaptureRecord c = capture(runs(9 * kCaptureChunkWords + 5, 8), 4, 0);
    const auto good = dir_ / "good.nxc";
    ASSERT_TRUE(writeCaptureFile(good, CaptureFileInput{.capture = &c}));
    const std::vector<char> b = bytes(good);
    const std::vector<ChunkAt> chunks = chunksOf(b);
    ASSERT_EQ(chunks.size(), 10u);
    // Damage: a flipped byte inside a chunk's frame, or a word count that
    // does not fit in its header.
    auto flipData = [&](std::vector<char>& d, std::size_t k) { d[chunks[k].head + 12 + chunks[k].stored / 2] ^= 0x40; };
    auto badCount = [&](std::vector<char>& d, std::size_t k) { d[chunks[k].head + 2] = 0x7F; };
    struct Case {
        std::vector<std::size_t> flipped;
        std::vector<std::size_t> badCounts;
        std::string error;
    };
    const std::string tooMany = " holds 8323072 words, which does not fit the sample count";
    const Case cases[] = {
        {{0}, {}, "chunk 0 is damaged (CRC mismatch)"},
        {{6}, {}, "chunk 6 is damaged (CRC mismatch)"},
        {{9}, {}, "chunk 9 is damaged (CRC mismatch)"},
        {{3, 4}, {}, "chunk 3 is damaged (CRC mismatch)"},
        {{2}, {7}, "chunk 2 is damaged (CRC mismatch)"},
        {{8}, {7}, "chunk 7" + tooMany},
        {{}, {1}, "chunk 1" + tooMany},
    };
    for (const Case& k : cases) {
        std::vector<char> d = b;
        for (std::size_t i : k.flipped)
            flipData(d, i);
        for (std::size_t i : k.badCounts)
            badCount(d, i);
        const CaptureFileContent r = readCaptureFile(put(d));
        EXPECT_FALSE(r.ok) << k.error;
        EXPECT_EQ(r.error, k.error);
        EXPECT_FALSE(r.capture.hasSamples());
    }
}

TEST_F(CaptureFileTest, BusyCountingConstantAndRandomChunksOpenAsWrittenAndStaySmall)
{
    // Chunk 0 busy (a counter and random lines, as the deepest benchmark
    // capture), chunk 1 a counter alone, chunk 2 constant, chunk 3 random
    // words, chunk 4 short and busy. Each is one frame a plain zstd reading
    // unpacks, as older files are read, and the reader opens the file.
    std::vector<std::uint32_t> words(4 * kCaptureChunkWords + 4321);
    std::mt19937 rng(12);
    std::uint32_t x = 0x7316u;
    for (std::uint32_t i = 0; i < words.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const std::uint32_t chunk = i / kCaptureChunkWords;
        words[i] = chunk == 1   ? i & 0xFFFFu
                   : chunk == 2 ? 0x0F0F0F0Fu
                   : chunk == 3 ? static_cast<std::uint32_t>(rng())
                                : (i & 0xFFFFu) | (x & 0x10101u) << 15;
    }
    const CaptureRecord c = capture(words, 5, 99);
    const auto p = dir_ / "c.nxc";
    ASSERT_TRUE(writeCaptureFile(p, CaptureFileInput{.capture = &c}));
    const std::vector<char> b = bytes(p);
    EXPECT_EQ(plainUnpack(b), words);
    const CaptureFileContent back = readCaptureFile(p);
    ASSERT_TRUE(back.ok) << back.error;
    expectSame(c, back.capture);

    // Sizes against zstd at the writer's level over the same changes: the
    // busy and random chunks at most a quarter larger, the counter and the
    // constant chunk no larger than zstd makes them.
    const std::vector<ChunkAt> chunks = chunksOf(b);
    ASSERT_EQ(chunks.size(), 5u);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        std::vector<std::uint32_t> changes(words.begin() + static_cast<long>(k * kCaptureChunkWords),
                                           words.begin() + static_cast<long>(k * kCaptureChunkWords + chunks[k].words));
        for (std::size_t i = changes.size() - 1; i > 0; --i)
            changes[i] ^= changes[i - 1];
        std::vector<char> z(ZSTD_compressBound(changes.size() * 4));
        const std::size_t zstdSize = ZSTD_compress(z.data(), z.size(), changes.data(), changes.size() * 4, 1);
        const double most = k == 1 || k == 2 ? 1.0 : 1.25;
        EXPECT_LE(chunks[k].stored, most * zstdSize) << "chunk " << k;
    }
    EXPECT_LT(chunks[2].stored, 1000u);
}
