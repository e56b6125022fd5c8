// Fetching the largest capture on a model of a high-speed USB bulk pipe:
// the scripted backend counts the time the fetch's requests would take on
// the bus (per-transfer overhead, 512-byte packets, 125 µs microframes,
// 40 MB/s sustained) on its virtual clock. Argument 0 reads one 512-byte
// packet a request; 1 reads runs of packets with transfers queued ahead.
//
// vs_bus = modelled fetch time ÷ (the capture's bytes ÷ the sustained rate);
// the wall-clock time is only the cost of running the model.
#include "../baseline.h"

#include "QZNXHard.h"
#include "nx/scripted_backend.h"

#include <chrono>
#include <vector>

namespace {

constexpr std::uint32_t kDepth = 67108352;
constexpr std::uint32_t kSeed = 0x5EED;

void BM_UsbFetchModel64M(benchmark::State& state)
{
    auto owned = std::make_unique<nx::driver::ScriptedBackend>();
    nx::driver::ScriptedBackend* backend = owned.get();
    backend->setPresent(0, true);
    backend->recordEvents(false);
    backend->servePacketReads(state.range(0) == 1);
    const nx::driver::PipeModel model;
    backend->setPipeModel(model);
    auto previous = nx::driver::setBackend(std::move(owned));

    std::vector<std::uint32_t> dest(kDepth, 0);
    double modelled = 0;
    for (auto _ : state) {
        backend->clearPackets(0);
        backend->queueGeneratedDataReply(0, kDepth, kSeed);
        backend->resetModelledTime();
        std::uint32_t progress = 0;
        const int32_t ok = ReadSrcDataPrivate(0, dest.data(), kDepth, 0, &progress);
        modelled = std::chrono::duration<double>(backend->modelledTime()).count();
        benchmark::DoNotOptimize(dest.data());
        bool intact = ok == 1 && progress == kDepth;
        for (std::uint32_t i = 0; intact && i < kDepth; i += 4099) {
            intact = dest[i] == nx::driver::ScriptedBackend::generatedWord(kSeed, i);
        }
        if (!intact || dest[kDepth - 1] != nx::driver::ScriptedBackend::generatedWord(kSeed, kDepth - 1)) {
            state.SkipWithError("fetch did not complete intact");
            break;
        }
    }
    nx::driver::setBackend(std::move(previous));
    const double bytes = static_cast<double>(kDepth) * sizeof(std::uint32_t);
    const double onBus = bytes / model.bytesPerSecond;
    state.counters["modelled_s"] = modelled;
    state.counters["bus_s"] = onBus;
    state.counters["vs_bus"] = modelled / onBus;
}

} // namespace

BENCHMARK(BM_UsbFetchModel64M)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
