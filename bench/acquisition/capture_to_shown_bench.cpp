// From a completed capture of the largest depth on the simulated instrument
// (virtual clock) to its publication as the document's shown capture: the
// status poll, the fetch into a new array, the hand-over and the display
// pass. Against a memcpy of the same 256 MiB.
//
// Measured in steady running: one capture goes through before timing starts,
// so the fetch reuses the array the previous capture released. The very
// first capture of a run also pays for the kernel faulting in and clearing
// 256 MiB of fresh pages (BM_FirstCaptureToShown64M).
#include "../baseline.h"

#include "nx/acquisition/CNXDoc.h"
#include "nx/clock.h"
#include "nx/sim/simulated_backend.h"

#include <chrono>

namespace {

constexpr std::uint32_t kDepth = 67108352;

bool captureOnce(CNXDoc& doc, nx::VirtualClock& clock, nx::sim::SimulatedBackend& sim, double* seconds)
{
    // Untimed: drop the previous capture (run start), arm, and let the
    // instrument complete the capture.
    doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 1));
    doc.runDevicePass();
    doc.runDisplayPass();
    clock.advance(std::chrono::seconds(1));
    const auto info = sim.captureInfo(0);
    if (!info || info->state < 2)
        return false;

    const auto t0 = std::chrono::steady_clock::now();
    doc.runDevicePass();
    doc.runDisplayPass();
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    auto view = doc.lockDisplayData();
    return view.shownCapture().hasSamples() && view.shownCapture().sampleCount == kDepth;
}

void run(benchmark::State& state, bool warm)
{
    auto clock = std::make_shared<nx::VirtualClock>();
    auto* sim = nx::sim::installSimulator(1, clock);
    double total = 0;
    {
        CNXDoc doc;
        doc.initialiseSettings(0);
        doc.queueStartupSequence();
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 0)); // 400MS/s
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, 9));
        double unused = 0;
        if (warm && !captureOnce(doc, *clock, *sim, &unused))
            state.SkipWithError("no capture");
        for (auto _ : state) {
            if (!captureOnce(doc, *clock, *sim, &total)) {
                state.SkipWithError("the capture was not shown");
                break;
            }
        }
    }
    nx::driver::setBackend(nullptr);
    nxbench::reportRatio(state, total, std::size_t(kDepth) * sizeof(std::uint32_t));
}

void BM_CaptureToShown64M(benchmark::State& state)
{
    run(state, true);
}

void BM_FirstCaptureToShown64M(benchmark::State& state)
{
    run(state, false);
}

} // namespace

BENCHMARK(BM_CaptureToShown64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstCaptureToShown64M)->Unit(benchmark::kMillisecond)->Iterations(1);
