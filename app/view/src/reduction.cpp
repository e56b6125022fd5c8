#include "nx/view/reduction.h"

#include <cmath>
#include <cstring>

namespace nx::view {

std::uint32_t columnLength(double requestedZoom)
{
    if (!(requestedZoom > 0)) {
        return 0;
    }
    const double l = std::trunc(1.0 / requestedZoom);
    if (!(l < 18446744073709551616.0)) {
        return 0; // the low 32 bits of such a value are zero
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(l));
}

namespace {

// AND and OR of n words; several independent lanes so the compiler can keep
// the loop in vector registers.
inline void andOr(const std::uint32_t* s, std::uint32_t n, std::uint32_t& allOf,
                  std::uint32_t& anyOf)
{
    constexpr std::uint32_t kLanes = 16;
    std::uint32_t a[kLanes], o[kLanes];
    std::uint32_t k = 0;
    if (n >= kLanes) {
        for (std::uint32_t i = 0; i < kLanes; ++i) {
            a[i] = o[i] = s[i];
        }
        for (k = kLanes; k + kLanes <= n; k += kLanes) {
            for (std::uint32_t i = 0; i < kLanes; ++i) {
                a[i] &= s[k + i];
                o[i] |= s[k + i];
            }
        }
        for (std::uint32_t i = 1; i < kLanes; ++i) {
            a[0] &= a[i];
            o[0] |= o[i];
        }
    } else {
        a[0] = 0xFFFFFFFFu;
        o[0] = 0;
    }
    for (; k < n; ++k) {
        a[0] &= s[k];
        o[0] |= s[k];
    }
    allOf = a[0];
    anyOf = o[0];
}

} // namespace

std::size_t reduceColumns(const std::uint32_t* samples, std::uint32_t count,
                          std::uint32_t length, std::uint32_t* out)
{
    if (samples == nullptr || length == 0) {
        return 0;
    }
    const std::uint32_t columns = count / length;
    const std::uint32_t* s = samples;
    for (std::uint32_t j = 0; j < columns; ++j, s += length) {
        std::uint32_t allOf = 0, anyOf = 0;
        andOr(s, length, allOf, anyOf);
        const std::uint32_t first = s[0];
        out[3 * j] = first;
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
    const std::size_t words = static_cast<std::size_t>(count / length) * 3;
    prepared->samplesPerPixel = length;
    prepared->reducedCount = static_cast<std::uint32_t>(words);
    prepared->reducedWords = std::make_unique_for_overwrite<std::uint32_t[]>(words);
    reduceColumns(samples, count, length, prepared->reducedWords.get());

    const std::uint32_t* reduced = prepared->reducedWords.get();
    prepared->reducedBusWords.reserve(recordMasks.size());
    for (std::uint32_t mask : recordMasks) {
        auto masked = std::make_unique_for_overwrite<std::uint32_t[]>(words);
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
    const std::uint64_t c = static_cast<std::uint64_t>(centreSample) * 3 / samplesPerPixel;
    return c < reducedCount ? static_cast<std::uint32_t>(c) : reducedCount - 1;
}

void installReduction(ReducedDisplay& display, PreparedReduction&& prepared,
                      std::uint32_t centreSample, double zoom)
{
    display.samplesPerPixel = prepared.samplesPerPixel;
    display.reducedCount = prepared.reducedCount;
    display.reducedCentre =
        reducedCentreFor(centreSample, prepared.samplesPerPixel, prepared.reducedCount);
    display.reducedStep = zoom * prepared.samplesPerPixel / 3.0;
    display.reducedWords = std::move(prepared.reducedWords);
    display.reducedBusWords = std::move(prepared.reducedBusWords);
}

void recentreReduction(ReducedDisplay& display, std::uint32_t centreSample)
{
    display.reducedCentre =
        reducedCentreFor(centreSample, display.samplesPerPixel, display.reducedCount);
}

} // namespace nx::view
