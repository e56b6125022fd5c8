// The difference marks of a comparison drawn by the frame: the fill covers
// exactly the columns of the differing stretches (by hand at known zooms,
// and against a sample-by-sample reference at zoomed-out levels where
// stretches share columns), the band runs under every row of a differing
// channel, the traces stay on top, and marks of another capture draw nothing.
#include "nx/view/difference_marks.h"
#include "nx/view/frame.h"

#include "gui_app.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

using namespace nx::view;

namespace {

constexpr nx::ColorRef kGreen = 0x0000FF00;

struct FixedSource : FrameSource {
    FrameData data;
    void withData(const std::function<void(const FrameData&)>& use) override { use(data); }
};

CaptureRecord lowCapture(std::uint32_t count)
{
    auto words = std::make_shared<std::uint32_t[]>(count); // every channel low
    CaptureRecord c;
    c.valid = 1;
    c.samples = words;
    c.sampleCount = count;
    c.triggerSample = 0;
    return c;
}

BusRecord signalOn(int channel)
{
    BusRecord r;
    r.SetMembers(1u << channel);
    r.color = kGreen;
    return r;
}

// A 400 x 137 view (waveform area y 37..137, centre x 200) with rows:
// channel 3, channel 4, a bus of channels 5 and 6 expanded (its value row,
// then member 5 and member 6). Every channel is low and the background black.
struct DifferenceFixture : ::testing::Test {
    DifferenceFixture()
    {
        ensureGuiApp();
        records.push_back(signalOn(3));
        records.push_back(signalOn(4));
        BusRecord bus;
        bus.SetMembers((1u << 5) | (1u << 6));
        bus.expanded = 1;
        bus.color = kGreen;
        records.push_back(bus);
        marks.samples = capture.samples;
    }
    nx::Surface surface{400, 137};
    FixedSource source;
    CaptureRecord capture = lowCapture(2048);
    std::vector<BusRecord> records;
    DifferenceMarks marks;
    FrameInput input;

    FrameResult paint(std::uint32_t centre, double zoom, const DifferenceMarks* with)
    {
        source.data.capture = &capture;
        source.data.records = &records;
        source.data.centreSample = centre;
        source.data.zoom = zoom;
        input.source = &source;
        input.options.showGrid = false;
        input.options.showTrigger = false;
        input.differences = with;
        return paintFrame(surface, Rect{0, 0, 400, 137}, input);
    }
    void differ(int channel, std::vector<SampleStretch> stretches)
    {
        marks.channels |= 1u << channel;
        marks.stretches[static_cast<std::size_t>(channel)] = std::move(stretches);
    }
    nx::ColorRef at(int x, int y) const { return surface.pixel(x, y); }
    // Paints with and without the marks; the first is kept in `plain`.
    FrameResult paintBoth(std::uint32_t centre, double zoom)
    {
        paint(centre, zoom, nullptr);
        plain = surface.image()->copy();
        return paint(centre, zoom, &marks);
    }
    // The columns of the waveform area the marks changed on a row, at its middle.
    std::string filled(const RowSlot& row) const
    {
        std::string columns;
        for (int x = 0; x < 400; ++x)
            columns += surface.image()->pixel(x, row.top + 8) != plain.pixel(x, row.top + 8) ? '#' : '.';
        return columns;
    }
    QImage plain;
};

// Columns [from, to) of 400 marked.
std::string columnsOf(std::initializer_list<std::pair<int, int>> spans)
{
    std::string columns(400, '.');
    for (auto [from, to] : spans)
        for (int x = from; x < to; ++x)
            columns[static_cast<std::size_t>(x)] = '#';
    return columns;
}

} // namespace

TEST_F(DifferenceFixture, FillCoversExactlyTheDifferingStretchesAtKnownZooms)
{
    struct Case {
        const char* what;
        std::uint32_t centre;
        double zoom;
        std::vector<SampleStretch> stretches;
        std::string columns;
    };
    const Case cases[] = {
        // One pixel a sample: sample p at x 200 + p - 1024.
        {"one pixel a sample", 1024, 1.0, {{1000, 1001}, {1030, 1040}, {1041, 1043}},
         columnsOf({{176, 177}, {206, 216}, {217, 219}})},
        {"cut at both edges of the area", 1024, 1.0, {{0, 900}, {1200, 2048}}, columnsOf({{0, 76}, {376, 400}})},
        // Four pixels a sample: a one-sample gap stays open.
        {"four pixels a sample", 1024, 4.0, {{1020, 1022}, {1023, 1024}, {1060, 1100}},
         columnsOf({{184, 192}, {196, 200}, {344, 400}})},
        // A quarter pixel a sample: stretches in one column or touching ones
        // make one run, a gap of a whole column stays.
        {"four samples a pixel", 1024, 0.25, {{1024, 1025}, {1026, 1027}, {1028, 1029}, {1040, 1044}},
         columnsOf({{200, 202}, {204, 205}})},
    };
    for (const Case& c : cases) {
        marks = DifferenceMarks{};
        marks.samples = capture.samples;
        differ(4, c.stretches);
        const FrameResult r = paintBoth(c.centre, c.zoom);
        ASSERT_EQ(r.rows.size(), 5u);
        EXPECT_EQ(filled(r.rows[1]), c.columns) << c.what;
        EXPECT_EQ(filled(r.rows[0]), std::string(400, '.')) << c.what; // channel 3 agrees
    }
}

TEST_F(DifferenceFixture, BandRunsUnderEveryRowOfADifferingChannelAndTheTraceStaysOnTop)
{
    differ(5, {{1100, 1110}});
    differ(6, {{1150, 1152}});
    const FrameResult r = paintBoth(1024, 1.0);
    ASSERT_EQ(r.rows.size(), 5u);
    ASSERT_EQ(r.rows[2].kind, RowKind::Bus);
    ASSERT_EQ(r.rows[3].kind, RowKind::Member);
    ASSERT_EQ(r.rows[4].kind, RowKind::Member);
    // The bus row shows both members' stretches, each member row its own.
    EXPECT_EQ(filled(r.rows[2]), columnsOf({{276, 286}, {326, 328}}));
    const int member5 = records[2].members[r.rows[3].member].channel == 5 ? 3 : 4;
    EXPECT_EQ(filled(r.rows[member5]), columnsOf({{276, 286}}));
    EXPECT_EQ(filled(r.rows[7 - member5]), columnsOf({{326, 328}}));
    for (int i = 0; i < 5; ++i) {
        const RowSlot& row = r.rows[static_cast<std::size_t>(i)];
        const int bottom = row.top + row.height - 1;
        // The band: the whole width under differing rows, nothing under the others.
        if (i >= 2) {
            EXPECT_NE(at(10, bottom), 0u) << "row " << i;
            EXPECT_NE(at(390, bottom), 0u) << "row " << i;
            const int inside = i == 7 - member5 ? 326 : 280; // in a stretch of the row's channels
            EXPECT_NE(at(10, bottom), at(inside, bottom)) << "row " << i; // the fill shows over the band too
        } else {
            EXPECT_EQ(at(10, bottom), 0u) << "row " << i;
        }
    }
    // The low level of a differing signal is drawn over the fill and the band.
    const RowSlot& member = r.rows[static_cast<std::size_t>(member5)];
    EXPECT_EQ(at(280, member.top + 18), kGreen);
    EXPECT_EQ(at(10, member.top + 18), kGreen);
}

TEST_F(DifferenceFixture, MarksOfAnotherCaptureOrNoneDrawNothing)
{
    differ(3, {{1000, 1100}});
    differ(4, {{0, 2048}});
    paint(1024, 1.0, nullptr);
    plain = surface.image()->copy();

    // The same numbers, compared on another capture's samples.
    const CaptureRecord other = lowCapture(2048);
    marks.samples = other.samples;
    paint(1024, 1.0, &marks);
    EXPECT_EQ(*surface.image(), plain);

    // Its capture gone: its place may be taken by another array.
    marks.samples = std::weak_ptr<const std::uint32_t[]>{};
    paint(1024, 1.0, &marks);
    EXPECT_EQ(*surface.image(), plain);

    marks.samples = capture.samples;
    paint(1024, 1.0, &marks);
    EXPECT_NE(*surface.image(), plain);
}

// Zoomed out, thousands of stretches share columns: the fill is the union of
// every differing sample's column, as a sample-by-sample walk finds it.
TEST_F(DifferenceFixture, ZoomedOutFillIsTheColumnsOfEveryDifferingSample)
{
    capture = lowCapture(1u << 20);
    std::mt19937 rng(5);
    std::vector<SampleStretch> stretches;
    for (std::uint64_t s = rng() % 50; s < capture.sampleCount;) {
        const std::uint64_t end = std::min<std::uint64_t>(s + 1 + rng() % (rng() % 4 == 0 ? 3000 : 3), capture.sampleCount);
        stretches.push_back({s, end});
        s = end + 1 + (rng() % 8 == 0 ? rng() % 20000 : rng() % 40);
    }
    for (double zoom : {1.0 / 4096, 1.0 / 1000, 1.0 / 64, 0.3, 1.0, 3.0}) {
        for (std::uint32_t centre : {0u, 1u << 19, (1u << 20) - 1}) {
            marks = DifferenceMarks{};
            marks.samples = capture.samples;
            differ(4, stretches);
            const FrameResult r = paintBoth(centre, zoom);
            const Horizontal h{centre, zoom, 200};
            std::string want(400, '.');
            for (const SampleStretch& st : stretches) {
                for (std::uint64_t p = st.first; p < st.end; ++p) {
                    const int x = sampleToX(h, static_cast<std::int64_t>(p));
                    const int next = std::max(sampleToX(h, static_cast<std::int64_t>(p) + 1), x + 1);
                    for (int k = std::max(x, 0); k < std::min(next, 400); ++k)
                        want[static_cast<std::size_t>(k)] = '#';
                }
            }
            EXPECT_EQ(filled(r.rows[1]), want) << "zoom " << zoom << " centre " << centre;
        }
    }
}
