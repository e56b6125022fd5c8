// One full 1920 x 1080 frame of the deepest capture with the default bus
// expanded (33 rows): at Zoom All, and at one pixel per sample near the
// start and near the end of the capture; at a device pixel ratio of 1 and of
// 2 (the same logical frame on 3840 x 2160 device pixels, as on a 200 %
// screen). The second argument is the ratio x 100; a ratio-2 run also paints
// the frame at ratio 1 and states vs_1x, its time over that one.
#include "../baseline.h"
#include "deep_capture.h"

#include "nx/view/difference_marks.h"
#include "nx/view/frame.h"
#include "nx/view/reducing_preparer.h"
#include "nx/view/zoomscroll.h"

#include <nx/model/CNXSignal.h>
#include <nx/surface_ratio.h>

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

void ensureGuiApp()
{
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "nx-bench";
        static char* argv[] = {name, nullptr};
        // Never destroyed: tearing Qt down among the static destructors crashes.
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
}

struct FixedSource : nx::view::FrameSource {
    nx::view::FrameData data;
    void withData(const std::function<void(const nx::view::FrameData&)>& use) override
    {
        use(data);
    }
};

// The best of `n` paints of the frame, in seconds.
double bestPaint(nx::Surface& surface, const nx::view::FrameInput& input, int width, int height, int n)
{
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        nx::view::paintFrame(surface, nx::view::Rect{0, 0, width, height}, input);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_PaintFrame64M(benchmark::State& state)
{
    ensureGuiApp();
    constexpr int kWidth = 1920, kHeight = 1080;
    CaptureRecord capture;
    capture.valid = 1;
    capture.samples = nxbench::deepCapture();
    capture.sampleCount = nxbench::kDeepest;
    capture.triggerSample = nxbench::kDeepest / 2;
    CNXSignal buses;
    AddDefaultBus(buses);

    FixedSource source;
    source.data.capture = &capture;
    source.data.records = &buses.records();
    nx::view::ReducingPreparer preparer;
    switch (state.range(0)) {
    case 0: { // Zoom All: reduced data
        const double zoom = nx::view::zoomAllValue(nxbench::kDeepest, kWidth);
        const std::uint32_t mask[] = {0xFFFFFFFFu};
        preparer.prepare(capture, zoom, mask);
        preparer.install(nxbench::kDeepest / 2, zoom);
        source.data.reduced = &preparer.display();
        source.data.zoom = zoom;
        source.data.centreSample = nxbench::kDeepest / 2;
        state.SetLabel("zoom all");
        break;
    }
    case 1:
        source.data.centreSample = 1000;
        state.SetLabel("1 px/sample, start");
        break;
    default:
        source.data.centreSample = nxbench::kDeepest - 1000;
        state.SetLabel("1 px/sample, end");
        break;
    }
    std::vector<MarkRecord> marks{{904, 0x00FFFF00, u"M1", 0}, {1144, 0x0000FFFF, u"M2", 1}};
    nx::view::FrameInput input;
    input.source = &source;
    input.marks = &marks;

    const double ratio = std::clamp(static_cast<double>(state.range(1)), 100.0, 400.0) / 100.0;
    QImage image;
    nx::fitRatioImage(image, kWidth, kHeight, ratio);
    image.fill(0xFF000000u);
    nx::Surface surface(image);
    double total = 0;
    double best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        nx::view::paintFrame(surface, nx::view::Rect{0, 0, kWidth, kHeight}, input);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += seconds;
        best = std::min(best, seconds);
    }
    nxbench::reportRatio(state, total, static_cast<std::size_t>(image.width()) * image.height() * 4);
    state.counters["best_ms"] = best * 1e3; // steadier on a shared machine
    if (ratio != 1.0) {
        // The same frame at ratio 1, best against best.
        QImage plain(kWidth, kHeight, QImage::Format_RGB32);
        nx::Surface one(plain);
        const int n = static_cast<int>(std::clamp<benchmark::IterationCount>(state.iterations(), 3, 30));
        state.counters["vs_1x"] = best / bestPaint(one, input, kWidth, kHeight, n);
    }
}


// The same frame while a compare is shown: all 32 channels differ, each with
// as many stretches as the window keeps (65536, spread over the capture),
// so the bus row and its 32 member rows all carry the band and the fill. At
// Zoom All (argument 0) and at one pixel per sample in the middle (1);
// vs_plain is the best paint over the best paint of the frame without marks.
void BM_PaintFrameCompared64M(benchmark::State& state)
{
    ensureGuiApp();
    constexpr int kWidth = 1920, kHeight = 1080;
    CaptureRecord capture;
    capture.valid = 1;
    capture.samples = nxbench::deepCapture();
    capture.sampleCount = nxbench::kDeepest;
    capture.triggerSample = nxbench::kDeepest / 2;
    CNXSignal buses;
    AddDefaultBus(buses);

    nx::view::DifferenceMarks differences;
    differences.samples = capture.samples;
    differences.channels = 0xFFFFFFFFu;
    std::mt19937 rng(32);
    constexpr std::uint64_t kStretches = 65536;
    constexpr std::uint64_t kSpacing = nxbench::kDeepest / kStretches;
    for (auto& list : differences.stretches) {
        list.reserve(kStretches);
        for (std::uint64_t k = 0; k < kStretches; ++k) {
            const std::uint64_t first = k * kSpacing + rng() % (kSpacing / 2);
            list.push_back({first, first + 1 + rng() % (kSpacing / 2)});
        }
    }

    FixedSource source;
    source.data.capture = &capture;
    source.data.records = &buses.records();
    nx::view::ReducingPreparer preparer;
    if (state.range(0) == 0) {
        const double zoom = nx::view::zoomAllValue(nxbench::kDeepest, kWidth);
        const std::uint32_t mask[] = {0xFFFFFFFFu};
        preparer.prepare(capture, zoom, mask);
        preparer.install(nxbench::kDeepest / 2, zoom);
        source.data.reduced = &preparer.display();
        source.data.zoom = zoom;
        state.SetLabel("zoom all");
    } else {
        state.SetLabel("1 px/sample, middle");
    }
    source.data.centreSample = nxbench::kDeepest / 2;
    nx::view::FrameInput input;
    input.source = &source;
    input.differences = &differences;

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    nx::Surface surface(image);
    nxbench::timeBest(state, static_cast<std::size_t>(kWidth) * kHeight * 4,
                      [&] { nx::view::paintFrame(surface, nx::view::Rect{0, 0, kWidth, kHeight}, input); });
    const int n = static_cast<int>(std::clamp<benchmark::IterationCount>(state.iterations(), 3, 30));
    const double marked = bestPaint(surface, input, kWidth, kHeight, n);
    input.differences = nullptr;
    state.counters["vs_plain"] = marked / bestPaint(surface, input, kWidth, kHeight, n);
}

} // namespace

BENCHMARK(BM_PaintFrame64M)
    ->ArgsProduct({{0, 1, 2}, {100}})
    ->ArgsProduct({{0, 1, 2}, {200}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PaintFrameCompared64M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
