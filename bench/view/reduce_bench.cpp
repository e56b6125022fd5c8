// Rebuild with reduction of the deepest capture at 64 samples per pixel,
// against a plain copy of the capture's bytes.
#include "../baseline.h"

#include "nx/view/reduction.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kDeepest = 67108352;

const std::vector<std::uint32_t>& deepCapture()
{
    static const std::vector<std::uint32_t> samples = [] {
        std::vector<std::uint32_t> s(kDeepest);
        std::uint32_t x = 0x7316u;
        for (std::uint32_t i = 0; i < kDeepest; ++i) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            s[i] = (i & 0xFFFFu) | ((x & 0x10101u) << 15); // counter bits plus sparse noise
        }
        return s;
    }();
    return samples;
}

void BM_Reduce64M(benchmark::State& state)
{
    const auto& s = deepCapture();
    const std::uint32_t mask[] = {0xFFFFFFFFu};
    nx::view::ReducedDisplay display;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            auto prepared = nx::view::prepareReduction(s.data(), kDeepest, 1.0 / 64, mask);
            nx::view::installReduction(display, *prepared, kDeepest / 2, 1.0 / 64);
            benchmark::DoNotOptimize(display.reducedWords.get());
        } // the previous arrays are released here, as after the swap
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    nxbench::reportRatio(state, total, static_cast<std::size_t>(kDeepest) * 4);
}

} // namespace

BENCHMARK(BM_Reduce64M)->Unit(benchmark::kMillisecond)->Iterations(5);
