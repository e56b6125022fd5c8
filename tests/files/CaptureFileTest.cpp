// The capture file: round trips in both encodings with and without a
// workspace block, and damaged files, each refused with a clear error.
#include "nx/files/CaptureFile.h"

#include <gtest/gtest.h>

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
