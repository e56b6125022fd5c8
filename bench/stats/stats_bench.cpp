// Timing statistics of one channel over the deepest capture, against a
// plain copy of the capture's bytes: channel 15 changes on about a quarter
// of the samples (16.8 million edges), channel 23 on half of them (33.6
// million), channel 14 (a counter bit) every 16384 samples.
#include "../baseline.h"
#include "../view/deep_capture.h"

#include <nx/stats/ChannelStats.h>

namespace {

void BM_Stats64M(benchmark::State& state)
{
    const auto samples = nxbench::deepCapture();
    const std::span<const std::uint32_t> words(samples.get(), nxbench::kDeepest);
    const int channel = static_cast<int>(state.range(0));
    nx::stats::ChannelStats s;
    nxbench::timeBest(state, static_cast<std::size_t>(nxbench::kDeepest) * 4, [&] {
        s = nx::stats::channelStats(words, channel, 0, nxbench::kDeepest);
        benchmark::DoNotOptimize(s.edges);
    });
    state.counters["edges"] = static_cast<double>(s.edges);
}

} // namespace

BENCHMARK(BM_Stats64M)->Arg(15)->Arg(23)->Arg(14)->Unit(benchmark::kMillisecond)->Iterations(10);
