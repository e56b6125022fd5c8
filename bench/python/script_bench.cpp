// User decoders in Python over the frames of the deepest busy capture: the
// I2C, UART and SPI (MOSI and MISO) frames in one time order, decoded once
// outside the timing, handed to a script frame by frame. Reported as frames
// a second (items_per_second) and as nanoseconds a frame.
#include "busy_capture.h"

#include <nx/protocols/instance.h>
#include <nx/protocols/run.h>
#include <nx/script/ScriptDecoders.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using nx::protocols::Frames;

struct Lower {
    Frames frames;
    const nx::protocols::Protocol* protocol = nullptr; // whose kinds and flags the frames use
    std::string error;
};

// The busy capture's serial frames, merged by start; built once a run.
const Lower& lower()
{
    static const Lower l = [] {
        Lower out;
        std::vector<nx::protocols::Instance> set;
        for (const char* text : {"i2c:scl=A0,sda=A1", "uart:rx=A2,baud=115200", "spi:clk=A3,data=A4,cs=A6",
                                 "spi:clk=A3,data=A5,cs=A6"}) {
            auto inst = nx::protocols::parseInstance(text, out.error);
            if (!inst)
                return out;
            set.push_back(*inst);
        }
        if (!nx::protocols::nameInstances(set, {}, out.error))
            return out;
        auto results = nx::protocols::decodeInstances(
            set, std::span<const std::uint32_t>(nxbench::busyCapture(), nxbench::kBusySamples), nxbench::kBusyPeriod);
        for (const auto& r : results) {
            if (!r.error.empty())
                out.error = r.error;
            out.frames.rows.insert(out.frames.rows.end(), r.frames.rows.begin(), r.frames.rows.end());
        }
        std::stable_sort(out.frames.rows.begin(), out.frames.rows.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
        out.protocol = set.front().protocol; // the three share their kinds and flags
        return out;
    }();
    return l;
}

void run(benchmark::State& state, const char* name, const char* script)
{
    const Lower& l = lower();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    nx::script::enableScriptDecoders();
    const std::string path = (std::filesystem::temp_directory_path() /
                              (std::string("nx_bench_") + name + "_" + std::to_string(::getpid()) + ".py"))
                                 .string();
    std::ofstream(path, std::ios::trunc) << script;
    std::string error;
    auto instance = nx::protocols::parseInstance("script:file=" + path + ",on=Bus", error);
    std::filesystem::remove(path);
    if (!instance) {
        state.SkipWithError(error.c_str());
        return;
    }
    nx::protocols::Input input;
    input.lower = &l.frames;
    input.lowerKinds = &l.protocol->kinds;
    input.lowerFlags = &l.protocol->flags;
    std::size_t rows = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto decoder = instance->protocol->make(instance->settings, nxbench::kBusyPeriod, error);
        if (!decoder) {
            state.SkipWithError(error.c_str());
            return;
        }
        Frames out;
        const auto t0 = std::chrono::steady_clock::now();
        try {
            decoder->decode(input, out);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rows = out.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    const auto frames = static_cast<double>(l.frames.rows.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frames));
    state.counters["frames"] = frames;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["ns_per_frame"] = seconds * 1e9 / (frames * static_cast<double>(state.iterations()));
}

// Reads each frame's kind and value; a row for one frame in sixteen.
void BM_ScriptDecoderFilter(benchmark::State& s)
{
    run(s, "filter", R"(class Decoder:
    def __init__(self, settings):
        self.n = 0
    def decode(self, frame):
        kind = frame.kind
        value = frame.value
        self.n += 1
        if self.n & 15 == 0:
            return {"start": frame.start, "end": frame.end, "kind": kind, "value": value}
)");
}

// Returns each frame as a row.
void BM_ScriptDecoderPassThrough(benchmark::State& s)
{
    run(s, "pass", R"(class Decoder:
    def __init__(self, settings):
        pass
    def decode(self, frame):
        return {"start": frame.start, "end": frame.end, "kind": frame.kind, "value": frame.value,
                "flags": frame.flags}
)");
}

} // namespace

BENCHMARK(BM_ScriptDecoderFilter)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ScriptDecoderPassThrough)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
