// Saving and opening the deepest capture as a capture file (zstd), against
// a plain copy of the capture's bytes. The file goes to the temporary folder.
#include "../baseline.h"
#include "../view/deep_capture.h"

#include <nx/files/CaptureFile.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

// Both benchmarks use this one fixed path, so each save overwrites the last file.
std::filesystem::path benchFile()
{
    return std::filesystem::temp_directory_path() / "nx_bench_capture.nxc";
}

CaptureRecord deepRecord()
{
    const auto deep = nxbench::deepCapture();
    CaptureRecord c;
    c.valid = 1;
    // The samples point at the deep capture's words without copying them. The deleter frees
    // nothing, and its copy of `deep` keeps the capture alive for as long as the record's samples
    // are.
    c.samples = SampleArray(deep.get(), [keep = deep](const std::uint32_t*) {});
    c.sampleCount = nxbench::kDeepest;
    return c;
}

void BM_SaveCaptureFile64M(benchmark::State& state)
{
    const CaptureRecord c = deepRecord();
    double total = 0, best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The write result is only kept observable and is never checked.
        const bool ok = nx::files::writeCaptureFile(benchFile(), nx::files::CaptureFileInput{.capture = &c});
        benchmark::DoNotOptimize(ok);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += s;
        best = std::min(best, s);
    }
    // The figure uses the capture's raw bytes, not the compressed file size, so the ratio compares
    // the best save with a memcpy of the same 256 MiB.
    const std::size_t bytes = static_cast<std::size_t>(nxbench::kDeepest) * 4;
    nxbench::reportRatio(state, total, bytes);
    state.counters["ratio"] = best / nxbench::memcpySeconds(bytes);
    // This is the size on disk after the last save, with 1 << 20 = 1,048,576 bytes to a MiB.
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(benchFile())) / (1 << 20);
}

void BM_OpenCaptureFile64M(benchmark::State& state)
{
    const CaptureRecord c = deepRecord();
    // The file is written once before timing, so each iteration reads the same file and the write
    // is not measured.
    nx::files::writeCaptureFile(benchFile(), nx::files::CaptureFileInput{.capture = &c});
    double total = 0, best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto content = nx::files::readCaptureFile(benchFile());
        benchmark::DoNotOptimize(content.ok);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += s;
        best = std::min(best, s);
    }
    // The file is deleted only after the open benchmark, so it does not stay in the temporary
    // folder.
    std::filesystem::remove(benchFile());
    const std::size_t bytes = static_cast<std::size_t>(nxbench::kDeepest) * 4;
    nxbench::reportRatio(state, total, bytes);
    state.counters["ratio"] = best / nxbench::memcpySeconds(bytes);
}

} // namespace

BENCHMARK(BM_SaveCaptureFile64M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenCaptureFile64M)->Unit(benchmark::kMillisecond)->Iterations(3);
