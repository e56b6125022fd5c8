// QZPlugIn: the three drawing functions on the simulated instrument's
// traffic, drawing only inside the band, decoding once per capture and
// settings, and merging dense traffic into blocks.
#include "QZPlugIn.h"
#include "band_painter.h"
#include "surface_fixture.h"

#include <nx/band/cell.h>
#include <nx/sim/signals.h>

#include <vector>

namespace {

namespace ch = nx::sim::channel;
constexpr nx::ColorRef kGreen = nx::rgb(0, 255, 0);
constexpr nx::ColorRef kYellow = nx::rgb(255, 255, 0);
constexpr nx::ColorRef kBackground = nx::rgb(10, 20, 30);
constexpr double kPeriod = 500e-9; // 2 MS/s

const std::vector<std::uint32_t>& capture()
{
    static const std::vector<std::uint32_t> words = [] {
        std::vector<std::uint32_t> w(40'000);
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = nx::sim::signalLevels(static_cast<std::int64_t>(i) * 500'000);
        return w;
    }();
    return words;
}

class PlugInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nxtest::ensureApp();
        QZPlugInForget();
        surface.fillRect({0, 0, 400, 60}, kBackground);
    }
    // Pixels of colour c inside r.
    int count(nx::ColorRef c, const nx::Rect& r) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += surface.pixel(x, y) == c;
        return n;
    }
    // Pixels outside the band that are not the background.
    int outside() const
    {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 400; ++x) {
                const bool in = x >= band.left && x < band.right && y >= band.top && y < band.bottom;
                n += !in && surface.pixel(x, y) != kBackground;
            }
        return n;
    }
    void spi(std::uint32_t centre, float scale, std::uint16_t data = ch::kSpiMosi,
             const std::vector<std::uint32_t>& w = capture())
    {
        QZDrawPlugInSPI(reinterpret_cast<HDC_NX>(surface.handle()), &band, kGreen, w.data(),
                        static_cast<std::uint32_t>(w.size()), centre, scale, 0, ch::kSpiCs, ch::kSpiSclk,
                        data, 0, 2, 4, 1);
    }

    nx::Surface surface{400, 60};
    RECT band{50, 20, 350, 40};
};

TEST_F(PlugInTest, SpiWordsAreDrawnInsideTheBandOnly)
{
    // The first transfer starts 50 us in (sample 100); 4 bits = 32 samples a byte.
    spi(150, 3.0f);
    EXPECT_GT(count(kGreen, {50, 20, 350, 40}), 100);
    EXPECT_EQ(outside(), 0);
}

TEST_F(PlugInTest, NothingWhereThereIsNoTraffic)
{
    spi(600, 3.0f); // 250 us in: between transfers (the next one is at sample 900)
    EXPECT_EQ(count(kGreen, {50, 20, 350, 40}), 0);
}

TEST_F(PlugInTest, EveryFunctionStaysInsideTheBand)
{
    const auto& w = capture();
    const HDC_NX dc = reinterpret_cast<HDC_NX>(surface.handle());
    for (float scale : {0.01f, 0.3f, 2.0f, 25.0f}) {
        for (std::uint32_t centre : {0u, 300u, 20000u, 39999u}) {
            QZDrawPlugInIIC(dc, &band, kGreen, kYellow, 0xFF, 0xFFFFFF, 0xFFFF00, w.data(),
                            static_cast<std::uint32_t>(w.size()), centre, scale, ch::kI2cScl, ch::kI2cSda, 0);
            QZDrawPlugInUART(dc, &band, kGreen, kYellow, 0xFF, 0xFFFF00, w.data(),
                             static_cast<std::uint32_t>(w.size()), centre, scale, 0, ch::kUartTx, 0,
                             kPeriod, 9, 3, 0, 0, 0);
            spi(centre, scale);
        }
    }
    EXPECT_GT(count(kGreen, {50, 20, 350, 40}), 0);
    EXPECT_EQ(outside(), 0);
}

TEST_F(PlugInTest, UartTextShowsWhereAWordIsWideEnough)
{
    const auto& w = capture();
    // 'l' starts at 100 us = sample 200; a word is 10 bits of 17.4 samples.
    QZDrawPlugInUART(reinterpret_cast<HDC_NX>(surface.handle()), &band, kGreen, kYellow, 0xFF, 0xFFFF00,
                     w.data(), static_cast<std::uint32_t>(w.size()), 280, 1.5f, 0, ch::kUartTx, 0, kPeriod,
                     9, 3, 0, 0, 0);
    EXPECT_GT(count(kYellow, {50, 20, 350, 40}), 0); // start bits
    EXPECT_GT(count(kGreen, {50, 20, 350, 40}), 0);
    // A baud index outside the list draws nothing.
    surface.fillRect({0, 0, 400, 60}, kBackground);
    QZDrawPlugInUART(reinterpret_cast<HDC_NX>(surface.handle()), &band, kGreen, kYellow, 0xFF, 0xFFFF00,
                     w.data(), static_cast<std::uint32_t>(w.size()), 280, 1.5f, 0, ch::kUartTx, 0, kPeriod,
                     10, 3, 0, 0, 0);
    EXPECT_EQ(count(kGreen, {0, 0, 400, 60}) + count(kYellow, {0, 0, 400, 60}), 0);
}

TEST_F(PlugInTest, BadArgumentsDrawNothing)
{
    const auto& w = capture();
    const HDC_NX dc = reinterpret_cast<HDC_NX>(surface.handle());
    QZDrawPlugInIIC(dc, nullptr, kGreen, kGreen, kGreen, kGreen, kGreen, w.data(), 40000, 100, 1, 0, 2, 2);
    QZDrawPlugInIIC(nullptr, &band, kGreen, kGreen, kGreen, kGreen, kGreen, w.data(), 40000, 100, 1, 0, 2, 2);
    QZDrawPlugInIIC(dc, &band, kGreen, kGreen, kGreen, kGreen, kGreen, nullptr, 40000, 100, 1, 0, 2, 2);
    QZDrawPlugInIIC(dc, &band, kGreen, kGreen, kGreen, kGreen, kGreen, w.data(), 40000, 100, 1, -1, 2, 2);
    QZDrawPlugInSPI(dc, &band, kGreen, w.data(), 40000, 100, 1, 0, 32, 40, 8, 0, 2, 4, 1);
    QZDrawPlugInSPI(dc, &band, kGreen, w.data(), 40000, 100, 1, 0, 32, 6, 8, 0, 2, 29, 1); // 33 bits
    EXPECT_EQ(count(kGreen, {0, 0, 400, 60}), 0);
}

// Frames are kept per capture and settings: a changed setting decodes
// again; the same array with new contents needs QZPlugInForget().
TEST_F(PlugInTest, FramesAreKeptPerCaptureAndSettings)
{
    std::vector<std::uint32_t> w = capture();
    spi(150, 3.0f, ch::kSpiMosi, w);
    const int before = count(kGreen, {50, 20, 350, 40});
    ASSERT_GT(before, 0);
    std::fill(w.begin(), w.end(), 0u); // the array now holds a capture without traffic
    surface.fillRect({0, 0, 400, 60}, kBackground);
    spi(150, 3.0f, ch::kSpiMosi, w);
    EXPECT_EQ(count(kGreen, {50, 20, 350, 40}), before); // kept frames, no decode
    QZPlugInForget();
    surface.fillRect({0, 0, 400, 60}, kBackground);
    spi(150, 3.0f, ch::kSpiMosi, w);
    EXPECT_EQ(count(kGreen, {50, 20, 350, 40}), 0);
}

// A deep capture: drawing alone does not decode it; once prepared, the
// zoomed-out band shows blocks where the traffic is and nothing elsewhere.
TEST_F(PlugInTest, DeepCaptureIsPreparedAheadAndShowsBlocksZoomedOut)
{
    const std::uint32_t n = QZ_PLUGIN_INLINE_SAMPLES * 2;
    std::vector<std::uint32_t> w(n, 1u << ch::kSpiCs);
    const auto& traffic = capture();
    std::copy(traffic.begin(), traffic.end(), w.begin() + n / 2); // 40000 samples of traffic at the middle
    const float scale = 300.0f / static_cast<float>(n);
    spi(n / 2, scale, ch::kSpiMosi, w);
    EXPECT_EQ(count(kGreen, {0, 0, 400, 60}), 0);

    EXPECT_EQ(QZPlugInPrepareSPI(w.data(), n, 0, ch::kSpiCs, ch::kSpiSclk, ch::kSpiMosi, 0, 4, 1, nullptr), 1);
    spi(n / 2, scale, ch::kSpiMosi, w);
    // Traffic covers samples n/2 .. n/2 + 40000: x = 200 .. about 206.
    EXPECT_GT(count(kGreen, {198, 20, 210, 40}), 0);
    EXPECT_EQ(count(kGreen, {50, 20, 198, 40}) + count(kGreen, {210, 20, 350, 40}), 0);
}

TEST_F(PlugInTest, CancelledPreparationKeepsNothing)
{
    const std::uint32_t n = QZ_PLUGIN_INLINE_SAMPLES * 4;
    std::vector<std::uint32_t> w(n, 0u);
    volatile std::int32_t cancel = 1;
    EXPECT_EQ(QZPlugInPrepareIIC(w.data(), n, 0, 2, &cancel), 0);
    EXPECT_EQ(QZPlugInPrepareIIC(w.data(), n, 0, 2, nullptr), 1);
    EXPECT_EQ(QZPlugInPrepareIIC(w.data(), n, 3, 3, nullptr), 0);
}

// The label of a cell, as both kinds of band draw it: the first text that
// fits 2 pixels in from the cell's ends and the band's sides, none in a cell
// of less than 6 pixels, and never a pixel outside the room it was given.
TEST(BandLabel, TheFirstTextThatFitsIsDrawnInsideItsRoom)
{
    nxtest::ensureApp();
    nx::Surface s(400, 40);
    const nx::Rect band{40, 0, 360, 30};
    nx::band::beginBand(s, band);
    const std::vector<QString> texts = {QStringLiteral("id 0x123 extended"), QStringLiteral("id 0x123"),
                                        QStringLiteral("0x123")};
    const int longest = s.textExtent(texts[0]).cx, middle = s.textExtent(texts[1]).cx,
              shortest = s.textExtent(texts[2]).cx;
    ASSERT_GT(longest, middle);
    ASSERT_GT(middle, shortest);
    ASSERT_GE(shortest, 6);
    const struct {
        int x0, x1;
        int drawn;
    } cases[] = {
        {100, 104 + longest, 0},     // room for all: the longest
        {100, 103 + longest, 1},     // one pixel short of it
        {100, 104 + middle, 1},      //
        {100, 104 + shortest, 2},    //
        {100, 103 + shortest, -1},   // room for none
        {100, 109, -1},              // fewer than 6 pixels: nothing, not even a short text
        {-5000, 5000, 0},            // a cell far wider than the band: the band's room
        {355 - shortest, 900, 2},    // cut by the band's right side
        {-900, band.left + shortest + 3, -1}, // cut by its left side, one pixel short
    };
    for (const auto& c : cases) {
        s.fillRect({0, 0, 400, 40}, nx::rgb(0, 0, 0));
        EXPECT_EQ(nx::band::drawLabel(s, band, c.x0, c.x1, texts, kGreen), c.drawn) << c.x0 << ".." << c.x1;
        const int left = std::max(c.x0, band.left) + 2, right = std::min(c.x1, band.right) - 2;
        int inside = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x) {
                const bool lit = s.pixel(x, y) != nx::rgb(0, 0, 0);
                (x >= left && x < right && y >= band.top && y < band.bottom ? inside : outside) += lit;
            }
        EXPECT_EQ(outside, 0) << c.x0 << ".." << c.x1;
        EXPECT_EQ(inside > 0, c.drawn >= 0) << c.x0 << ".." << c.x1;
    }
    s.restoreState();
}

TEST(ValueText, Formats)
{
    using nx::plugin::valueText;
    struct Case {
        std::uint32_t value;
        int format, bits;
        const char* text;
    } cases[] = {{'A', 0, 8, "A"},   {0x0D, 0, 8, "\\r"}, {0x0A, 0, 8, "\\n"},   {0x7F, 0, 8, "\\x7F"},
                 {0x1234, 0, 16, "\\x1234"}, {200, 1, 8, "200"}, {0x5, 2, 8, "05"}, {0xABC, 2, 12, "ABC"},
                 {0x1, 2, 4, "1"},   {0xDEADBEEF, 2, 32, "DEADBEEF"}, {0x5, 3, 4, "0101"},
                 {0x80000001, 3, 32, "10000000000000000000000000000001"}, {0x5, 9, 8, "05"}};
    for (const Case& c : cases)
        EXPECT_EQ(valueText(c.value, c.format, c.bits).toStdString(), c.text) << c.value;
}

} // namespace
