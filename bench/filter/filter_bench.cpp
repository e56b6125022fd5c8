// The filter language on the deepest capture full of traffic (the busy
// capture of the packet table's benchmarks, about 3.58 million rows):
// expressions over the rows, timed against a text search through the same
// table in the same run (counter `ratio`), and a pulse condition over the
// samples against a copy of the capture.
#include "../baseline.h"
#include "../decoders/busy_capture.h"

#include <nx/decoders/PacketTable.h>
#include <nx/filter/Matcher.h>

#include <chrono>

namespace {

using namespace nx::decoders;

constexpr std::int32_t kRate1M = 20; // 1 MS/s, the busy capture's rate

std::span<const std::uint32_t> busy()
{
    return {nxbench::busyCapture(), nxbench::kBusySamples};
}

const PacketTable& busyTable()
{
    static const auto table = [] {
        DecoderSettings s;
        s.iic.enabled = 1;
        s.iic.sclChannel = 0;
        s.iic.sdaChannel = 2;
        s.uart.enabled = 1;
        s.uart.baudIndex = 9; // 115200
        s.uart.txChannel = 4;
        s.spi.enabled = 1;
        s.spi.clockChannel = 6;
        s.spi.mosiChannel = 8;
        s.spi.misoChannel = 10;
        s.spi.misoEnabled = 1;
        s.spi.csChannel = 12;
        return PacketTable::decode(busy(), kRate1M, 0, packetLines(s, kRate1M).lines);
    }();
    return *table;
}

nx::filter::Subject subject()
{
    return {&busyTable(), busy(), nxbench::kBusyPeriod, 0, -1};
}

template <typename Body>
double bestSeconds(Body body, int runs = 3)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

constexpr const char* kExpressions[] = {
    "has NACK",
    "kind == data && value in 0x30..0x39",
    "decoder == UART && gap > 100us",
    "line == \"SPI MISO\" && value == 0xA5 || has NACK && time > 10s",
    "seq(0x47, 0x09, ?)",
    "flags contains \"ack\"",
};

// One expression over every row, against the text search for "nack" (the
// search box's word) on the same table: ratio = filter / search.
void BM_PacketFilter64M(benchmark::State& state)
{
    const PacketTable& table = busyTable();
    const char* text = kExpressions[state.range(0)];
    nx::filter::Error error;
    const auto query = nx::filter::Query::parse(text, error);
    if (!query) {
        state.SkipWithError(error.describe().c_str());
        return;
    }
    std::size_t hits = 0;
    double total = 0, best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto matcher = nx::filter::Matcher::bind(*query, subject(), error);
        hits = matcher->rows().size();
        benchmark::DoNotOptimize(hits);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += s;
        best = std::min(best, s);
    }
    const double search = bestSeconds([&] { benchmark::DoNotOptimize(table.find("nack").size()); });
    state.SetLabel(text);
    state.counters["ratio"] = best / search;
    state.counters["best_ms"] = best * 1e3;
    state.counters["search_ms"] = search * 1e3;
    state.counters["frames"] = static_cast<double>(table.size());
    state.counters["hits"] = static_cast<double>(hits);
}

// A glitch search over the capture's samples: high pulses of the I2C clock
// (the busiest channel, an edge every 6 samples) narrower than 3 us, of
// which there are none: the walk over the samples and their edges. Ratio
// to a copy of the capture.
void BM_PulseFilter64M(benchmark::State& state)
{
    const auto samples = busy();
    std::size_t hits = 0;
    nxbench::timeBest(state, samples.size_bytes(), [&] {
        hits = nx::filter::findPulses(samples, 0, true, nx::filter::Op::Lt, 3e-6, nxbench::kBusyPeriod).size();
        benchmark::DoNotOptimize(hits);
    });
    state.counters["hits"] = static_cast<double>(hits);
}

// The same channel with every high pulse kept (narrower than 8 us): millions
// of pulses written out, the worst case of a pulse condition.
void BM_PulseFilterEvery64M(benchmark::State& state)
{
    const auto samples = busy();
    std::size_t hits = 0;
    nxbench::timeBest(state, samples.size_bytes(), [&] {
        hits = nx::filter::findPulses(samples, 0, true, nx::filter::Op::Lt, 8e-6, nxbench::kBusyPeriod).size();
        benchmark::DoNotOptimize(hits);
    });
    state.counters["hits"] = static_cast<double>(hits);
}

// The same on a quiet channel (chip select): the walk over the samples alone.
void BM_PulseFilterQuiet64M(benchmark::State& state)
{
    const auto samples = busy();
    std::size_t hits = 0;
    nxbench::timeBest(state, samples.size_bytes(), [&] {
        hits = nx::filter::findPulses(samples, 12, false, nx::filter::Op::Gt, 1e-6, nxbench::kBusyPeriod).size();
        benchmark::DoNotOptimize(hits);
    });
    state.counters["hits"] = static_cast<double>(hits);
}

} // namespace

BENCHMARK(BM_PacketFilter64M)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PulseFilter64M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PulseFilterEvery64M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PulseFilterQuiet64M)->Unit(benchmark::kMillisecond)->Iterations(3);
