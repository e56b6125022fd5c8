// Merging decoder lines into one time order, against a stable sort of all
// frames on seeded random lines with many ties.
#include <nx/decode/merge.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace nx::decode;

// Each of 200 rounds builds 0 to 5 lines of up to 39 frames with non-decreasing starts. mergeLines
// must give exactly the order a stable sort by start gives.
TEST(MergeLines, MatchesAStableSortOfEveryFrame)
{
    std::mt19937 rng(20261215);
    for (int round = 0; round < 200; ++round) {
        const int lineCount = static_cast<int>(rng() % 6);
        std::vector<Frames> lines(static_cast<std::size_t>(lineCount));
        for (Frames& l : lines) {
            std::uint32_t at = rng() % 5;
            const int n = static_cast<int>(rng() % 40);
            for (int i = 0; i < n; ++i) {
                // A step of 0 gives equal starts.
                at += rng() % 4; // equal starts within a line and across lines
                Frame f;
                f.start = at;
                f.end = at + rng() % 9;
                f.value = rng();
                l.push_back(f);
            }
        }
        std::vector<const Frames*> ptrs;
        std::vector<LineFrame> reference;
        // The reference is filled line by line, so after the stable sort ties keep the lower line
        // first and the frame order within a line.
        for (std::size_t l = 0; l < lines.size(); ++l) {
            ptrs.push_back(&lines[l]);
            for (std::size_t i = 0; i < lines[l].size(); ++i)
                reference.push_back({static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(i)});
        }
        std::stable_sort(reference.begin(), reference.end(), [&](const LineFrame& a, const LineFrame& b) {
            return lines[a.line][a.frame].start < lines[b.line][b.frame].start;
        });
        const LineFrames merged = mergeLines(ptrs);
        ASSERT_EQ(std::vector<LineFrame>(merged.begin(), merged.end()), reference) << "round " << round;
    }
}

TEST(MergeLines, EmptyAndMissingLines)
{
    Frames one(3);
    one[1].start = 5;
    one[2].start = 9;
    // Null entries add no frames, but they still count in the line numbers.
    const Frames* lines[] = {nullptr, &one, nullptr};
    const LineFrames merged = mergeLines(lines);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[2], (LineFrame{1, 2}));
    EXPECT_TRUE(mergeLines({}).empty());
}

} // namespace
