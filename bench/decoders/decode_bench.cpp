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

// Times decode over the whole busy capture against a memcpy of its 4-byte words. frames keeps the
// count from the last iteration and is published as a counter.
void run(benchmark::State& state, const std::function<std::size_t(Samples)>& decode)
{
    const Samples samples(nxbench::busyCapture(), nxbench::kBusySamples);
    std::size_t frames = 0;
    nxbench::timeBest(state, static_cast<std::size_t>(nxbench::kBusySamples) * 4, [&] {
        frames = decode(samples);
        benchmark::DoNotOptimize(frames);
    });
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_DecodeUart64M(benchmark::State& state)
{
    UartSettings s;
    s.channel = 4;
    // This is the same value, about 8.68 samples a bit, that uart() in busy_capture.cpp used to
    // place its edges.
    s.samplesPerBit = 1.0 / (115200 * nxbench::kBusyPeriod);
    run(state, [&](Samples w) { return decodeUart(w, s).size(); });
}

void BM_DecodeI2c64M(benchmark::State& state)
{
    // Channels 0 and 2 are the two lines i2c() drives.
    run(state, [](Samples w) { return decodeI2c(w, {0, 2}).size(); });
}

void BM_DecodeSpi64M(benchmark::State& state)
{
    // Clock, data and chip select match spi(). No channel is set here for the MISO line on bit 10.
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
