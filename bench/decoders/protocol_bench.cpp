// The protocol decoders on the deepest capture full of their traffic,
// through decodeInstances as nxcli and the packet table run them, against
// a plain copy of the capture's bytes; once more with the input filter on
// and a one-sample glitch about every 100K samples for it to remove.
#include "../baseline.h"
#include "protocol_capture.h"

#include <nx/protocols/instance.h>
#include <nx/protocols/run.h>

namespace {

using nxbench::Traffic;

void decode(benchmark::State& state, Traffic traffic, bool glitches)
{
    std::string text = nxbench::decoderFor(traffic);
    if (glitches)
        text += ",glitch=3us"; // three samples
    std::string error;
    auto instance = nx::protocols::parseInstance(text, error);
    std::vector<nx::protocols::Instance> set;
    if (instance)
        set.push_back(*instance);
    if (!instance || !nx::protocols::nameInstances(set, {}, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto samples = nxbench::protocolCapture(traffic, glitches);
    std::size_t frames = 0;
    std::string failed;
    nxbench::timeBest(state, samples.size_bytes(), [&] {
        auto results = nx::protocols::decodeInstances(set, samples, nxbench::kBusyPeriod);
        frames = results[0].frames.rows.size();
        failed = results[0].error;
        benchmark::DoNotOptimize(frames);
    });
    if (!failed.empty())
        state.SkipWithError(failed.c_str());
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_DecodeCan64M(benchmark::State& s) { decode(s, Traffic::Can, false); }
void BM_DecodeCanGlitch64M(benchmark::State& s) { decode(s, Traffic::Can, true); }
void BM_DecodeLin64M(benchmark::State& s) { decode(s, Traffic::Lin, false); }
void BM_DecodeLinGlitch64M(benchmark::State& s) { decode(s, Traffic::Lin, true); }
void BM_DecodeOneWire64M(benchmark::State& s) { decode(s, Traffic::OneWire, false); }
void BM_DecodeOneWireGlitch64M(benchmark::State& s) { decode(s, Traffic::OneWire, true); }
void BM_DecodeManchester64M(benchmark::State& s) { decode(s, Traffic::Manchester, false); }
void BM_DecodeManchesterGlitch64M(benchmark::State& s) { decode(s, Traffic::Manchester, true); }
void BM_DecodeParallel64M(benchmark::State& s) { decode(s, Traffic::Parallel, false); }
void BM_DecodeParallelGlitch64M(benchmark::State& s) { decode(s, Traffic::Parallel, true); }
void BM_DecodeI2s64M(benchmark::State& s) { decode(s, Traffic::I2s, false); }
void BM_DecodeI2sGlitch64M(benchmark::State& s) { decode(s, Traffic::I2s, true); }

} // namespace

// Each capture is built once and kept only until the next one is asked
// for: the two benchmarks of one protocol run one after the other.
BENCHMARK(BM_DecodeCan64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeCanGlitch64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeLin64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeLinGlitch64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeOneWire64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeOneWireGlitch64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeManchester64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeManchesterGlitch64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeParallel64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeParallelGlitch64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeI2s64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeI2sGlitch64M)->Unit(benchmark::kMillisecond)->Iterations(5);
