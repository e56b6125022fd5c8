// The transition count over the deepest capture, against a plain copy of the
// capture's bytes; and how long one refresh of four measurements over the
// whole capture holds the display-data lock, the first time after a new
// capture and then while the capture and marks stay.
#include "../baseline.h"
#include "../view/deep_capture.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/measure/CMeasure.h>
#include <nx/measure/TransitionCount.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_TransitionCount64M(benchmark::State& state)
{
    const auto samples = nxbench::deepCapture();
    const std::span<const std::uint32_t> words(samples.get(), nxbench::kDeepest);
    double total = 0;
    double best = 1e30;
    std::int64_t t = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        t = nx::measure::countTransitions(words, 15, 0, nxbench::kDeepest - 1);
        benchmark::DoNotOptimize(t);
        const double s = since(t0);
        total += s;
        best = std::min(best, s);
    }
    const std::size_t bytes = static_cast<std::size_t>(nxbench::kDeepest) * 4;
    nxbench::reportRatio(state, total, bytes);
    // Best against best: the steadier figure on a shared machine.
    state.counters["ratio"] = best / nxbench::memcpySeconds(bytes);
    state.counters["best_ms"] = best * 1e3;
    state.counters["transitions"] = static_cast<double>(t);
}

// A document showing the deepest capture, and four measurements from the
// first to the last sample: Transitions and Cycles on four channels.
struct FourMeasurements {
    CNXDoc doc;
    CMeasure measure;

    FourMeasurements()
    {
        measure.setDocument(&doc);
        measure.marks()[0].position = 0;
        measure.marks()[1].position = static_cast<std::int32_t>(nxbench::kDeepest - 1);
        measure.measurements() = {MeasureRecord{0, 1, kTransitions, 0, 0}, MeasureRecord{0, 1, kCycles, 5, 1},
                                  MeasureRecord{1, 0, kTransitions, 15, 2}, MeasureRecord{0, 1, kCycles, 31, 3}};
    }

    // The same words as a new capture (a new owner, as every fetch gives).
    void showNewCapture()
    {
        const auto deep = nxbench::deepCapture();
        CaptureRecord c;
        c.valid = 1;
        c.samples = SampleArray(deep.get(), [keep = deep](const std::uint32_t*) {});
        c.sampleCount = nxbench::kDeepest;
        doc.offerCapture(std::move(c));
        doc.runDisplayPass();
    }
};

void BM_RefreshFourMeasurements64M(benchmark::State& state)
{
    const bool steady = state.range(0) != 0;
    FourMeasurements f;
    f.showNewCapture();
    f.measure.RefreshMeasurements();
    double total = 0;
    double best = 1e30;
    for (auto _ : state) {
        if (!steady) {
            state.PauseTiming();
            f.showNewCapture();
            state.ResumeTiming();
        }
        // The refresh holds the display-data lock from start to end.
        const auto t0 = Clock::now();
        f.measure.RefreshMeasurements();
        const double s = since(t0);
        total += s;
        best = std::min(best, s);
    }
    benchmark::DoNotOptimize(f.measure.lines().data());
    state.counters["lock_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
    state.counters["best_lock_ms"] = best * 1e3;
    state.SetLabel(steady ? "same capture and marks" : "first refresh after a new capture");
}

} // namespace

BENCHMARK(BM_TransitionCount64M)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RefreshFourMeasurements64M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
