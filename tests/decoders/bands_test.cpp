// The view's decoded bands: which rows get one, the name pane's texts, the
// band drawn through QZPlugIn, deep captures prepared off the paint, and
// the band rule while the rows are drawn reduced.
#include <nx/decoders/DecodedBands.h>
#include <nx/decoders/DecoderLineInfo.h>
#include <nx/sim/signals.h>
#include <nx/view/frame.h>

#include <QtGui/QGuiApplication>
#include <QZPlugIn.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace nx::decoders;
namespace ch = nx::sim::channel;

// Creates one QGuiApplication for the whole test process, and only when no application exists yet.
// argc, argv and the application are static so they outlive every test, because Qt needs argc and
// argv to stay valid for as long as the application lives.
void ensureApp()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "decoder-bands-test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
}

// Fills count words from the simulator's levels at a step of 500'000 per sample. The index wraps
// at 40000, so a longer capture repeats the same traffic over and over.
CaptureRecord simCapture(std::uint32_t count)
{
    auto words = std::make_shared<std::uint32_t[]>(count);
    for (std::uint32_t i = 0; i < count; ++i)
        words[i] = nx::sim::signalLevels(static_cast<std::int64_t>(i % 40000) * 500'000);
    CaptureRecord c;
    c.valid = 1;
    c.samples = words;
    c.sampleCount = count;
    c.rateIndex = 16; // 2MS/s
    return c;
}

// Makes a record whose member mask holds only the given channel's bit, with the one role field
// named by the member pointer set to 1. For example, line(6, &BusRecord::isIicData) gives the mask
// 0x40.
BusRecord line(int channel, std::int32_t BusRecord::*role)
{
    BusRecord r;
    r.SetMembers(1u << channel);
    r.*role = 1;
    r.isUserBus = 0;
    return r;
}

// Counts the pixels of color c in the half-open rectangle, from left up to right and from top up
// to bottom.
int pixels(const nx::Surface& s, nx::ColorRef c, const nx::Rect& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += s.pixel(x, y) == c;
    return n;
}

// info and bands are built once and the settings change afterwards. The expectations only hold if
// both read s at each call.
TEST(DecoderLines, RowsAndTextsFollowTheLines)
{
    DecoderSettings s;
    DecoderLineInfo info(s);
    BusRecord sda = line(6, &BusRecord::isIicData);
    sda.name = u"SDA";
    s.iic.sdaChannel = 6;
    EXPECT_EQ(nx::namepane::rowText(sda, &info), QStringLiteral("SDA"));
    // With I2C still off, the SDA line is plain text and gets no decoded row.
    EXPECT_FALSE(nx::namepane::hasDecodedRow(sda, &info));
    s.iic.enabled = 1;
    // Switching I2C on is enough to add the bracketed suffix to the row text, with no further
    // setting.
    EXPECT_EQ(nx::namepane::rowText(sda, &info), QStringLiteral("SDA [ A3 ]"));
    EXPECT_TRUE(nx::namepane::hasDecodedRow(sda, &info));
    EXPECT_EQ(info.bandLabel(sda, DecoderRole::IicData), QStringLiteral("I2C Data"));

    // UART: the band follows the line's own switch, as in the view.
    BusRecord rx = line(0, &BusRecord::isUartRx);
    s.uart.enabled = 1;
    // The UART decoder being on is not enough here: the rx line also needs its own switch.
    EXPECT_FALSE(nx::namepane::hasDecodedRow(rx, &info));
    s.uart.rxEnabled = 1;
    EXPECT_TRUE(nx::namepane::hasDecodedRow(rx, &info));
    DecodedBands bands(s, {});
    EXPECT_TRUE(bands.hasDecodedRow(rx));
    // Clearing rxEnabled after bands was built removes its row at once.
    s.uart.rxEnabled = 0;
    EXPECT_FALSE(bands.hasDecodedRow(rx));
    EXPECT_FALSE(bands.hasDecodedRow(line(4, &BusRecord::isSpiClock)));

    // SPI chip select: no channel with "No CS".
    BusRecord cs = line(12, &BusRecord::isSpiCs);
    s.spi.csUsed = 0;
    // csChannel holds 32 so that the -1 comes from csUsed being 0.
    s.spi.csChannel = 32;
    EXPECT_EQ(info.lineChannel(cs, DecoderRole::SpiCs), -1);
}

class BandsTest : public ::testing::Test {
protected:
    // Each test gets the application, a 400x40 surface filled with color 0, and SPI on the
    // simulator's clock, MOSI and chip select channels.
    void SetUp() override
    {
        ensureApp();
        QZPlugInForget();
        surface.fillRect({0, 0, 400, 40}, 0);
        settings.spi.enabled = 1;
        settings.spi.clockChannel = ch::kSpiSclk;
        settings.spi.mosiChannel = ch::kSpiMosi;
        settings.spi.csChannel = ch::kSpiCs;
    }
    // Draws the MOSI line's band into the strip from y 10 to 30 across the full width. The centre
    // sample and zoom pass through RowData along with the capture.
    void draw(DecodedBands& bands, const CaptureRecord& c, std::uint32_t centre, double zoom)
    {
        nx::view::RowData d{c.samples.get(), c.sampleCount, centre, zoom, &c};
        bands.draw(surface, {0, 10, 400, 30}, mosi, d);
    }

    DecoderSettings settings;
    nx::Surface surface{400, 40};
    BusRecord mosi = line(ch::kSpiMosi, &BusRecord::isSpiMosi);
};

TEST_F(BandsTest, SmallCaptureIsDrawnAtOnce)
{
    DecodedBands bands(settings, {});
    const CaptureRecord c = simCapture(40000);
    draw(bands, c, 150, 3.0);
    EXPECT_GT(pixels(surface, settings.spi.mosiColor, {0, 10, 400, 30}), 100);
    // Band ink must stay inside the strip: no pixel above y 10 or from y 30 down.
    EXPECT_EQ(pixels(surface, settings.spi.mosiColor, {0, 0, 400, 10}) +
                  pixels(surface, settings.spi.mosiColor, {0, 30, 400, 40}),
              0);
    // A capture this small leaves nothing pending after the paint.
    EXPECT_FALSE(bands.preparing());
}

TEST_F(BandsTest, DeepCaptureIsPreparedOffThePaintThenDrawn)
{
    // Counts repaint requests; it is atomic because preparation runs off the paint.
    std::atomic<int> repaints{0};
    DecodedBands bands(settings, [&] { ++repaints; });
    // Going past QZ_PLUGIN_INLINE_SAMPLES means the first draw only starts a preparation.
    const CaptureRecord c = simCapture(QZ_PLUGIN_INLINE_SAMPLES + 40000);
    draw(bands, c, 150, 3.0); // "Decoding..." meanwhile
    bands.waitIdle();
    EXPECT_EQ(repaints.load(), 1);
    // Clears the surface so the count below comes only from the second draw.
    surface.fillRect({0, 0, 400, 40}, 0);
    draw(bands, c, 150, 3.0);
    const int drawn = pixels(surface, settings.spi.mosiColor, {0, 10, 400, 30});
    EXPECT_GT(drawn, 100);
    EXPECT_FALSE(bands.preparing());

    // A changed setting decodes again; a new capture too.
    settings.spi.transModeIndex = 0;
    draw(bands, c, 150, 3.0);
    bands.waitIdle();
    EXPECT_EQ(repaints.load(), 2);
    // next holds the same words as c in a fresh array, so the third decode comes from the capture
    // changing, not from its contents.
    const CaptureRecord next = simCapture(QZ_PLUGIN_INLINE_SAMPLES + 40000);
    draw(bands, next, 150, 3.0);
    bands.waitIdle();
    EXPECT_EQ(repaints.load(), 3);
}

TEST_F(BandsTest, SettingsThatCannotDecodeDrawNothingAndAreNotRetried)
{
    std::atomic<int> repaints{0};
    // This setting makes the decode fail.
    settings.spi.mosiChannel = settings.spi.clockChannel; // clock and data on one channel
    DecodedBands bands(settings, [&] { ++repaints; });
    const CaptureRecord c = simCapture(QZ_PLUGIN_INLINE_SAMPLES + 40000);
    draw(bands, c, 150, 3.0);
    bands.waitIdle();
    surface.fillRect({0, 0, 400, 40}, 0);
    // The second draw of the same failed capture starts nothing: nothing is pending, no ink is
    // drawn, and no repaint is requested.
    draw(bands, c, 150, 3.0);
    EXPECT_FALSE(bands.preparing());
    EXPECT_EQ(pixels(surface, settings.spi.mosiColor, {0, 0, 400, 40}), 0);
    EXPECT_EQ(repaints.load(), 0);
}

// The frame hands the band the samples while the rows are drawn reduced,
// also before the record has its reduced entry (a decoder just switched on).
struct CountingPainter : nx::view::DecodedRowPainter {
    // calls counts band draws and last keeps the RowData of the latest one.
    int calls = 0;
    nx::view::RowData last;
    // Only MOSI records claim a decoded row, so the frame asks for exactly one band.
    bool hasDecodedRow(const BusRecord& r) const override { return r.isSpiMosi != 0; }
    void draw(nx::Surface&, const nx::Rect&, const BusRecord&, const nx::view::RowData& d) override
    {
        ++calls;
        last = d;
    }
};

// Hands the frame the same FrameData, synchronously, on every paint.
struct FixedSource : nx::view::FrameSource {
    nx::view::FrameData data;
    void withData(const std::function<void(const nx::view::FrameData&)>& use) override { use(data); }
};

TEST(BandInFrame, ReducedRowsGiveTheBandTheSamples)
{
    ensureApp();
    const CaptureRecord c = simCapture(4000);
    std::vector<BusRecord> records{line(ch::kSpiMosi, &BusRecord::isSpiMosi)};
    // A reduced display with 20 samples a pixel is what makes the frame draw the rows reduced.
    nx::view::ReducedDisplay reduced;
    reduced.samplesPerPixel = 20;
    reduced.reducedCount = 600;
    reduced.reducedWords = nx::view::allocateWords(600);
    FixedSource source;
    // The centre 2000 and step 0.05 set here are the values the painter must receive below.
    source.data = {&c, &reduced, &records, 2000, 0.05};
    CountingPainter painter;
    nx::view::FrameInput input;
    input.source = &source;
    input.decoded = &painter;
    nx::Surface surface(400, 200);

    // The first pass has no reduced entry for the record, the second has one. Both must give one
    // band draw.
    for (const bool entry : {false, true}) {
        reduced.reducedBusWords.clear(); // no entry for the record yet
        if (entry)
            reduced.reducedBusWords.push_back(nx::view::allocateWords(600));
        painter.calls = 0;
        nx::view::paintFrame(surface, {0, 0, 400, 200}, input);
        ASSERT_EQ(painter.calls, 1) << entry;
        // The band gets the capture's own full-rate array and its 4000 samples, not the reduced
        // words.
        EXPECT_EQ(painter.last.words, c.samples.get());
        EXPECT_EQ(painter.last.count, 4000u);
        EXPECT_EQ(painter.last.centre, 2000u);
        EXPECT_DOUBLE_EQ(painter.last.step, 0.05);
        EXPECT_EQ(painter.last.capture, &c);
    }
}

} // namespace
