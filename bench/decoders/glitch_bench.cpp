// The decoders' input filter on the deepest capture, against a plain copy of
// the capture's bytes. The filter's channels carry clocks as fast as the
// filter lets through (edges every 4, 8 and 16 samples when it removes only
// pulses of 1 and 2 samples) and a data line; other channels carry clocks
// with edges every 4, 8 and 16 samples. The noisy capture adds a short
// pulse on a filtered channel about every 100k samples.
#include "../baseline.h"
#include "busy_capture.h"

#include <nx/protocols/run.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t kFiltered = 0xFFu; // the filter's channels: A0..A7

std::vector<std::uint32_t> buildCapture(std::uint32_t minSamples, bool noisy)
{
    std::vector<std::uint32_t> w(nxbench::kBusySamples);
    const std::uint32_t fast = (minSamples + 3) / 4 * 4; // shortest run the filter keeps, rounded to 4
    std::mt19937 rng(29);
    std::uint32_t dataLevel = 0;
    std::uint32_t dataLeft = fast;
    for (std::uint32_t i = 0; i < w.size(); ++i) {
        std::uint32_t x = 0;
        x |= ((i / fast) & 1u) << 0;
        x |= ((i / (2 * fast)) & 1u) << 1;
        x |= ((i / (4 * fast)) & 1u) << 2;
        if (dataLeft-- == 0) {
            dataLevel ^= 1u;
            dataLeft = fast - 1 + rng() % (3 * fast);
        }
        x |= dataLevel << 3;
        x |= ((i / 4) & 1u) << 8;
        x |= ((i / 8) & 1u) << 9;
        x |= ((i / 16) & 1u) << 10;
        w[i] = x;
    }
    if (noisy) {
        // A pulse of 1 .. minSamples-1 samples on A4..A7 or across a clock's level.
        for (std::uint32_t at = 50000; at + minSamples < w.size(); at += 90000 + rng() % 20000) {
            const std::uint32_t bit = 1u << (rng() % 8);
            const std::uint32_t width = 1 + rng() % (minSamples - 1);
            const std::uint32_t start = at;
            // Stay inside one run of the line so the pulse is a glitch and nothing else.
            std::uint32_t end = start + width;
            for (std::uint32_t k = start + 1; k < end; ++k)
                if (((w[k] ^ w[start]) & bit) != 0)
                    end = k;
            for (std::uint32_t k = start; k < end; ++k)
                w[k] ^= bit;
        }
    }
    return w;
}

// The capture of the running benchmark (one at a time: each is 256 MB).
const std::vector<std::uint32_t>& capture(std::uint32_t minSamples, bool noisy)
{
    static std::vector<std::uint32_t> held;
    static std::uint32_t heldMin = 0;
    static bool heldNoisy = false;
    if (held.empty() || heldMin != minSamples || heldNoisy != noisy) {
        held.clear();
        held.shrink_to_fit();
        held = buildCapture(minSamples, noisy);
        heldMin = minSamples;
        heldNoisy = noisy;
    }
    return held;
}

void run(benchmark::State& state, bool noisy)
{
    const auto minSamples = static_cast<std::uint32_t>(state.range(0));
    const std::vector<std::uint32_t>& w = capture(minSamples, noisy);
    bool copied = false;
    nxbench::timeBest(state, w.size() * sizeof(std::uint32_t), [&] {
        std::vector<std::uint32_t> storage; // as decoding does: a new one each decode
        const auto out = nx::protocols::removeGlitches(w, kFiltered, minSamples, storage);
        copied = out.data() != w.data();
        benchmark::DoNotOptimize(out.data());
    });
    state.counters["copied"] = copied ? 1 : 0;
}

void BM_RemoveGlitches64M(benchmark::State& state)
{
    run(state, false);
}

void BM_RemoveGlitchesNoisy64M(benchmark::State& state)
{
    run(state, true);
}

} // namespace

BENCHMARK(BM_RemoveGlitches64M)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RemoveGlitchesNoisy64M)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(5);
