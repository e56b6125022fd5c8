/*
 * Finds the decoded frames that appear in only one of two captures. B's frames are grouped by
 * decoder and text, moved onto A's sample numbers by subtracting the shift, and sorted by start.
 * Each frame of A then claims the first unused B frame of its group whose start and end both lie
 * within the tolerance.
 */
#include "nx/compare/FrameCompare.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

namespace nx::compare {

FrameDifference compareFrames(const std::vector<FrameKey>& a, const std::vector<FrameKey>& b, std::int64_t shift,
                              std::uint64_t tolerance)
{
    // B's frames by decoder and text, each list in order of start (on A's
    // sample numbers); a frame of B pairs with at most one of A.
    struct Candidate {
        std::int64_t start;
        std::int64_t end;
        std::size_t index;
        bool used;
    };
    std::map<std::pair<std::string, std::string>, std::vector<Candidate>> byText;
    for (std::size_t i = 0; i < b.size(); ++i)
        byText[{b[i].decoder, b[i].text}].push_back({static_cast<std::int64_t>(b[i].start) - shift,
                                                     static_cast<std::int64_t>(b[i].end) - shift, i, false});
    for (auto& [key, list] : byText)
        std::stable_sort(list.begin(), list.end(), [](const Candidate& x, const Candidate& y) { return x.start < y.start; });

    const auto tol = static_cast<std::int64_t>(tolerance);
    FrameDifference d;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto it = byText.find({a[i].decoder, a[i].text});
        bool paired = false;
        if (it != byText.end()) {
            auto& list = it->second;
            const auto start = static_cast<std::int64_t>(a[i].start);
            const auto end = static_cast<std::int64_t>(a[i].end);
            // The scan starts at the first candidate starting at or after start - tol and stops
            // once a start passes start + tol. For example, with start 100 and tol 3, candidates
            // starting 97 to 103 are tried.
            auto c = std::lower_bound(list.begin(), list.end(), start - tol,
                                      [](const Candidate& x, std::int64_t s) { return x.start < s; });
            for (; c != list.end() && c->start <= start + tol; ++c) {
                // A candidate whose start fits but whose end is too far off is passed over, and a
                // later one in the window may still pair.
                if (!c->used && std::abs(c->end - end) <= tol) {
                    c->used = true;
                    paired = true;
                    break;
                }
            }
        }
        if (!paired)
            d.onlyA.push_back(i);
    }
    for (const auto& [key, list] : byText)
        for (const Candidate& c : list)
            if (!c.used)
                d.onlyB.push_back(c.index);
    // The map lists B's frames grouped by text, so sorting restores B's index order.
    std::sort(d.onlyB.begin(), d.onlyB.end());
    return d;
}

} // namespace nx::compare
