/*
 * Turns 32-bit sample words into bit planes, one word of 64 levels per channel. On x86 the whole
 * 64-sample words go through AVX2 or SSE2 a few channels at a time, the rest through a scalar
 * loop. A last partial word is then padded so it shows no edge past the end.
 */
#include "planes.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NX_PLANES_X86 1
#endif

namespace nx::decode::detail {

namespace {

// Bits of a last partial word past the end take the last sample's level.
void padTail(std::uint32_t count, int n, std::uint64_t (*out)[kPlaneWords])
{
    // used bits in the last word: for count 100, used is 36 and j is 1.
    const std::uint32_t used = count % 64;
    if (used == 0) {
        return;
    }
    const std::uint32_t j = count / 64;
    // With used 36, kept covers bits 0..35, and bit 35 is copied into bits 36..63.
    const std::uint64_t kept = (std::uint64_t{1} << used) - 1;
    for (int c = 0; c < n; ++c) {
        const bool last = ((out[c][j] >> (used - 1)) & 1u) != 0;
        out[c][j] = (out[c][j] & kept) | (last ? ~kept : 0u);
    }
}

// Any machine: one sample at a time.
void extractPlain(const std::uint32_t* w, std::uint32_t from, std::uint32_t count, const int* channels, int n,
                  std::uint64_t (*out)[kPlaneWords])
{
    // Called with `from` a multiple of 64, so it starts exactly at the first word SIMD did not
    // fill.
    for (std::uint32_t j = from / 64; j * 64 < count; ++j) {
        const std::uint32_t end = std::min(count, j * 64 + 64);
        for (int c = 0; c < n; ++c) {
            std::uint64_t word = 0;
            for (std::uint32_t i = j * 64; i < end; ++i) {
                // Sample i lands at bit i − 64 j of its word.
                word |= static_cast<std::uint64_t>((w[i] >> channels[c]) & 1u) << (i - j * 64);
            }
            out[c][j] = word;
        }
    }
}

#if NX_PLANES_X86
// Eight samples at a time: each channel's bit moved to the sign bit of its
// lane, the eight sign bits taken at once. Whole words of 64 samples only.
template <int N>
__attribute__((target("avx2"))) void extractAvx2(const std::uint32_t* w, std::uint32_t words, const int* channels,
                                                 std::uint64_t (*out)[kPlaneWords])
{
    __m128i shift[N];
    for (int c = 0; c < N; ++c) {
        // Shifting left by 31 − channel moves that channel's bit into the sign bit: channel 3
        // shifts by 28.
        shift[c] = _mm_cvtsi32_si128(31 - channels[c]);
    }
    for (std::uint32_t j = 0; j < words; ++j) {
        std::uint64_t acc[N] = {};
        const std::uint32_t* p = w + std::size_t{j} * 64;
        for (int g = 0; g < 8; ++g) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8 * g));
            for (int c = 0; c < N; ++c) {
                // movemask collects the eight lane sign bits, lane 0 lowest, so the sample order
                // is kept within the group.
                const auto bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sll_epi32(v, shift[c]))));
                // Group g fills bits 8g..8g+7 of the word.
                acc[c] |= static_cast<std::uint64_t>(bits) << (8 * g);
            }
        }
        for (int c = 0; c < N; ++c) {
            out[c][j] = acc[c];
        }
    }
}

// The same four samples at a time, on any x86-64.
template <int N>
void extractSse2(const std::uint32_t* w, std::uint32_t words, const int* channels, std::uint64_t (*out)[kPlaneWords])
{
    __m128i shift[N];
    for (int c = 0; c < N; ++c) {
        shift[c] = _mm_cvtsi32_si128(31 - channels[c]);
    }
    for (std::uint32_t j = 0; j < words; ++j) {
        std::uint64_t acc[N] = {};
        const std::uint32_t* p = w + std::size_t{j} * 64;
        for (int g = 0; g < 16; ++g) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * g));
            for (int c = 0; c < N; ++c) {
                const auto bits = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_sll_epi32(v, shift[c]))));
                // Four lanes per load, so group g fills bits 4g..4g+3 over 16 groups.
                acc[c] |= static_cast<std::uint64_t>(bits) << (4 * g);
            }
        }
        for (int c = 0; c < N; ++c) {
            out[c][j] = acc[c];
        }
    }
}

bool haveAvx2()
{
    // The CPU check runs once, at first use.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

template <int N>
void extractWhole(const std::uint32_t* w, std::uint32_t words, const int* channels, std::uint64_t (*out)[kPlaneWords])
{
    if (haveAvx2()) {
        extractAvx2<N>(w, words, channels, out);
    } else {
        extractSse2<N>(w, words, channels, out);
    }
}

// Whole words of any number of channels, a few channels at a time.
void extractWholeWords(const std::uint32_t* w, std::uint32_t words, const int* channels, int n,
                       std::uint64_t (*out)[kPlaneWords])
{
    while (n > 0) {
        // Up to four channels per pass, each pass rereading the samples: 6 channels make one pass
        // of 4 and one of 2.
        const int now = std::min(n, 4);
        switch (now) {
        case 1: extractWhole<1>(w, words, channels, out); break;
        case 2: extractWhole<2>(w, words, channels, out); break;
        case 3: extractWhole<3>(w, words, channels, out); break;
        default: extractWhole<4>(w, words, channels, out); break;
        }
        channels += now;
        // Moves out in step with channels, so plane c always matches channels[c].
        out += now;
        n -= now;
    }
}
#endif

} // namespace

void extractPlanes(const std::uint32_t* w, std::uint32_t count, const int* channels, int n,
                   std::uint64_t (*out)[kPlaneWords])
{
#if NX_PLANES_X86
    // The whole words go to SIMD, and the scalar loop starts at whole × 64 for the remaining
    // samples.
    const std::uint32_t whole = count / 64;
    extractWholeWords(w, whole, channels, n, out);
    extractPlain(w, whole * 64, count, channels, n, out);
#else
    extractPlain(w, 0, count, channels, n, out);
#endif
    // Padding comes after both paths and only touches a partial last word.
    padTail(count, n, out);
}

} // namespace nx::decode::detail
