// One frame of waveform rows drawn through the drawing library: a 32-member
// bus in hexadecimal cells and 32 channel rows, 1920 pixels wide.
#include "../baseline.h"

#include "QZDisplayDll.h"

#include <nx/surface.h>

#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <chrono>
#include <random>
#include <vector>

namespace {

// The frame is 33 bands of 20 pixels (the bus row and then channel rows 0 to 31), plus 20 more
// pixels: 33 × 20 + 20 = 680 pixels high.
constexpr int kWidth = 1920;
constexpr int kRows = 33;
constexpr int kRowHeight = 20;
constexpr int kHeight = kRows * kRowHeight + 20;

// Creates one QGuiApplication for the process unless one exists, on the offscreen platform when
// QT_QPA_PLATFORM is unset. argc and argv are static because Qt needs them to stay valid for the
// application's whole lifetime.
void ensureGuiApp()
{
    if (QGuiApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "nx-bench";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Channel c changes state with its own probability, from every other sample
// (channel 0) down to about once in 300 samples.
std::vector<std::uint32_t> makeSamples(std::size_t n)
{
    // A fixed seed gives the same samples on every run.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::uint32_t> v(n);
    std::uint32_t w = 0;
    for (auto& x : v) {
        for (int c = 0; c < 32; ++c)
            if (u(rng) < 0.5 / (1 + c * c * 0.3)) w ^= 1u << c;
        x = w;
    }
    return v;
}

// Three words per column of `perColumn` samples: first, activity, last.
std::vector<std::uint32_t> reduce(const std::vector<std::uint32_t>& raw, std::size_t perColumn)
{
    // Trailing samples that do not fill a whole column are dropped, and perColumn must not be
    // zero.
    const std::size_t columns = raw.size() / perColumn;
    std::vector<std::uint32_t> out(columns * 3);
    for (std::size_t j = 0; j < columns; ++j) {
        const std::uint32_t* s = raw.data() + j * perColumn;
        std::uint32_t all = ~0u, any = 0;
        for (std::size_t i = 0; i < perColumn; ++i) {
            all &= s[i];
            any |= s[i];
        }
        out[3 * j] = s[0];
        // A bit is set when it stayed high from a high start, or went high at some point from a
        // low start. So this word differs from s[0] exactly in the channels that changed inside
        // the column.
        out[3 * j + 1] = (s[0] & all) | (~s[0] & any);
        out[3 * j + 2] = s[perColumn - 1];
    }
    return out;
}

void drawFrame(nx::Surface& s, const std::vector<std::uint32_t>& words, std::uint32_t centre, double step)
{
    // The whole surface is cleared first so nothing from the last frame stays.
    s.fillRect({0, 0, kWidth, kHeight}, 0);
    RECT r{0, 0, kWidth, kRowHeight};
    const auto count = std::uint32_t(words.size());
    QZDrawNXBusSignal(s.handle(), &r, 0x00FF00, words.data(), count, centre, step, 0xFFFFFFFFu, 1, 2);
    for (std::uint32_t c = 0; c < 32; ++c) {
        // Each channel row moves down one band, so channel c spans pixels 20(c+1) to 20(c+2).
        r.top += kRowHeight;
        r.bottom += kRowHeight;
        QZDrawNXSquareSignal(s.handle(), &r, 0x00FF00, words.data(), count, centre, step, c);
    }
    QZDrawGridNX(s.handle(), 0, 0, kWidth, kHeight, 200, 1);
}

void runFrames(benchmark::State& state, const std::vector<std::uint32_t>& words, double step)
{
    ensureGuiApp();
    nx::Surface s(kWidth, kHeight);
    const auto centre = std::uint32_t(words.size() / 2);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        drawFrame(s, words, centre, step);
        benchmark::DoNotOptimize(s.image()->constBits());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // The figure is measured against the frame's pixels at 4 bytes each: 1920 × 680 × 4 =
    // 5,222,400 bytes.
    nxbench::reportRatio(state, total, std::size_t(kWidth) * kHeight * 4);
}

} // namespace

// One sample per pixel.
static void BM_DrawFrameRows(benchmark::State& state)
{
    static const std::vector<std::uint32_t> raw = makeSamples(kWidth * 2);
    // 3840 columns of 64 samples reduce to 11,520 words. A step of 1/3 matches the three words per
    // column. Both vectors are static, so they are built only once.
    static const std::vector<std::uint32_t> reduced = reduce(makeSamples(kWidth * 2 * 64), 64);
    if (state.range(0) == 0) {
        state.SetLabel("raw, 1 sample per pixel");
        runFrames(state, raw, 1.0);
    } else {
        state.SetLabel("reduced, 3 words per column");
        runFrames(state, reduced, 1.0 / 3);
    }
}
BENCHMARK(BM_DrawFrameRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
