// The data export as the window runs it: from a snapshot, on another
// thread, with progress and cancelling.
#include "nx/acquisition/CNXDoc.h"
#include "nx/files/ExportData.h"
#include "nx/model/Channels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace nx::files;

namespace {

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

DataExportSnapshot counterSnapshot(std::uint32_t count)
{
    DataExportSnapshot snap;
    snap.rateLabel = "2MS/s";
    snap.triggerSample = 3;
    snap.buses.AddBus(0x3, 0, 1, 2);
    snap.names = signalNames;
    auto words = std::make_shared<std::uint32_t[]>(count);
    for (std::uint32_t i = 0; i < count; ++i)
        words[i] = i;
    snap.samples = std::move(words);
    snap.sampleCount = count;
    return snap;
}

} // namespace

TEST(ExportSnapshot, CsvAndTxtAreByteIdenticalAndProgressReachesTheEnd)
{
    const DataExportSnapshot snap = counterSnapshot(100000);
    const auto dir = std::filesystem::temp_directory_path();
    const auto csv = dir / "nx_snapshot.csv";
    const auto txt = dir / "nx_snapshot.txt";
    std::atomic<std::uint64_t> lines{0};
    std::string error;
    EXPECT_EQ(exportSnapshot(snap, csv, &lines, nullptr, &error), ExportOutcome::Written) << error;
    // The line counter advances once per sample line and so ends at the sample count.
    EXPECT_EQ(lines.load(), 100000u);
    // Progress and cancel pointers are optional, so null is accepted for both.
    EXPECT_EQ(exportSnapshot(snap, txt, nullptr, nullptr, &error), ExportOutcome::Written) << error;
    const std::string a = readFile(csv);
    // The extension does not change the output: both files hold the same bytes.
    EXPECT_EQ(a, readFile(txt));
    EXPECT_EQ(a.rfind("Sample Rate,Trigger Sample\r\n2MS/s,3\r\nSample Number,Bus1,A0,B0\r\n0,0x0,0,0\r\n1,0x1,1,0\r\n", 0),
              0u);
    EXPECT_NE(a.find("\r\n99999,0x3,1,1\r\n"), std::string::npos);
    std::filesystem::remove(csv);
    std::filesystem::remove(txt);
}

TEST(ExportSnapshot, ACancelledExportLeavesNoFile)
{
    const DataExportSnapshot snap = counterSnapshot(2'000'000);
    const auto path = std::filesystem::temp_directory_path() / "nx_snapshot_cancel.csv";
    std::atomic<std::uint64_t> lines{0};
    std::atomic<bool> cancel{false};
    ExportOutcome outcome = ExportOutcome::Written;
    std::thread worker([&] { outcome = exportSnapshot(snap, path, &lines, &cancel, nullptr); });
    // Waits until the worker has written at least one line, or has finished, before asking it to
    // stop.
    while (lines.load() == 0 && outcome == ExportOutcome::Written)
        std::this_thread::yield();
    cancel.store(true);
    worker.join();
    // A worker that finished before the cancel arrived reports Written. The outcome and the
    // missing file are checked only when it stopped short.
    if (lines.load() < snap.lines()) {
        EXPECT_EQ(outcome, ExportOutcome::Cancelled);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Cancelled before the first line: nothing at all.
    EXPECT_EQ(exportSnapshot(snap, path, nullptr, &cancel, nullptr), ExportOutcome::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ExportSnapshot, EmptyDocumentAndUnwritablePath)
{
    CNXDoc doc;
    doc.initialiseSettings(0);
    doc.addDefaultBus();
    // The snapshot is taken from an empty document: no lines, the default rate label and the one
    // default bus.
    const DataExportSnapshot snap = takeDataExportSnapshot(doc);
    EXPECT_EQ(snap.lines(), 0u);
    EXPECT_EQ(snap.rateLabel, "2MS/s");
    EXPECT_EQ(snap.buses.size(), 1u);
    std::string error;
    EXPECT_EQ(exportSnapshot(snap, "/nonexistent-dir/x.csv", nullptr, nullptr, &error), ExportOutcome::Failed);
    EXPECT_EQ(error, "No such file or directory");
}
