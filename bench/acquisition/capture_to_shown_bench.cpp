// From a completed capture of the largest depth on the simulated instrument
// (virtual clock) to its publication as the document's shown capture: the
// status poll, the fetch into a new array, the hand-over and the display
// pass. Against a memcpy of the same 256 MiB.
//
// Measured in steady running: one capture goes through before timing starts,
// so the fetch reuses the array the previous capture released. The very
// first capture of a run also pays for the kernel faulting in and clearing
// 256 MiB of fresh pages (BM_FirstCaptureToShown64M).
//
// Memory: `peak_x` is the most the process held while capturing (its peak
// resident set, reset when the engine starts) above what it held before,
// in captures of 256 MiB: the shown capture and the one being fetched.
#include "../baseline.h"

#include "nx/acquisition/CNXDoc.h"
#include "nx/clock.h"
#include "nx/sim/simulated_backend.h"

#include <chrono>
#include <fstream>
#include <string>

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

// A line of /proc/self/status ("VmRSS", "VmHWM") in KiB.
double statusKiB(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1));
    return 0;
}

void run(benchmark::State& state, bool warm)
{
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from now
    const double before = statusKiB("VmRSS");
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
    state.counters["peak_x"] = (statusKiB("VmHWM") - before) * 1024.0 / (double(kDepth) * sizeof(std::uint32_t));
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

// Running on: each capture is shown while the next is armed and fetched,
// as NX does between Run and Stop. Only `peak_x` counts here.
void BM_CapturingMemory64M(benchmark::State& state)
{
    auto clock = std::make_shared<nx::VirtualClock>();
    auto* sim = nx::sim::installSimulator(1, clock);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusKiB("VmRSS");
    std::size_t shown = 0;
    {
        CNXDoc doc;
        doc.initialiseSettings(0);
        doc.queueStartupSequence();
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRate, 0)); // 400MS/s
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, 9));
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 1));
        for (auto _ : state) {
            for (int k = 0; k < 4; ++k) {
                doc.runDevicePass(); // arms
                doc.runDisplayPass();
                clock->advance(std::chrono::seconds(1));
                const auto info = sim->captureInfo(0);
                if (!info || info->state < 2)
                    break;
                doc.runDevicePass(); // fetches and hands over
                doc.runDisplayPass();
                auto view = doc.lockDisplayData();
                shown += view.shownCapture().hasSamples() && view.shownCapture().sampleCount == kDepth ? 1 : 0;
            }
        }
    }
    nx::driver::setBackend(nullptr);
    if (shown != 4)
        state.SkipWithError("not every capture was shown");
    state.counters["peak_x"] = (statusKiB("VmHWM") - before) * 1024.0 / (double(kDepth) * sizeof(std::uint32_t));
}

} // namespace

BENCHMARK(BM_CapturingMemory64M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CaptureToShown64M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstCaptureToShown64M)->Unit(benchmark::kMillisecond)->Iterations(1);
