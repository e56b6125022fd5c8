// Comparing the deepest capture with a second one, against a plain copy of
// one capture's bytes. The second capture is the first with one edge of a
// clock channel moved by a sample every 4096 samples: mostly equal blocks,
// as a regression run at the bench sees, and a tolerance of 1 excuses them.
#include "../baseline.h"
#include "../view/deep_capture.h"

#include <nx/compare/CaptureCompare.h>

#include <cstring>
#include <memory>

namespace {

void BM_Compare64M(benchmark::State& state)
{
    const auto a = nxbench::deepCapture();
    std::unique_ptr<std::uint32_t[]> b(new std::uint32_t[nxbench::kDeepest]);
    std::memcpy(b.get(), a.get(), std::size_t{nxbench::kDeepest} * 4);
    for (std::uint32_t s = 4096; s < nxbench::kDeepest; s += 4096)
        b[s + 32] ^= 1u << 5; // channel 5 changes every 32 samples: its edge there moves on by one
    const nx::compare::Samples sa{a.get(), nxbench::kDeepest, 1024};
    const nx::compare::Samples sb{b.get(), nxbench::kDeepest, 1024};
    nx::compare::Settings settings;
    settings.tolerance = static_cast<std::uint64_t>(state.range(0));
    std::size_t differing = 0;
    nxbench::timeBest(state, std::size_t{nxbench::kDeepest} * 4, [&] {
        const auto r = nx::compare::compareCaptures(sa, sb, settings);
        differing = r.channels.size();
        benchmark::DoNotOptimize(differing);
    });
    state.counters["channels_differing"] = static_cast<double>(differing);
}

} // namespace

BENCHMARK(BM_Compare64M)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
