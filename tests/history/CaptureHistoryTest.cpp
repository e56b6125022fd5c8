// Capture history: the budget, which entries leave, and that an entry in use
// elsewhere (an export holding its array) is never freed under its user.
#include <nx/history/CaptureHistory.h>

#include <gtest/gtest.h>

#include <memory>

using nx::history::CaptureHistory;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// A capture of `words` samples, each word holding `mark`.
CaptureRecord captureOf(std::uint32_t words, std::uint32_t mark)
{
    std::shared_ptr<std::uint32_t[]> s(new std::uint32_t[words]);
    for (std::uint32_t i = 0; i < words; ++i)
        s[i] = mark;
    CaptureRecord c;
    c.valid = 1;
    c.samples = s;
    c.sampleCount = words;
    c.triggerSample = mark;
    return c;
}

std::vector<std::uint64_t> serials(const CaptureHistory& h)
{
    std::vector<std::uint64_t> out;
    for (const auto& e : h.entries())
        out.push_back(e.serial);
    return out;
}

const auto t0 = nx::history::Clock::time_point{} + std::chrono::hours(24 * 365 * 50);

TEST(CaptureHistory, KeepsTheNewestWithinTheBudgetOldestLeavingFirst)
{
    CaptureHistory h(3 * kMiB, 64 * kMiB * 1024);
    constexpr std::uint32_t kWords = kMiB / 4; // 1 MiB each
    for (std::uint32_t i = 1; i <= 5; ++i)
        EXPECT_EQ(h.add(captureOf(kWords, i), t0 + std::chrono::milliseconds(i)), i);
    EXPECT_EQ(serials(h), (std::vector<std::uint64_t>{3, 4, 5}));
    EXPECT_EQ(h.heldBytes(), 3 * kMiB);
    auto oldest = h.capture(3);
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->word(0), 3u);
    oldest.reset();
    EXPECT_FALSE(h.capture(2));

    // A smaller budget (once the copy above is let go) lets more go at once; the newest stays even when alone over it.
    EXPECT_EQ(h.setBudget(kMiB / 2), kMiB / 2);
    EXPECT_EQ(serials(h), (std::vector<std::uint64_t>{5}));
}

TEST(CaptureHistory, AnEntryHeldByAnExportIsNeverFreedUnderIt)
{
    CaptureHistory h(2 * kMiB, 64 * kMiB * 1024);
    constexpr std::uint32_t kWords = kMiB / 4;
    h.add(captureOf(kWords, 1), t0);
    h.add(captureOf(kWords, 2), t0);

    // The export takes the oldest, as the window hands it the shown capture.
    std::optional<CaptureRecord> exporting = h.capture(1);
    ASSERT_TRUE(exporting);
    std::weak_ptr<const std::uint32_t[]> watch = exporting->samples;

    h.add(captureOf(kWords, 3), t0);
    // Entry 1 is passed over: 2 leaves instead, 1 stays listed and whole.
    EXPECT_EQ(serials(h), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(exporting->word(kWords - 1), 1u);

    h.add(captureOf(kWords, 4), t0);
    EXPECT_EQ(serials(h), (std::vector<std::uint64_t>{1, 4}));
    EXPECT_EQ(exporting->word(0), 1u);

    // The export ends: the entry leaves at the next addition, and its array is freed.
    exporting.reset();
    EXPECT_FALSE(watch.expired());
    h.add(captureOf(kWords, 5), t0);
    EXPECT_EQ(serials(h), (std::vector<std::uint64_t>{4, 5}));
    EXPECT_TRUE(watch.expired());
}

TEST(CaptureHistory, TheBudgetIsAtMostHalfTheMachinesMemory)
{
    CaptureHistory h(CaptureHistory::kDefaultBudget, 1 * kMiB * 1024); // 1 GiB machine
    EXPECT_EQ(h.budget(), 512 * kMiB);
    EXPECT_EQ(h.setBudget(100 * kMiB), 100 * kMiB);
    EXPECT_EQ(h.setBudget(4096 * kMiB), 512 * kMiB);
    CaptureHistory real;
    EXPECT_LE(real.budget(), CaptureHistory::physicalMemory() / 2);
    EXPECT_LE(real.budget(), CaptureHistory::kDefaultBudget);
}

TEST(CaptureHistory, ListsEntriesAndStepsBetweenThem)
{
    CaptureHistory h;
    EXPECT_EQ(h.add(CaptureRecord{}, t0), 0u); // no samples: not kept
    EXPECT_EQ(h.newestSerial(), 0u);
    for (std::uint32_t i = 1; i <= 3; ++i)
        h.add(captureOf(100 * i, i), t0 + std::chrono::milliseconds(i));
    const auto list = h.entries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].sampleCount, 200u);
    EXPECT_EQ(list[1].triggerSample, 2u);
    EXPECT_EQ(list[1].time, t0 + std::chrono::milliseconds(2));
    EXPECT_FALSE(list[1].matched.has_value());

    EXPECT_TRUE(h.setMatched(2, true));
    EXPECT_EQ(h.info(2)->matched, std::optional<bool>(true));
    EXPECT_FALSE(h.setMatched(9, true));

    EXPECT_EQ(h.older(3), std::optional<std::uint64_t>(2));
    EXPECT_EQ(h.older(1), std::nullopt);
    EXPECT_EQ(h.newer(1), std::optional<std::uint64_t>(2));
    EXPECT_EQ(h.newer(3), std::nullopt);
    EXPECT_EQ(h.newestSerial(), 3u);

    h.clear();
    EXPECT_EQ(h.size(), 0u);
    EXPECT_EQ(h.heldBytes(), 0u);
}

} // namespace
