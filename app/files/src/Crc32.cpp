#include "Crc32.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace nx::files {
namespace {

// Eight tables, so that the loop takes eight bytes per step.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables makeTables()
{
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = makeTables();

// The register as it is, no inversions, eight bytes a step.
std::uint32_t tableUpdate(std::uint32_t crc, const unsigned char* p, std::size_t size)
{
    while (size >= 8) {
        const std::uint32_t lo = crc ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size--)
        crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NX_CRC_FOLDING 1

// x^n mod P, the polynomial's bits reversed into the upper half of a
// 64-bit word the way carry-less products of reflected data expect it.
constexpr std::uint64_t foldConstant(unsigned n)
{
    std::uint32_t r = 1; // x^0, highest degree in the top bit
    for (unsigned i = 0; i < n; ++i)
        r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    std::uint32_t reversed = 0;
    for (int b = 0; b < 32; ++b)
        reversed |= ((r >> b) & 1u) << (31 - b);
    return std::uint64_t{reversed} << 32;
}

// Moving 16 bytes D bits further on multiplies their first half by
// x^(D + 64) and their second by x^D; one less each, as a carry-less
// product of reflected words comes out one bit short.
constexpr std::uint64_t kFold512Hi = foldConstant(512 + 63), kFold512Lo = foldConstant(512 - 1);
constexpr std::uint64_t kFold128Hi = foldConstant(128 + 63), kFold128Lo = foldConstant(128 - 1);

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Four 16-byte lanes folded 64 bytes at a step, then into one, whose 16
// bytes stand for everything before: the table finishes from there.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t foldUpdate(std::uint32_t crc, const unsigned char* p,
                                                                    std::size_t size)
{
    const auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i a = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i b = load(p + 16), c = load(p + 32), d = load(p + 48);
    p += 64;
    size -= 64;
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Lo), static_cast<long long>(kFold512Hi));
    for (; size >= 64; p += 64, size -= 64) {
        a = fold(a, k512, load(p));
        b = fold(b, k512, load(p + 16));
        c = fold(c, k512, load(p + 32));
        d = fold(d, k512, load(p + 48));
    }
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Lo), static_cast<long long>(kFold128Hi));
    __m128i x = fold(fold(fold(a, k128, b), k128, c), k128, d);
    for (; size >= 16; p += 16, size -= 16)
        x = fold(x, k128, load(p));
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return tableUpdate(tableUpdate(0, rest, 16), p, size);
}

bool canFold()
{
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return yes;
}
#endif

} // namespace

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc)
{
    const auto* p = static_cast<const unsigned char*>(data);
#ifdef NX_CRC_FOLDING
    if (size >= 256 && canFold())
        return ~foldUpdate(~crc, p, size);
#endif
    return ~tableUpdate(~crc, p, size);
}

} // namespace nx::files
