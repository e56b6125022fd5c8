// The protocol decoders on the deepest capture full of their traffic,
// through decodeInstances as nxcli and the packet table run them, against
// a plain copy of the capture's bytes; once more with the input filter on
// and a one-sample glitch about every 100K samples for it to remove.
#include "../baseline.h"
#include "protocol_capture.h"

#include <nx/protocols/instance.h>
#include <nx/protocols/run.h>

#include <algorithm>

namespace {

using nxbench::Traffic;

// Parses the traffic kind's decoder text into instances, fetches its capture and times
// decodeInstances over it. A parse, naming or decode error skips the benchmark with that message.
void decode(benchmark::State& state, Traffic traffic, bool glitches)
{
    std::string error;
    std::vector<nx::protocols::Instance> set;
    std::string all = nxbench::decoderFor(traffic);
    // Splits the text at each ';'. When none is left, find gives npos, so semi becomes all.size(),
    // the last piece is taken and from passes the end; "uart:…;modbus:on=UART" therefore yields
    // two texts.
    for (std::size_t from = 0; from <= all.size();) {
        const std::size_t semi = std::min(all.find(';', from), all.size());
        std::string text = all.substr(from, semi - from);
        from = semi + 1;
        // Only instances that read channels get the filter, since one with on= reads another
        // decoder. At 1 µs a sample, 3us is three samples, the steady run build() keeps on each
        // side of a planted glitch.
        if (glitches && text.find("on=") == std::string::npos)
            text += ",glitch=3us"; // three samples
        auto instance = nx::protocols::parseInstance(text, error);
        if (!instance) {
            state.SkipWithError(error.c_str());
            return;
        }
        set.push_back(*instance);
    }
    // Runs on the whole set once every text has parsed; a failure skips the benchmark just as a
    // parse error does.
    if (!nx::protocols::nameInstances(set, {}, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The capture is built outside the timed loop, and the memcpy baseline uses the same
    // size_bytes, 67,108,352 × 4.
    const auto samples = nxbench::protocolCapture(traffic, glitches);
    std::size_t frames = 0;
    std::string failed;
    nxbench::timeBest(state, samples.size_bytes(), [&] {
        auto results = nx::protocols::decodeInstances(set, samples, nxbench::samplePeriodFor(traffic));
        // Counts the last instance's rows, so for a stacked text the upper decoder's frames are
        // counted: modbus rather than uart.
        frames = results.back().frames.rows.size();
        // Keeps the last error reported by any instance; reporting waits until timing ends.
        for (const auto& r : results)
            if (!r.error.empty())
                failed = r.error;
        benchmark::DoNotOptimize(frames);
    });
    // An error from any iteration skips the run, and frames is still set below.
    if (!failed.empty())
        state.SkipWithError(failed.c_str());
    state.counters["frames"] = static_cast<double>(frames);
}

// Each of the first six kinds has a plain benchmark and a glitch benchmark; the kinds from Swd on
// run without the filter only.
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
// Stacked decoders are timed with the decoder below them.
void BM_DecodeSwd64M(benchmark::State& s) { decode(s, Traffic::Swd, false); }
void BM_DecodeJtag64M(benchmark::State& s) { decode(s, Traffic::Jtag, false); }
void BM_DecodeMdio64M(benchmark::State& s) { decode(s, Traffic::Mdio, false); }
void BM_DecodeUsb64M(benchmark::State& s) { decode(s, Traffic::Usb, false); }
void BM_DecodeModbus64M(benchmark::State& s) { decode(s, Traffic::Modbus, false); }
void BM_DecodeSmbus64M(benchmark::State& s) { decode(s, Traffic::Smbus, false); }
void BM_DecodeSpiFlash64M(benchmark::State& s) { decode(s, Traffic::SpiFlash, false); }

} // namespace

// Each capture is built once and kept only until the next one is asked
// for: the two benchmarks of one protocol run one after the other.
BENCHMARK(BM_DecodeCan64M)->Unit(benchmark::kMillisecond)->Iterations(5);
// Iterations(5) fixes the run count, so ratio is the best of five decodes against the best of
// three memcpys.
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
BENCHMARK(BM_DecodeSwd64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeJtag64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeMdio64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeUsb64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeModbus64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeSmbus64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeSpiFlash64M)->Unit(benchmark::kMillisecond)->Iterations(5);
