// A 64M capture from the simulated instrument, end to end through the
// device library: arm, let the virtual clock run past the capture, fetch
// every word through ReadSrcDataPrivate.
#include "../baseline.h"
#include "QZNXHard.h"
#include "nx/sim/simulated_backend.h"

#include <chrono>
#include <vector>

namespace {

constexpr std::uint32_t kDepth = 67108352;

void simulatedCapture(benchmark::State& state, std::uint16_t rateIndex)
{
    auto clock = std::make_shared<nx::VirtualClock>();
    nx::sim::installSimulator(1, clock);
    InitDevice(0);
    Set_Sample_Rate(0, rateIndex);
    Set_SampleDepth(0, kDepth);
    Set_Pre_Tri(0, 50);
    Set_PWMV(0, 1.5, 1.5);
    Set_Trig_En(0, 0, 0);
    std::vector<std::uint32_t> words(kDepth);
    std::uint32_t progress = 0;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        SetCmdNX(0);
        clock->advance(std::chrono::hours(20)); // longer than the slowest such capture
        if (ReadCollectStatus(0) != 1 || ReadSrcDataPrivate(0, words.data(), kDepth, 50, &progress) != 1) {
            state.SkipWithError("capture failed");
            break;
        }
        benchmark::DoNotOptimize(words.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    nx::driver::setBackend(nullptr);
    nxbench::reportRatio(state, total, std::size_t(kDepth) * sizeof(std::uint32_t));
}

// At the default rate (2 MS/s); at 100 MS/s and 400 MS/s, where the serial
// traffic (and at 400 MS/s the clocks) are filled run by run instead of
// from tables; and at 1.5625 MS/s, the rate with the longest table.
void BM_SimulatedCapture64M(benchmark::State& state)
{
    simulatedCapture(state, 17);
}
void BM_SimulatedCapture64M_100MS(benchmark::State& state)
{
    simulatedCapture(state, 4);
}
void BM_SimulatedCapture64M_400MS(benchmark::State& state)
{
    simulatedCapture(state, 0);
}
void BM_SimulatedCapture64M_1M5625(benchmark::State& state)
{
    simulatedCapture(state, 18);
}

} // namespace

BENCHMARK(BM_SimulatedCapture64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SimulatedCapture64M_100MS)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SimulatedCapture64M_400MS)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SimulatedCapture64M_1M5625)->Unit(benchmark::kMillisecond)->Iterations(3);
