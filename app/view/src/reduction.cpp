/*
 * Reduces a capture's 32-bit sample words to three words per screen column, so dense zooms draw
 * from far less data. prepareReduction takes the column length from the zoom, fills one reduced
 * array through reduceColumns and makes one masked copy of it per record mask. installReduction
 * then swaps those arrays into a ReducedDisplay, which leaves the display's old arrays in the
 * PreparedReduction until that is destroyed. Every array comes from allocateWords and goes back
 * through WordsRelease, and reducedCentreFor turns a sample centre into an index into the reduced
 * words.
 */
#include "nx/view/reduction.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace nx::view {

void WordsRelease::operator()(std::uint32_t* words) const noexcept
{
    // Both allocation paths below, malloc and aligned_alloc, return memory that free releases.
    std::free(words);
}

WordArray allocateWords(std::size_t count)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // A zero count gives null, and the upper bound keeps count * 4, plus the rounding up to the
    // next 2 MiB, from overflowing size_t.
    if (count == 0 || count > (SIZE_MAX / sizeof(std::uint32_t)) - kHugePage) {
        return nullptr;
    }
    const std::size_t bytes = count * sizeof(std::uint32_t);
    if (bytes < kHugePage) {
        return WordArray(static_cast<std::uint32_t*>(std::malloc(bytes)));
    }
    // aligned_alloc needs a size that is a multiple of the alignment, so for example 3 MiB becomes
    // 4 MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p != nullptr) {
        madvise(p, rounded, MADV_HUGEPAGE); // advice only; a refusal changes nothing
    }
    return WordArray(static_cast<std::uint32_t*>(p));
}

std::uint32_t columnLength(double requestedZoom)
{
    // The negated test sends zero, negative and NaN zooms to 0, which prepareReduction treats as
    // no reduction.
    if (!(requestedZoom > 0)) {
        return 0;
    }
    // The samples per column are the whole part of 1/zoom: zoom 0.01 gives 100 and zoom 0.3 gives
    // 3, while any zoom above 1 gives 0.
    const double l = std::trunc(1.0 / requestedZoom);
    if (!(l < 18446744073709551616.0)) {
        return 0; // the low 32 bits of such a value are zero
    }
    // The conversion keeps the low 32 bits, so 2^32 + 5 becomes 5.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(l));
}

namespace {

// AND and OR of n words, four words at a time in vector registers.
using Quad = std::uint32_t __attribute__((vector_size(16)));

inline Quad loadQuad(const std::uint32_t* p)
{
    Quad q;
    // memcpy loads four words from any alignment.
    std::memcpy(&q, p, sizeof q);
    return q;
}

inline void andOr(const std::uint32_t* s, std::uint32_t n, std::uint32_t& allOf,
                  std::uint32_t& anyOf)
{
    // These are the identities of AND and OR, so for n = 0 the results are all ones and zero.
    std::uint32_t a = 0xFFFFFFFFu, o = 0, k = 0;
    // From eight words up, two vector accumulators per operation are seeded with words 0 to 7 and
    // take eight more per step. The scalar loop then finishes from k; for n = 21 the vectors cover
    // words 0 to 15 and the loop covers 16 to 20.
    if (n >= 8) {
        Quad a0 = loadQuad(s), a1 = loadQuad(s + 4);
        Quad o0 = a0, o1 = a1;
        for (k = 8; k + 8 <= n; k += 8) {
            const Quad v0 = loadQuad(s + k), v1 = loadQuad(s + k + 4);
            a0 &= v0;
            a1 &= v1;
            o0 |= v0;
            o1 |= v1;
        }
        // The two accumulators are folded together, then their four lanes are folded into one
        // word.
        a0 &= a1;
        o0 |= o1;
        a = a0[0] & a0[1] & a0[2] & a0[3];
        o = o0[0] | o0[1] | o0[2] | o0[3];
    }
    for (; k < n; ++k) {
        a &= s[k];
        o |= s[k];
    }
    allOf = a;
    anyOf = o;
}

} // namespace

std::size_t reduceColumns(const std::uint32_t* samples, std::uint32_t count,
                          std::uint32_t length, std::uint32_t* out)
{
    if (samples == nullptr || length == 0) {
        return 0;
    }
    // Samples after the last whole column are dropped: count 1000 with length 300 gives 3 columns
    // and 9 words, and the last 100 samples are unused.
    const std::uint32_t columns = count / length;
    const std::uint32_t* s = samples;
    for (std::uint32_t j = 0; j < columns; ++j, s += length) {
        std::uint32_t allOf = 0, anyOf = 0;
        andOr(s, length, allOf, anyOf);
        const std::uint32_t first = s[0];
        out[3 * j] = first;
        // Where the first sample's bit is 1 this takes the column's AND, and where it is 0 the
        // column's OR. The middle word therefore differs from the first exactly in the bits that
        // changed inside the column; for example, a bit reading 1, 0, 1 gives 0.
        out[3 * j + 1] = (first & allOf) | (~first & anyOf);
        out[3 * j + 2] = s[length - 1];
    }
    return static_cast<std::size_t>(columns) * 3;
}

std::unique_ptr<PreparedReduction> prepareReduction(const std::uint32_t* samples,
                                                    std::uint32_t count, double requestedZoom,
                                                    std::span<const std::uint32_t> recordMasks)
{
    if (samples == nullptr || count == 0) {
        return nullptr;
    }
    const std::uint32_t length = columnLength(requestedZoom);
    if (length == 0) {
        return nullptr;
    }
    auto prepared = std::make_unique<PreparedReduction>();
    // words is 0 when count < length; allocateWords then returns null, but preparation still goes
    // on with empty arrays.
    const std::size_t words = static_cast<std::size_t>(count / length) * 3;
    prepared->samplesPerPixel = length;
    prepared->reducedCount = static_cast<std::uint32_t>(words);
    prepared->reducedWords = allocateWords(words);
    if (words != 0 && !prepared->reducedWords) {
        return nullptr; // out of memory: the display keeps what it has
    }
    // With zero columns nothing is written, so a null output array does no harm here.
    reduceColumns(samples, count, length, prepared->reducedWords.get());

    const std::uint32_t* reduced = prepared->reducedWords.get();
    // One masked array is made per mask, in the masks' order, and any allocation failure drops the
    // whole preparation.
    prepared->reducedBusWords.reserve(recordMasks.size());
    for (std::uint32_t mask : recordMasks) {
        WordArray masked = allocateWords(words);
        if (words != 0 && !masked) {
            return nullptr;
        }
        // An all-ones mask changes nothing, so the words are copied as a block; any other mask is
        // ANDed into each word.
        if (mask == 0xFFFFFFFFu) {
            std::memcpy(masked.get(), reduced, words * sizeof(std::uint32_t));
        } else {
            for (std::size_t i = 0; i < words; ++i) {
                masked[i] = reduced[i] & mask;
            }
        }
        prepared->reducedBusWords.push_back(std::move(masked));
    }
    return prepared;
}

std::uint32_t reducedCentreFor(std::uint32_t centreSample, std::uint32_t samplesPerPixel,
                               std::uint32_t reducedCount)
{
    if (reducedCount == 0 || samplesPerPixel == 0) {
        return 0;
    }
    // The 64-bit product cannot overflow: centre 1000 with 100 samples per pixel gives index 30,
    // the first word of column 10, and the result is clamped to the last index.
    const std::uint64_t c = static_cast<std::uint64_t>(centreSample) * 3 / samplesPerPixel;
    return c < reducedCount ? static_cast<std::uint32_t>(c) : reducedCount - 1;
}

void installReduction(ReducedDisplay& display, PreparedReduction& prepared,
                      std::uint32_t centreSample, double zoom)
{
    display.samplesPerPixel = prepared.samplesPerPixel;
    display.reducedCount = prepared.reducedCount;
    display.reducedCentre =
        reducedCentreFor(centreSample, prepared.samplesPerPixel, prepared.reducedCount);
    // The step is the pixels per reduced word: zoom 0.01 with 100 samples per pixel gives 1/3, so
    // three words share one pixel.
    display.reducedStep = zoom * prepared.samplesPerPixel / 3.0;
    std::swap(display.reducedWords, prepared.reducedWords);
    std::swap(display.reducedBusWords, prepared.reducedBusWords);
}

void recentreReduction(ReducedDisplay& display, std::uint32_t centreSample)
{
    // Only the centre index changes; the arrays and the step stay as they are.
    display.reducedCentre =
        reducedCentreFor(centreSample, display.samplesPerPixel, display.reducedCount);
}

} // namespace nx::view
