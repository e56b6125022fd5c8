// Find over the deepest capture with no match (the whole capture is read),
// against a plain copy of the capture's bytes.
#include "../baseline.h"
#include "../view/deep_capture.h"

#include <nx/find/SampleSearch.h>

#include <algorithm>
#include <chrono>

namespace {

void runFind(benchmark::State& state, const nx::find::Condition& c)
{
    const auto samples = nxbench::deepCapture();
    const std::span<const std::uint32_t> words(samples.get(), nxbench::kDeepest);
    double total = 0;
    double best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto found = nx::find::findNext(words, 0, c);
        benchmark::DoNotOptimize(found);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += s;
        best = std::min(best, s);
    }
    const std::size_t bytes = static_cast<std::size_t>(nxbench::kDeepest) * 4;
    nxbench::reportRatio(state, total, bytes);
    state.counters["ratio"] = best / nxbench::memcpySeconds(bytes); // best against best
    state.counters["best_ms"] = best * 1e3;
}

// Channels 16..22 and 24..30 stay low in the deep capture: neither condition
// holds anywhere, so the whole capture is read.
void BM_FindPatternNoMatch64M(benchmark::State& state)
{
    runFind(state, nx::find::Condition{0xFFFF0000u, 0xFFFF0000u});
}

void BM_FindPatternAndEdgeNoMatch64M(benchmark::State& state)
{
    runFind(state, nx::find::Condition{1u << 16, 1u << 16, 0, nx::find::Edge::Rise});
}

} // namespace

BENCHMARK(BM_FindPatternNoMatch64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FindPatternAndEdgeNoMatch64M)->Unit(benchmark::kMillisecond)->Iterations(5);
