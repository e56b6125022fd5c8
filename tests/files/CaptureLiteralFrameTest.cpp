// The literal frame the capture file writer uses for busy chunks: whatever
// the bytes, the zstd library decodes the frame back to them, as one frame
// of the stated size; bytes that code shorter come out smaller, through
// both ways of describing the code table (four-bit weights while the bytes
// stay at or below 128, FSE-packed weights above).
#include "CaptureLiteralFrame.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace nx::files;

namespace {

std::vector<std::uint8_t> pack(const std::vector<std::uint8_t>& in)
{
    std::vector<std::uint8_t> out(literalFrameBound(in.size()));
    const std::size_t n = packLiteralFrame(in.data(), in.size(), out.data(), out.size());
    out.resize(n);
    return out;
}

// Decodes with the library and checks the frame's framing; the bytes back,
// or a note of what went wrong.
::testing::AssertionResult decodesTo(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& in)
{
    if (frame.empty())
        return ::testing::AssertionFailure() << "nothing written";
    if (ZSTD_findFrameCompressedSize(frame.data(), frame.size()) != frame.size())
        return ::testing::AssertionFailure() << "not exactly one frame";
    if (ZSTD_getFrameContentSize(frame.data(), frame.size()) != in.size())
        return ::testing::AssertionFailure() << "content size " << ZSTD_getFrameContentSize(frame.data(), frame.size());
    std::vector<std::uint8_t> back(in.size() + 16, 0xEE);
    const std::size_t r = ZSTD_decompress(back.data(), back.size(), frame.data(), frame.size());
    if (ZSTD_isError(r))
        return ::testing::AssertionFailure() << ZSTD_getErrorName(r);
    if (r != in.size() || std::memcmp(back.data(), in.data(), in.size()) != 0)
        return ::testing::AssertionFailure() << "decoded " << r << " bytes that differ";
    return ::testing::AssertionSuccess();
}

std::vector<std::uint8_t> bytesOf(std::size_t n, unsigned seed, const std::function<std::uint8_t(std::mt19937&)>& gen)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = gen(rng);
    return v;
}

// A value from 0..alphabet-1, small ones far likelier: codes of many lengths.
std::uint8_t skewed(std::mt19937& rng, unsigned alphabet, double steep)
{
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return static_cast<std::uint8_t>(std::min<double>(alphabet - 1, std::floor(std::pow(u, steep) * alphabet)));
}

constexpr std::size_t kBlock = 128 * 1024;

} // namespace

TEST(CaptureLiteralFrameTest, EveryKindOfBlockDecodesToTheBytes)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        double most; // the frame at most this share of the bytes (plus headers)
    };
    std::vector<std::uint8_t> mixed = bytesOf(3 * kBlock + 999, 1, [](std::mt19937& r) { return skewed(r, 40, 3); });
    std::fill(mixed.begin() + kBlock, mixed.begin() + 2 * kBlock, 0x5A); // a constant block between busy ones
    for (std::size_t i = 2 * kBlock; i < 3 * kBlock; ++i)
        mixed[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13); // and one that does not pack
    const Case cases[] = {
        {"empty", {}, 1},
        {"one byte", {0x42}, 1},
        {"three bytes", {1, 2, 3}, 1},
        {"constant", std::vector<std::uint8_t>(4 * kBlock + 17, 0xC3), 0.001},
        {"random", bytesOf(kBlock + 5, 2, [](std::mt19937& r) { return static_cast<std::uint8_t>(r()); }), 1},
        {"two values", bytesOf(kBlock, 3, [](std::mt19937& r) { return r() % 3 ? 0x00 : 0x80; }), 0.15},
        {"values up to 128", bytesOf(kBlock, 4, [](std::mt19937& r) { return r() % 2 ? 128 : skewed(r, 129, 4); }), 0.6},
        {"values up to 129", bytesOf(kBlock, 5, [](std::mt19937& r) { return r() % 2 ? 129 : skewed(r, 130, 4); }), 0.6},
        {"high values", bytesOf(kBlock, 6, [](std::mt19937& r) { return static_cast<std::uint8_t>(255 - skewed(r, 256, 5)); }), 0.75},
        {"long codes", bytesOf(kBlock, 7, [](std::mt19937& r) { return skewed(r, 256, 12); }), 0.6},
        {"mixed, last block short", mixed, 0.7},
        {"a block just too short to code", bytesOf(1023, 8, [](std::mt19937& r) { return r() % 2; }), 1},
        {"a block just long enough", bytesOf(1024, 8, [](std::mt19937& r) { return r() % 2; }), 0.2},
        {"last block of two values", bytesOf(kBlock + 4000, 9, [](std::mt19937& r) { return r() % 5 ? 7 : 200; }), 0.2},
    };
    for (const Case& k : cases) {
        const std::vector<std::uint8_t> frame = pack(k.bytes);
        EXPECT_TRUE(decodesTo(frame, k.bytes)) << k.what;
        EXPECT_LE(frame.size(), k.most * k.bytes.size() + 9 + 3 * (k.bytes.size() / kBlock + 1)) << k.what;
    }
}

TEST(CaptureLiteralFrameTest, SeededRandomSpreadsDecodeToTheBytes)
{
    // Alphabets, steepness, sizes and block ends drawn at random: the weights
    // of every count of symbols, odd and even, with codes of all lengths.
    std::mt19937 pick(2024);
    for (int trial = 0; trial < 400; ++trial) {
        const unsigned alphabet = 2 + pick() % 255;
        const double steep = 1 + (pick() % 1500) / 100.0;
        const unsigned offset = pick() % 2 ? 0 : pick() % 256;
        const std::size_t size = trial % 4 == 0 ? pick() % (3 * kBlock) : 1000 + pick() % 40000;
        const std::vector<std::uint8_t> bytes = bytesOf(size, pick(), [&](std::mt19937& r) {
            return static_cast<std::uint8_t>(skewed(r, alphabet, steep) + offset);
        });
        ASSERT_TRUE(decodesTo(pack(bytes), bytes))
            << "trial " << trial << ": alphabet " << alphabet << ", steep " << steep << ", offset " << offset
            << ", " << size << " bytes";
    }
}

TEST(CaptureLiteralFrameTest, TooLittleRoomWritesNothing)
{
    const std::vector<std::uint8_t> bytes(5000, 1);
    std::vector<std::uint8_t> out(literalFrameBound(bytes.size()));
    EXPECT_EQ(packLiteralFrame(bytes.data(), bytes.size(), out.data(), out.size() - 1), 0u);
    EXPECT_GT(packLiteralFrame(bytes.data(), bytes.size(), out.data(), out.size()), 0u);
}

TEST(CaptureLiteralFrameTest, OneCommonByteAmongManyRareOnes)
{
    // One byte nearly everywhere and a few to a hundred and thirty high ones
    // seldom: codes of lengths far apart, so the weights in between are
    // absent in runs of every length, which the table's description writes
    // as repeat fields.
    for (unsigned rare : {8u, 20u, 60u, 130u}) {
        for (unsigned share = 50; share <= 999; share += 7) {
            const std::vector<std::uint8_t> bytes = bytesOf(kBlock, share, [&](std::mt19937& r) {
                return r() % 1000 < share ? std::uint8_t{0} : static_cast<std::uint8_t>(255 - r() % rare);
            });
            const std::vector<std::uint8_t> frame = pack(bytes);
            EXPECT_TRUE(decodesTo(frame, bytes)) << rare << " rare bytes, the common one at " << share << " in 1000";
            EXPECT_LT(frame.size(), bytes.size()) << rare << " rare bytes, the common one at " << share << " in 1000";
        }
    }
}

namespace {

// The frame's blocks as the decoder meets them: "as is", "one byte",
// "table" (coded with a table of its own) or "same" (coded with the table
// sent before).
std::vector<std::string> blockKinds(const std::vector<std::uint8_t>& frame)
{
    std::vector<std::string> kinds;
    std::size_t at = 9; // magic, descriptor, content size
    for (bool last = false; !last && at + 3 <= frame.size();) {
        const std::uint32_t head = frame[at] | frame[at + 1] << 8 | frame[at + 2] << 16;
        last = head & 1;
        const unsigned type = head >> 1 & 3;
        const std::size_t size = head >> 3;
        if (type == 2)
            kinds.push_back((frame[at + 3] & 3) == 3 ? "same" : "table");
        else
            kinds.push_back(type == 1 ? "one byte" : "as is");
        at += 3 + (type == 1 ? 1 : size);
    }
    return kinds;
}

} // namespace

TEST(CaptureLiteralFrameTest, LaterBlocksUseTheTableSentBeforeWhileItFits)
{
    const auto like = [](unsigned seed, unsigned alphabet, double steep) {
        return bytesOf(kBlock, seed, [=](std::mt19937& r) { return skewed(r, alphabet, steep); });
    };
    const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    std::vector<std::uint8_t> oneNewByte = like(2, 40, 3);
    oneNewByte[kBlock / 2] = 200;
    std::vector<std::uint8_t> shortEnd = like(3, 40, 3);
    shortEnd.resize(5000);
    const std::vector<std::uint8_t> noise =
        bytesOf(kBlock, 4, [](std::mt19937& r) { return static_cast<std::uint8_t>(r()); });
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"alike", join({like(1, 40, 3), like(2, 40, 3), shortEnd}), {"table", "same", "same"}},
        {"kept over other blocks",
         join({like(1, 40, 3), std::vector<std::uint8_t>(kBlock, 9), noise, like(2, 40, 3)}),
         {"table", "one byte", "as is", "same"}},
        {"a byte the table lacks", join({like(1, 40, 3), oneNewByte}), {"table", "table"}},
        {"another spread", join({like(1, 40, 3), like(2, 40, 9)}), {"table", "table"}},
    };
    for (const Case& k : cases) {
        const std::vector<std::uint8_t> frame = pack(k.bytes);
        EXPECT_TRUE(decodesTo(frame, k.bytes)) << k.what;
        EXPECT_EQ(blockKinds(frame), k.kinds) << k.what;
    }
}
