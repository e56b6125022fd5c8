#pragma once
// Per-pixel merge of dense captures: when ten or more samples fall on one
// pixel column the display draws three words per column instead of the
// samples. Built on the display-preparation thread without any lock, then
// swapped into the document's display data under the display-data lock.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace nx::view {

struct WordsRelease {
    void operator()(std::uint32_t* words) const noexcept;
};
// An owned array of sample words; large ones sit on huge pages, so that
// filling a fresh array does not fault once per 4 KiB page.
using WordArray = std::unique_ptr<std::uint32_t[], WordsRelease>;

// Uninitialised array of `count` words (null for 0 or when memory runs out).
WordArray allocateWords(std::size_t count);

// The document's reduced display data.
struct ReducedDisplay {
    std::uint32_t samplesPerPixel = 1;
    WordArray reducedWords;                // 3 words per column
    std::uint32_t reducedCount = 0;        // number of reduced words
    std::uint32_t reducedCentre = 1024;    // reduced-word index at centre x
    double reducedStep = 1.0;              // pixels per reduced word
    std::vector<WordArray> reducedBusWords; // per displayed record; may hold nulls
};

// Data prepared outside the lock, ready to be swapped in.
struct PreparedReduction {
    std::uint32_t samplesPerPixel = 0;
    std::uint32_t reducedCount = 0;
    WordArray reducedWords;
    std::vector<WordArray> reducedBusWords;
};

// Samples per column for a zoom: trunc(1 / zoom), low 32 bits; 0 for a zoom
// of 0 or below.
std::uint32_t columnLength(double requestedZoom);

// Writes 3 words for each whole column of `length` samples: the first
// sample, the middle word and the last sample. In the middle word a channel
// that starts high is high only when it stays high throughout; one that
// starts low is high when it is high anywhere in the column. Trailing
// samples that do not fill a column are dropped. Returns the words written.
std::size_t reduceColumns(const std::uint32_t* samples, std::uint32_t count,
                          std::uint32_t length, std::uint32_t* out);

// The whole rebuild up to the swap: reduced words and one masked copy per
// record mask. Null when there is nothing to reduce (no samples, zoom 0,
// column length 0).
std::unique_ptr<PreparedReduction> prepareReduction(const std::uint32_t* samples,
                                                    std::uint32_t count, double requestedZoom,
                                                    std::span<const std::uint32_t> recordMasks);

// Reduced-word index for a centre sample, limited to the reduced data.
std::uint32_t reducedCentreFor(std::uint32_t centreSample, std::uint32_t samplesPerPixel,
                               std::uint32_t reducedCount);

// Swaps prepared data in (call under the display-data lock); `zoom` is the
// zoom that becomes current with it. The previous arrays end up in
// `prepared`, so the caller releases them after it let go of the lock.
void installReduction(ReducedDisplay& display, PreparedReduction& prepared,
                      std::uint32_t centreSample, double zoom);

// Set Centre: only the centre index follows, nothing is rebuilt.
void recentreReduction(ReducedDisplay& display, std::uint32_t centreSample);

// Rows are drawn from the reduced data only when it is dense enough and
// the zoom shows it.
inline bool drawsReduced(const ReducedDisplay& display, double zoom)
{
    return display.samplesPerPixel >= 10 && zoom <= 0.1;
}

} // namespace nx::view
