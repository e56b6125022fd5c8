/*
 * Merges the frame lists of several lines into one index list ordered by start sample. At each
 * step it scans every line's next unused frame and takes the earliest.
 */
#include "nx/decode/merge.h"

#include <limits>

namespace nx::decode {

LineFrames mergeLines(std::span<const Frames* const> lines)
{
    std::size_t total = 0;
    for (const Frames* l : lines)
        total += l != nullptr ? l->size() : 0;
    LineFrames out;
    out.reserve(total);
    // A handful of lines at most: pick the earliest head each time.
    std::vector<std::size_t> next(lines.size(), 0);
    for (std::size_t n = 0; n < total; ++n) {
        std::size_t best = lines.size();
        std::uint64_t bestStart = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (lines[l] == nullptr || next[l] >= lines[l]->size())
                continue;
            const std::uint64_t start = (*lines[l])[next[l]].start;
            // Strict less-than keeps the first line found on equal starts, so ties go to the lower
            // line index.
            if (start < bestStart) {
                bestStart = start;
                best = l;
            }
        }
        // Records the line's current frame, then moves that line's cursor on by one.
        out.push_back({static_cast<std::uint32_t>(best), static_cast<std::uint32_t>(next[best]++)});
    }
    return out;
}

} // namespace nx::decode
