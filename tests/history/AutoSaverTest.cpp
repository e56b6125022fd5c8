// Automatic saving: names, the limits (deleting only files it wrote), only
// matching captures, and a full disk (an injected write failure) stopping it
// without losing the capture.
#include <nx/history/AutoSaver.h>
#include <nx/history/SeriesNames.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using namespace nx::history;

namespace {

// Makes a valid capture of zeroed words; the () value-initialises the array, so a file written
// from it holds words * 4 zero bytes.
CaptureRecord captureOf(std::uint32_t words)
{
    std::shared_ptr<std::uint32_t[]> s(new std::uint32_t[words]());
    CaptureRecord c;
    c.valid = 1;
    c.samples = s;
    c.sampleCount = words;
    return c;
}

// Writes the capture's words as they are.
bool writeWords(const fs::path& path, const CaptureRecord& c, std::string& error)
{
    // A failed open or a short write leaves the stream failed, and that is reported through error
    // as a false return.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(c.samples.get()), std::streamsize{c.sampleCount} * 4);
    if (!f) {
        error = "cannot write";
        return false;
    }
    return true;
}

// Each test gets a new directory of its own; folder_ inside it is not created here, so the saver
// has to make it unless a test does.
class AutoSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/nxautoXXXXXX";
        // mkdtemp creates the directory and fills in the X's in tmpl, which is copied into dir_
        // before tmpl goes out of scope.
        dir_ = ::mkdtemp(tmpl);
        folder_ = dir_ / "saved";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Settings with saving on into folder_, the given limit, and onlyMatching and expression left
    // at their defaults.
    AutoSaveSettings on(SaveLimit limit = SaveLimit::None, std::uint64_t value = 0)
    {
        AutoSaveSettings s;
        s.enabled = true;
        s.folder = folder_;
        s.limit = limit;
        s.limitValue = value;
        return s;
    }
    // Sorted, so comparisons do not depend on the order the directory lists its files.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_, folder_;
    // One fixed time per test, so expected names can be built with seriesFileName from t0 plus an
    // offset.
    const std::chrono::system_clock::time_point t0 = std::chrono::system_clock::now();
};

TEST_F(AutoSave, KeepsTheNewestFilesItWroteAndNoOtherFileIsDeleted)
{
    fs::create_directories(folder_);
    // Named like a saved capture and older than any the saver writes: it is still there at the
    // end, so the limit counts and deletes only the saver's own files.
    std::ofstream(folder_ / "capture-2000-01-01T00-00-00.000.nxc") << "someone else's";
    std::ofstream(folder_ / "notes.txt") << "mine";

    AutoSaver saver(writeWords);
    // With a limit of 2, the four saves leave the files named t0 + 2 ms and t0 + 3 ms; the first
    // two are deleted.
    saver.setSettings(on(SaveLimit::Files, 2));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(saver.save(captureOf(16), t0), AutoSaver::Outcome::Saved);
    // The same time four times: each name moved on by a millisecond.
    const auto written = saver.written();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].filename(), seriesFileName(t0 + std::chrono::milliseconds(2)));
    EXPECT_EQ(written[1].filename(), seriesFileName(t0 + std::chrono::milliseconds(3)));
    EXPECT_EQ(names(), (std::vector<std::string>{"capture-2000-01-01T00-00-00.000.nxc",
                                                 written[0].filename().string(), written[1].filename().string(),
                                                 "notes.txt"}));
}

TEST_F(AutoSave, ALimitInBytesDeletesTheOldestItWrote)
{
    AutoSaver saver(writeWords);
    // Each capture of 250 words is a 1000-byte file; a third file would make 3000 bytes.
    saver.setSettings(on(SaveLimit::Bytes, 2500)); // room for two files of 1000 bytes
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(saver.save(captureOf(250), t0 + std::chrono::seconds(i)), AutoSaver::Outcome::Saved);
    EXPECT_EQ(saver.written().size(), 2u);
    EXPECT_EQ(names().size(), 2u);
    // The last of the list is the newest, the fifth save at t0 + 4 s.
    EXPECT_EQ(saver.written().back().filename(), seriesFileName(t0 + std::chrono::seconds(4)));

    // A single file over the limit still stays: the newest is never deleted.
    saver.setSettings(on(SaveLimit::Bytes, 10));
    EXPECT_EQ(saver.written().size(), 1u);
    EXPECT_EQ(names().size(), 1u);
}

TEST_F(AutoSave, OnlyMatchingSavesTheCapturesTheExpressionMatched)
{
    AutoSaver saver(writeWords);
    AutoSaveSettings s = on();
    s.onlyMatching = true;
    s.expression = "has NACK";
    saver.setSettings(s);
    // With onlyMatching, a capture given no answer is skipped just as one answered false; only
    // true saves.
    EXPECT_EQ(saver.save(captureOf(4), t0), AutoSaver::Outcome::Skipped);
    EXPECT_EQ(saver.save(captureOf(4), t0, false), AutoSaver::Outcome::Skipped);
    EXPECT_EQ(saver.save(captureOf(4), t0, true), AutoSaver::Outcome::Saved);
    EXPECT_EQ(saver.written().size(), 1u);

    // A saver never given settings is off: it writes nothing even for a matched capture, so the
    // folder still holds one file.
    AutoSaver off(writeWords);
    EXPECT_EQ(off.save(captureOf(4), t0, true), AutoSaver::Outcome::Off);
    EXPECT_EQ(names().size(), 1u);
}

TEST_F(AutoSave, AFullDiskStopsItWithAMessageAndTheCaptureIsKept)
{
    // The disk fills after two files: the third write gets half-way and fails.
    int writes = 0;
    // Writes the first two captures, then leaves a partial file at the path and fails the way a
    // full disk would.
    AutoSaver saver([&](const fs::path& path, const CaptureRecord& c, std::string& error) {
        if (++writes <= 2)
            return writeWords(path, c, error);
        std::ofstream(path) << "half";
        error = "No space left on device";
        return false;
    });
    saver.setSettings(on());
    const CaptureRecord third = captureOf(64);
    EXPECT_EQ(saver.save(captureOf(8), t0), AutoSaver::Outcome::Saved);
    EXPECT_EQ(saver.save(captureOf(8), t0), AutoSaver::Outcome::Saved);
    // On failure the saver switches enabled off in its own settings and keeps the writer's error
    // in its message.
    EXPECT_EQ(saver.save(third, t0), AutoSaver::Outcome::Stopped);
    EXPECT_TRUE(saver.stopped());
    EXPECT_FALSE(saver.settings().enabled);
    EXPECT_NE(saver.message().find("No space left on device"), std::string::npos);
    EXPECT_NE(saver.message().find("stay in the history"), std::string::npos);
    // No half-written file stays; the files written before do; the capture is whole.
    EXPECT_EQ(names().size(), 2u);
    EXPECT_TRUE(third.hasSamples());
    // A use count of 1 shows the saver kept no reference to the failed capture's samples.
    EXPECT_EQ(third.samples.use_count(), 1);
    // Stopped: nothing more is written until it is turned on again.
    EXPECT_EQ(saver.save(captureOf(8), t0), AutoSaver::Outcome::Off);
    EXPECT_EQ(writes, 3);
    saver.setSettings(on());
    EXPECT_FALSE(saver.stopped());
    // Turning it on again clears the stop and calls the writer a fourth time, which still fails.
    EXPECT_EQ(saver.save(captureOf(8), t0), AutoSaver::Outcome::Stopped); // the disk is still full
}

TEST_F(AutoSave, AFolderThatCannotBeMadeStopsIt)
{
    std::ofstream(dir_ / "plain") << "a file, not a folder";
    AutoSaver saver(writeWords);
    AutoSaveSettings s = on();
    // A path below a regular file cannot be created, so the first save stops before anything is
    // written.
    s.folder = dir_ / "plain" / "saved";
    saver.setSettings(s);
    EXPECT_EQ(saver.save(captureOf(8), t0), AutoSaver::Outcome::Stopped);
    EXPECT_NE(saver.message().find("cannot be made"), std::string::npos);
}

} // namespace
