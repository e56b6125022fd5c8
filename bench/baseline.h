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

} // namespace nxbench
