// The capture file's CRC-32: the folding path taken on long runs agrees
// with a bit-at-a-time reference over lengths, start offsets and starting
// values, and carries over from one call to the next.
#include "Crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using nx::files::crc32;

namespace {

std::uint32_t bitwise(const unsigned char* p, std::size_t n, std::uint32_t crc)
{
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

} // namespace

TEST(Crc32Test, KnownValue)
{
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
}

TEST(Crc32Test, AgreesWithTheBitwiseReferenceOnSeededRandomData)
{
    std::mt19937 rng(77);
    std::vector<unsigned char> bytes(70000);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng());
    // Short runs, runs around the folding's 64- and 16-byte steps, long ones.
    for (int trial = 0; trial < 2000; ++trial) {
        const std::size_t at = rng() % 64;
        const std::size_t n = trial < 300 ? trial : trial < 1500 ? 200 + rng() % 400 : rng() % 60000;
        const std::uint32_t start = trial % 3 == 0 ? 0 : rng();
        ASSERT_EQ(crc32(&bytes[at], n, start), bitwise(&bytes[at], n, start))
            << n << " bytes from " << at << ", starting at " << start;
    }
}

TEST(Crc32Test, ContinuesAcrossCalls)
{
    std::vector<unsigned char> bytes(5000);
    std::mt19937 rng(5);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng());
    const std::uint32_t whole = crc32(bytes.data(), bytes.size());
    for (std::size_t split : {1u, 255u, 256u, 1000u, 4999u})
        EXPECT_EQ(crc32(bytes.data() + split, bytes.size() - split, crc32(bytes.data(), split)), whole) << split;
}
