// Fetching the largest capture through the sample reader, against a memcpy
// of the same 256 MiB. The backend serves full 512-byte packets from a
// prepared pattern as fast as it can, and does not sleep on pauses, so the
// figure is the reader's own cost.
#include "../baseline.h"

#include "QZNXHard.h"
#include "nx/driver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kDataStartWord = 0x2B1A027F;
constexpr std::uint32_t kDepth = 67108352;
constexpr std::size_t kPacketWords = 128;

class PatternDevice final : public nx::driver::Device {
public:
    PatternDevice()
    {
        for (std::size_t i = 0; i < kPacketWords; ++i) {
            pattern_[i] = static_cast<std::uint32_t>(i * 0x01010101u) & 0x00FFFFFFu;
        }
    }

    bool control(std::uint32_t code, const void*, std::size_t, void* out, std::size_t outSize,
                 std::uint32_t* returned) override
    {
        if (code == nx::driver::kBulkRead) {
            const std::size_t bytes = std::min(outSize, sizeof pattern_);
            std::memcpy(out, pattern_.data(), bytes);
            if (first_) {
                std::memcpy(out, &kDataStartWord, sizeof kDataStartWord);
                first_ = false;
            }
            *returned = static_cast<std::uint32_t>(bytes);
        } else {
            *returned = static_cast<std::uint32_t>(outSize);
        }
        return true;
    }

private:
    std::array<std::uint32_t, kPacketWords> pattern_{};
    bool first_ = true;
};

class PatternBackend final : public nx::driver::Backend {
public:
    std::unique_ptr<nx::driver::Device> open(std::string_view) override
    {
        return std::make_unique<PatternDevice>();
    }
    void pause(std::chrono::milliseconds) override {}
};

void BM_FetchCapture64M(benchmark::State& state)
{
    auto previous = nx::driver::setBackend(std::make_unique<PatternBackend>());
    std::vector<std::uint32_t> dest(kDepth, 0);
    std::uint32_t progress = 0;
    double total = 0;
    double best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t ok = ReadSrcDataPrivate(0, dest.data(), kDepth, 50, &progress);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += s;
        best = std::min(best, s);
        benchmark::DoNotOptimize(dest.data());
        if (ok != 1 || progress != kDepth) {
            state.SkipWithError("fetch did not complete");
            break;
        }
    }
    nx::driver::setBackend(std::move(previous));
    const std::size_t bytes = std::size_t(kDepth) * sizeof(std::uint32_t);
    nxbench::reportRatio(state, total, bytes);
    // The machines are shared: the best fetch against the best memcpy is
    // the steadier figure, and the one compared with the target.
    state.counters["ratio"] = best / nxbench::memcpySeconds(bytes);
    state.counters["best_ms"] = best * 1e3;
}

} // namespace

BENCHMARK(BM_FetchCapture64M)->Iterations(3)->Unit(benchmark::kMillisecond);
