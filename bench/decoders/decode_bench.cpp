// Decoding the deepest capture, full of traffic, against a plain copy of the
// capture's bytes.
#include "../baseline.h"
#include "busy_capture.h"

#include <nx/decode/decoders.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using namespace nx::decode;

void run(benchmark::State& state, const std::function<std::size_t(Samples)>& decode)
{
    const Samples samples(nxbench::busyCapture(), nxbench::kBusySamples);
    double total = 0;
    double best = 1e30;
    std::size_t frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frames = decode(samples);
        benchmark::DoNotOptimize(frames);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += seconds;
        best = std::min(best, seconds);
    }
    const std::size_t bytes = static_cast<std::size_t>(nxbench::kBusySamples) * 4;
    nxbench::reportRatio(state, total, bytes);
    // Best decode against best memcpy: the steadier figure on shared machines.
    state.counters["ratio"] = best / nxbench::memcpySeconds(bytes);
    state.counters["best_ms"] = best * 1e3;
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_DecodeUart64M(benchmark::State& state)
{
    UartSettings s;
    s.channel = 4;
    s.samplesPerBit = 1.0 / (115200 * nxbench::kBusyPeriod);
    run(state, [&](Samples w) { return decodeUart(w, s).size(); });
}

void BM_DecodeI2c64M(benchmark::State& state)
{
    run(state, [](Samples w) { return decodeI2c(w, {0, 2}).size(); });
}

void BM_DecodeSpi64M(benchmark::State& state)
{
    SpiSettings s;
    s.clock = 6;
    s.data = 8;
    s.chipSelect = 12;
    run(state, [&](Samples w) { return decodeSpi(w, s).size(); });
}

} // namespace

BENCHMARK(BM_DecodeUart64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeI2c64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeSpi64M)->Unit(benchmark::kMillisecond)->Iterations(5);
