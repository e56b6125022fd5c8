// The decoded-packet table on the deepest capture full of traffic (I2C,
// UART, SPI MOSI and MISO: millions of frames): building it, merging the
// lines alone, and one search through every row.
#include "../baseline.h"
#include "busy_capture.h"

#include <nx/decoders/PacketTable.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace nx::decoders;

constexpr std::int32_t kRate1M = 20; // 1 MS/s, the busy capture's rate

std::vector<PacketLine> busyLines()
{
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
    return packetLines(s, kRate1M).lines;
}

std::span<const std::uint32_t> busy()
{
    return {nxbench::busyCapture(), nxbench::kBusySamples};
}

template <typename Body>
void timed(benchmark::State& state, Body body)
{
    nxbench::timeBest(state, static_cast<std::size_t>(nxbench::kBusySamples) * 4, body);
}

// Decoding the four lines and merging them: what the pane waits for.
void BM_PacketTable64M(benchmark::State& state)
{
    std::size_t frames = 0;
    timed(state, [&] {
        frames = PacketTable::decode(busy(), kRate1M, 0, busyLines())->size();
        benchmark::DoNotOptimize(frames);
    });
    state.counters["frames"] = static_cast<double>(frames);
}

// The merge alone, per frame listed.
void BM_PacketMerge64M(benchmark::State& state)
{
    // The lines' frames, decoded once outside the timing.
    const auto table = PacketTable::decode(busy(), kRate1M, 0, busyLines());
    std::vector<nx::decode::Frames> byLine(table->lines().size());
    for (std::size_t r = 0; r < table->size(); ++r) {
        const auto& line = table->line(r);
        const auto at = static_cast<std::size_t>(&line - table->lines().data());
        byLine[at].push_back(table->frame(r));
    }
    std::vector<const nx::decode::Frames*> ptrs;
    for (const auto& f : byLine)
        ptrs.push_back(&f);
    timed(state, [&] { benchmark::DoNotOptimize(nx::decode::mergeLines(ptrs).size()); });
    state.counters["frames"] = static_cast<double>(table->size());
}

// Typing a word into the search box: every row's texts looked at once.
void BM_PacketSearch64M(benchmark::State& state)
{
    const auto table = PacketTable::decode(busy(), kRate1M, 0, busyLines());
    std::size_t hits = 0;
    timed(state, [&] {
        hits = table->find("nack").size();
        benchmark::DoNotOptimize(hits);
    });
    state.counters["frames"] = static_cast<double>(table->size());
    state.counters["hits"] = static_cast<double>(hits);
}

} // namespace

BENCHMARK(BM_PacketTable64M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PacketMerge64M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PacketSearch64M)->Unit(benchmark::kMillisecond)->Iterations(2);
