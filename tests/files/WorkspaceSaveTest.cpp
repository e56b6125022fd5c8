// Saving replaces the file only when the new one is complete.
#include "WorkspaceTestData.h"

#include "nx/files/ReplaceFile.h"
#include "nx/files/WorkspaceIO.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace nx::files;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder named after it, emptied before and removed after, so entries()
// counts only what that test leaves.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("nx_ws_save_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string contents(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::size_t entries() const
    {
        // A save that left a temporary file behind would show up here as a second entry.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

} // namespace

TEST_F(SaveTest, ASaveThatFailsHalfWayKeepsThePreviousFile)
{
    const fs::path path = dir_ / "Default.wnx";
    const WorkspaceFile old = test::randomWorkspace(1, 0, 0, 0);
    ASSERT_TRUE(writeWorkspaceFile(path, old));
    const std::string before = contents(path);

    // The new file is larger than the process may write: the write stops part-way.
    const WorkspaceFile bigger = test::randomWorkspace(2, 20, 10, 10);
    // The old file is 5296 bytes; the new one is 5296 + 20·511 + 10·140 + 10·20 = 17116, so an
    // 8000-byte file size limit stops its write part-way.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, the oversized write fails with an error instead of ending the process,
    // giving "File too large".
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 8000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    const bool saved_ok = writeWorkspaceFile(path, bigger, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are restored before any check, so a failing assertion cannot leave later
    // writes limited.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(entries(), 1u); // no temporary file left behind

    // Once the limit is gone, the same save succeeds and still leaves one entry.
    ASSERT_TRUE(writeWorkspaceFile(path, bigger, &error)) << error;
    WorkspaceFile read;
    ASSERT_EQ(readWorkspaceFile(path, read).status, WorkspaceRead::Read);
    EXPECT_EQ(read, bigger);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SaveTest, AFileThatCannotBeCreatedGivesTheSystemText)
{
    std::string error;
    EXPECT_FALSE(writeWorkspaceFile(dir_ / "no-such-folder" / "a.wnx", WorkspaceFile{}, &error));
    // The error text is the system's own message for the failure.
    EXPECT_EQ(error, "No such file or directory");

    // A folder of that name is not replaced by the file.
    fs::create_directories(dir_ / "taken.wnx" / "inside");
    EXPECT_FALSE(writeWorkspaceFile(dir_ / "taken.wnx", WorkspaceFile{}, &error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.wnx" / "inside"));
    // The only entry is the taken.wnx folder; no temporary file remains.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SaveTest, ReplacingKeepsPermissionsAndLinks)
{
    const fs::path path = dir_ / "mine.wnx";
    ASSERT_TRUE(replaceFileContents(path, "old"));
    ::chmod(path.c_str(), 0640);
    // The mode set between the two saves must survive the replacement.
    ASSERT_TRUE(replaceFileContents(path, "new contents"));
    EXPECT_EQ(contents(path), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 07777 compares permission, setuid, setgid and sticky bits, not the file type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a link: the file it points to is replaced, the link stays.
    const fs::path link = dir_ / "link.wnx";
    fs::create_symlink(path, link);
    ASSERT_TRUE(replaceFileContents(link, "through the link"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(path), "through the link");
}
