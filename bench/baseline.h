#pragma once
// Every benchmark reports its time as a ratio to a plain memcpy of the same
// number of bytes, measured in the same run: the machines are shared, so the
// ratio is what is compared, never the absolute time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

namespace nxbench {

// Seconds per memcpy of `bytes` bytes, best of a few runs.
inline double memcpySeconds(std::size_t bytes)
{
    std::vector<unsigned char> a(bytes, 1), b(bytes, 0);
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

// Sets the counter `ratio` = mean iteration time / memcpy time of `bytes`.
inline void reportRatio(benchmark::State& state, double totalSeconds, std::size_t bytes)
{
    const double per = totalSeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = per / memcpySeconds(bytes);
    state.counters["ms"] = per * 1e3;
}

// Runs `body` once an iteration and reports the best iteration against the
// best memcpy of `bytes` as `ratio` (the steadier figure on shared
// machines), besides the mean in `ms` and `best_ms`.
template <typename Body>
void timeBest(benchmark::State& state, std::size_t bytes, Body body)
{
    double total = 0;
    double best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += seconds;
        if (seconds < best) best = seconds;
    }
    reportRatio(state, total, bytes);
    state.counters["ratio"] = best / memcpySeconds(bytes);
    state.counters["best_ms"] = best * 1e3;
}

} // namespace nxbench
