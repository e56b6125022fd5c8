// Names of capture files written in a series, and keeping the newest.
#include <nx/history/SeriesNames.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;
using namespace nx::history;

namespace {

// Sets UTC so names are formatted and parsed in UTC. Each test gets a per-process folder under the
// temporary directory, emptied before the test and removed after it.
class SeriesNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        // The process id keeps two test runs at once from sharing a folder.
        dir_ = fs::temp_directory_path() / ("nx_series_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
    // Sorted because directory_iterator yields entries in no fixed order.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir_;
};

// 2026-12-15 15:04:05.123 UTC
const auto kTime = std::chrono::system_clock::time_point{} + std::chrono::milliseconds(1797347045123LL);

TEST_F(SeriesNames, NamesCarryTheTimeToTheMillisecond)
{
    EXPECT_EQ(seriesFileName(kTime), "capture-2026-12-15T15-04-05.123.nxc");
    // 05.123 + 877 ms crosses into the next second: 06.000.
    EXPECT_EQ(seriesFileName(kTime + std::chrono::milliseconds(877)), "capture-2026-12-15T15-04-06.000.nxc");
    EXPECT_TRUE(isSeriesFileName("capture-2026-12-15T15-04-05.123.nxc"));
    EXPECT_EQ(seriesTime("capture-2026-12-15T15-04-05.123.nxc"), std::optional(kTime));
    EXPECT_EQ(seriesTime("mine.nxc"), std::nullopt);
    // Each name differs from the pattern in one way: two-digit milliseconds, an extra suffix, a
    // capital C, a space instead of T, an upper-case extension, or letters in the year.
    for (const char* other : {"capture-2026-12-15T15-04-05.12.nxc", "capture-2026-12-15T15-04-05.123.nxc.bak",
                              "Capture-2026-12-15T15-04-05.123.nxc", "capture-2026-12-15 15-04-05.123.nxc",
                              "capture-2026-12-15T15-04-05.123.NXC", "capture-abcd-12-15T15-04-05.123.nxc"})
        EXPECT_FALSE(isSeriesFileName(other)) << other;
}

TEST_F(SeriesNames, ATakenNameMovesOnByAMillisecondUntilFree)
{
    touch("capture-2026-12-15T15-04-05.123.nxc");
    touch("capture-2026-12-15T15-04-05.124.nxc");
    // .123 and .124 exist, so the name moves on to .125. A name in the third argument counts as
    // taken even with no file behind it, which gives .126.
    EXPECT_EQ(freeSeriesPath(dir_, kTime).filename(), "capture-2026-12-15T15-04-05.125.nxc");
    EXPECT_EQ(freeSeriesPath(dir_, kTime, {"capture-2026-12-15T15-04-05.125.nxc"}).filename(),
              "capture-2026-12-15T15-04-05.126.nxc");
    // One second later, .123 of the next second is free at the first try.
    EXPECT_EQ(freeSeriesPath(dir_, kTime + std::chrono::seconds(1)).filename(),
              "capture-2026-12-15T15-04-06.123.nxc");
}

TEST_F(SeriesNames, KeepingTheNewestDeletesOnlyOlderFilesOfThePattern)
{
    for (const char* n : {"capture-2026-12-15T15-04-05.123.nxc", "capture-2026-12-15T15-04-05.124.nxc",
                          "capture-2025-01-01T00-00-00.000.nxc", "capture-2026-12-16T00-00-00.000.nxc",
                          "capture-2020-01-01T00-00-00.000.nxc.bak", "mine.nxc", "capture-old.nxc"})
        touch(n);
    fs::create_directory(dir_ / "capture-2019-01-01T00-00-00.000.nxc"); // a folder of that name stays
    // Four regular files match the pattern, and the two newest, 05.124 and 12-16, stay. The .bak
    // file, the unmatched names and the folder named like a capture are never deleted.
    EXPECT_TRUE(keepNewest(dir_, 2).empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"capture-2019-01-01T00-00-00.000.nxc",
                                                 "capture-2020-01-01T00-00-00.000.nxc.bak", "capture-2026-12-15T15-04-05.124.nxc",
                                                 "capture-2026-12-16T00-00-00.000.nxc", "capture-old.nxc", "mine.nxc"}));
    // Only two matching files remain, so keeping five deletes nothing.
    EXPECT_TRUE(keepNewest(dir_, 5).empty());
    EXPECT_EQ(seriesFiles(dir_).size(), 2u);
    // A folder that does not exist gives an empty result too.
    EXPECT_TRUE(keepNewest(dir_ / "missing", 1).empty());
}

} // namespace
