/*
 * Drives paintFrame on a 400 by 137 surface through a FixedSource that hands over one FrameData,
 * then checks pixels and the FrameResult. Each test edits the fixture's capture, records, marks
 * and options, then calls paint, which wires them into the source and input with the grid off. The
 * tests cover selection colours, the trigger and marks placed past the capture, the decoded-row
 * painter hook, an empty capture, the choice between reduced and raw words by zoom, and the layers
 * of an empty view.
 */
#include "nx/view/frame.h"

#include "gui_app.h"

#include <gtest/gtest.h>

#include <memory>

using namespace nx::view;

namespace {

constexpr nx::ColorRef kGreen = 0x0000FF00;
constexpr nx::ColorRef kRed = nx::rgb(255, 0, 0);

// withData calls the callback at once with the fixture's data, so paintFrame sees exactly what the
// test set.
struct FixedSource : FrameSource {
    FrameData data;
    void withData(const std::function<void(const FrameData&)>& use) override { use(data); }
};

// Every sample holds the same word. The trigger sample may lie past the end, which one test relies
// on.
CaptureRecord captureOf(std::uint32_t count, std::uint32_t word, std::uint32_t trigger = 0)
{
    auto words = std::make_shared<std::uint32_t[]>(count);
    for (std::uint32_t i = 0; i < count; ++i) words[i] = word;
    CaptureRecord c;
    c.valid = 1;
    c.samples = words;
    c.sampleCount = count;
    c.triggerSample = trigger;
    return c;
}

// A single-member bus on that channel's bit, drawn in the given colour.
BusRecord signalOn(int channel, nx::ColorRef color = kGreen)
{
    BusRecord r;
    r.SetMembers(1u << channel);
    r.color = color;
    return r;
}

// The reduction of a 2048-sample capture at zoom 1/16 (16 samples per
// column, 384 words), every reduced word `word`, centred on sample 1024.
ReducedDisplay reducedAt16(std::uint32_t word)
{
    ReducedDisplay reduced;
    reduced.samplesPerPixel = 16;
    // 384 is 2048 / 16 columns times three words each, and 192 is sample 1024 mapped the same way
    // (1024 * 3 / 16).
    reduced.reducedCount = 384;
    reduced.reducedCentre = 192;
    reduced.reducedStep = 1.0 / 3;
    reduced.reducedWords = allocateWords(384);
    for (int i = 0; i < 384; ++i) reduced.reducedWords[i] = word;
    return reduced;
}

// A 400 x 137 view: the waveform area is y 37..137, centre x 200.
struct FrameFixture : ::testing::Test {
    FrameFixture() { ensureGuiApp(); }
    nx::Surface surface{400, 137};
    FixedSource source;
    // Default capture: 2048 samples with every channel high and the trigger at sample 1024.
    CaptureRecord capture = captureOf(2048, 0xFFFFFFFFu, 1024);
    std::vector<BusRecord> records;
    std::vector<MarkRecord> marks;
    FrameInput input;

    // Re-points the source and input at the fixture's members on every call, so a test may replace
    // the capture or marks between paints. showTrigger is left as the test set it.
    FrameResult paint()
    {
        source.data.capture = &capture;
        source.data.records = &records;
        input.source = &source;
        input.marks = &marks;
        input.options.showGrid = false;
        return paintFrame(surface, Rect{0, 0, 400, 137}, input);
    }
    nx::ColorRef at(int x, int y) const { return surface.pixel(x, y); }
};

} // namespace

// Rows step by 20 from y 37: the signal, the bus value row, then members 0 and 1. So y 38, 78 and
// 98 hit the high level of the signal and the two members, and selected ones are drawn in a colour
// other than kGreen.
TEST_F(FrameFixture, SelectedRecordAndMemberAreInverted)
{
    records.push_back(signalOn(0));
    records.back().selected = 1;
    BusRecord bus;
    bus.SetMembers(0x3);
    bus.expanded = 1;
    bus.members[1].selected = 1;
    records.push_back(bus);
    source.data.centreSample = 1024;
    const FrameResult r = paint();
    ASSERT_TRUE(r.hadData);
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(at(230, 38), 0x00FF00FFu);  // selected signal: magenta at the high level
    EXPECT_EQ(at(230, 78), kGreen);       // member 0 not selected
    EXPECT_EQ(at(230, 98), 0x00FF00FFu);  // member 1 selected
    EXPECT_EQ(r.scrollRows, 4);
    EXPECT_EQ(r.sampleCount, 2048u);
}

// Trigger sample 5000 is past a 100-sample capture, so it is drawn at sample 99. At one pixel a
// sample centred on 50, that is x 200 + 49 = 249, and its label shows in the header rows above.
TEST_F(FrameFixture, TriggerBeyondTheCaptureSitsOnTheLastSample)
{
    capture = captureOf(100, 0, 5000);
    source.data.centreSample = 50;
    paint();
    EXPECT_EQ(at(249, 120), kRed); // sample 99 is 49 pixels right of centre
    EXPECT_NE(at(248, 120), kRed);
    bool labelled = false;
    for (int x = 240; x < 260; ++x)
        for (int y = 0; y < 16; ++y) labelled = labelled || at(x, y) == kRed;
    EXPECT_TRUE(labelled);
}

// At zoom 10 the trigger lies beyond the 400-pixel width, and no red pixel appears anywhere, label
// included.
TEST_F(FrameFixture, TriggerOutsideTheAreaDrawsNothing)
{
    capture = captureOf(100, 0, 99);
    source.data.centreSample = 50;
    source.data.zoom = 10; // sample 99 at x 690
    paint();
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 137; ++y) ASSERT_NE(at(x, y), kRed) << x << "," << y;
}

// Marks outside the capture are clamped only for drawing: 5000 draws at sample 99 (x 249), -7 at
// sample 0 (x 150), and 60 at x 210. The records themselves stay unchanged, so a 10000-sample
// capture centred on 5000 later shows M1 at x 200.
TEST_F(FrameFixture, MarksBeyondTheCaptureAreDrawnOnTheLastSampleAndKeepTheirPositions)
{
    capture = captureOf(100, 0, 0);
    source.data.centreSample = 50;
    marks = {MarkRecord{5000, 0x00FFFF00, u"M1", 0}, MarkRecord{60, 0x0000FFFF, u"M2", 1},
             MarkRecord{-7, 0x00FF00FF, u"M3", 2}};
    // The trigger is hidden because its line at sample 0 would land on M3's column, x 150.
    input.options.showTrigger = false;
    paint();
    EXPECT_EQ(at(249, 120), 0x00FFFF00u); // sample 99
    EXPECT_EQ(at(210, 120), 0x0000FFFFu);
    EXPECT_EQ(at(150, 120), 0x00FF00FFu); // sample 0
    // A longer capture shows them where they were placed.
    const std::vector<MarkRecord> placed = marks;
    capture = captureOf(10000, 0, 0);
    source.data.centreSample = 5000;
    paint();
    EXPECT_EQ(marks, placed);
    EXPECT_EQ(at(200, 120), 0x00FFFF00u);
}

namespace {

// Records the bands it is asked to draw and fills them.
struct BandRecorder : DecodedRowPainter {
    struct Call {
        nx::Rect row;
        RowData data;
    };
    std::vector<Call> calls;
    // Only records flagged isIicData get a decoded row.
    bool hasDecodedRow(const BusRecord& r) const override { return r.isIicData != 0; }
    void draw(nx::Surface& s, const nx::Rect& row, const BusRecord&, const RowData& data) override
    {
        calls.push_back({row, data});
        // Fills the band with a colour nothing else draws, so the test can find it on the surface.
        s.fillRect(row, nx::rgb(1, 2, 3));
    }
};

} // namespace

// The reduced display holds bus words for only one record, so the decoded second record has none.
// The painter must still get the raw capture words, the count, the centre sample and the zoom as
// step. Its band is the third row, y 77 to 97.
TEST_F(FrameFixture, DecodedBandIsDrawnFromTheSamplesEvenBeforeItsRecordIsReduced)
{
    // Zoomed out and reduced for one record; a decoder line switched on
    // since has no reduced entry yet.
    capture = captureOf(2048, 0, 0);
    records.push_back(signalOn(0));
    records.push_back(signalOn(1));
    records.back().isIicData = 1;
    ReducedDisplay reduced = reducedAt16(0);
    reduced.reducedBusWords.push_back(allocateWords(384));
    source.data.reduced = &reduced;
    source.data.centreSample = 1024;
    source.data.zoom = 0.0625;
    BandRecorder bands;
    input.decoded = &bands;
    input.options.showTrigger = false;
    const FrameResult r = paint();
    ASSERT_EQ(r.rows.size(), 3u);
    ASSERT_EQ(bands.calls.size(), 1u);
    EXPECT_EQ(bands.calls[0].row, (nx::Rect{0, 77, 400, 97}));
    EXPECT_EQ(bands.calls[0].data.words, capture.samples.get());
    EXPECT_EQ(bands.calls[0].data.count, 2048u);
    EXPECT_EQ(bands.calls[0].data.centre, 1024u);
    EXPECT_EQ(bands.calls[0].data.step, 0.0625);
    EXPECT_EQ(at(220, 90), nx::rgb(1, 2, 3));
}

// A default CaptureRecord is not valid, so no rows are built and the waveform area stays
// background. The trigger line is still drawn at x 200.
TEST_F(FrameFixture, NoCaptureDrawsNoRowsButTheTriggerLine)
{
    capture = CaptureRecord{}; // 2048 samples, trigger 1024, no data
    records.push_back(signalOn(0));
    const FrameResult r = paint();
    EXPECT_FALSE(r.hadData);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(at(200, 120), kRed);
    EXPECT_EQ(at(230, 38), 0u); // background, no waveform
}

// At zoom 1/16, matching reducedAt16's 16 samples a column, the frame draws the reduced words,
// which are all high. At 1/8 it uses the raw samples, which are all low, so the trace sits 17
// pixels lower at y 55.
TEST_F(FrameFixture, DenseDataIsDrawnFromTheReducedWords)
{
    capture = captureOf(2048, 0, 0); // raw samples all low
    records.push_back(signalOn(0));
    ReducedDisplay reduced = reducedAt16(0xFFFFFFFFu); // reduced all high
    source.data.reduced = &reduced;
    source.data.centreSample = 1024;
    input.options.showTrigger = false;

    source.data.zoom = 0.0625;
    paint();
    EXPECT_EQ(at(220, 38), kGreen); // high: reduced data
    source.data.zoom = 0.125;
    paint();
    EXPECT_EQ(at(220, 38 + 17), kGreen); // low: raw samples
    EXPECT_NE(at(220, 38), kGreen);
}

// With no records, the header above y 37 keeps the button-face colour and the area from y 37 takes
// the background option. The axis tick at the centre column lies in the last header row.
TEST_F(FrameFixture, LayersOfAnEmptyView)
{
    input.options.backgroundColor = nx::rgb(10, 20, 30);
    const FrameResult r = paint();
    EXPECT_EQ(r.areas.wave, (Rect{0, 37, 400, 137}));
    EXPECT_EQ(at(5, 5), nx::sys::btnFace);        // header strip
    EXPECT_EQ(at(5, 130), nx::rgb(10, 20, 30));   // waveform background
    EXPECT_EQ(at(200, 36), nx::rgb(0, 0, 0));     // centre tick of the axis
}
