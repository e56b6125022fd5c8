// From a completed capture of the largest depth on the simulated instrument
// (virtual clock) to its publication as the document's shown capture: the
// status poll, the fetch into a new array, the hand-over and the display
// pass. Against a memcpy of the same 256 MiB.
#include "../baseline.h"

#include "nx/acquisition/CNXDoc.h"
#include "nx/clock.h"
#include "nx/sim/simulated_backend.h"

#include <chrono>

namespace {

constexpr std::uint32_t kDepth = 67108352;

void BM_CaptureToShown64M(benchmark::State& state)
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
        for (auto _ : state) {
            // Untimed: drop the previous capture (run start), arm, and let the
            // instrument complete the capture.
            doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 1));
            doc.runDevicePass();
            doc.runDisplayPass();
            clock->advance(std::chrono::seconds(1));
            const auto info = sim->captureInfo(0);
            if (!info || info->state < 2) {
                state.SkipWithError("the instrument did not complete the capture");
                break;
            }

            const auto t0 = std::chrono::steady_clock::now();
            doc.runDevicePass();
            doc.runDisplayPass();
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

            bool shown = false;
            {
                auto view = doc.lockDisplayData();
                shown = view.shownCapture().hasSamples() && view.shownCapture().sampleCount == kDepth;
            }
            if (!shown) {
                state.SkipWithError("the capture was not shown");
                break;
            }
        }
    }
    nx::driver::setBackend(nullptr);
    nxbench::reportRatio(state, total, std::size_t(kDepth) * sizeof(std::uint32_t));
}

} // namespace

BENCHMARK(BM_CaptureToShown64M)->Unit(benchmark::kMillisecond)->Iterations(3);
