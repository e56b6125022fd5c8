// The view's bands of the decoder framework's instances: where they sit
// among the rows, the frames painted into them from a capture of the
// protocols scene, the name pane's titles, a deep capture decoded off the
// paint, and a workspace saved and loaded again bringing the same bands back.
#include <nx/decoders/DecodedBands.h>
#include <nx/decoders/DecoderLineInfo.h>
#include <nx/decoders/ProtocolBandPainter.h>
#include <nx/decoders/ProtocolBands.h>
#include <nx/namepane/name_rows.h>
#include <nx/protocols/registry.h>
#include <nx/protocols/run.h>
#include <nx/sim/signals.h>
#include <nx/view/frame.h>
#include <nx/workspace/Workspace.h>

#include <nx/acquisition/CNXDoc.h>
#include <nx/measure/CMeasure.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace {

using namespace nx::decoders;
using nx::protocols::Frame;
using nx::protocols::Frames;
using nx::view::RowKind;
namespace pc = nx::sim::protocol_channel;

constexpr nx::ColorRef kGreen = nx::rgb(10, 200, 250); // the band colour, none of the rows'

void ensureApp()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "protocol-bands-test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
}

// The protocols scene sampled at 2 MS/s.
CaptureRecord sceneCapture(std::uint32_t count)
{
    auto words = std::make_shared<std::uint32_t[]>(count);
    for (std::uint32_t i = 0; i < count; ++i)
        words[i] = nx::sim::signalLevels(nx::sim::Scene::Protocols, static_cast<std::int64_t>(i) * 500'000);
    CaptureRecord c;
    c.valid = 1;
    c.samples = words;
    c.sampleCount = count;
    c.rateIndex = 17; // 2MS/s
    return c;
}

BusRecord single(int channel)
{
    BusRecord r;
    r.SetMembers(1u << channel);
    r.isUserBus = 0;
    return r;
}

int pixels(const nx::Surface& s, nx::ColorRef c, const nx::Rect& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += s.pixel(x, y) == c;
    return n;
}

const char kCan[] = "can:rx=A7,bitrate=125000";

struct FixedSource : nx::view::FrameSource {
    nx::view::FrameData data;
    void withData(const std::function<void(const nx::view::FrameData&)>& use) override { use(data); }
};

} // namespace

TEST(ProtocolBandPlaces, UnderTheRowOfTheFirstInputOrAtTheEnd)
{
    const std::vector<BusRecord> records{single(0) /*A0*/, single(pc::kCanRx), single(pc::kLinRx)};
    BusRecord bus;
    bus.SetMembers(0x0000000Fu);
    std::vector<BusRecord> withBus = records;
    withBus.insert(withBus.begin(), bus);

    struct Case {
        const char* spec;
        bool enabled;
        int place; // in `records`; -1: at the end
    };
    const Case cases[] = {
        {"can:rx=A7,bitrate=125000", true, 1},
        {"lin:rx=A8,baud=19200", false, -2},        // switched off: no band
        {"lin:rx=A8,baud=19200", true, 2},
        {"onewire:io=A10", true, -1},               // its line is not shown on its own
        {"parallel:clk=B8,data=A0+B0", true, -1},   // clk first: not shown
        {"uart:rx=A0,baud=9600", true, 0},
        {"text:on=UART", true, 0},                  // under the band it reads
    };
    DecoderSettings s;
    for (const Case& c : cases)
        s.protocols.push_back({c.spec, 0x0000FF00, c.enabled});
    const auto bands = bandInstances(s);
    std::vector<int> expected;
    for (const Case& c : cases)
        if (c.enabled)
            expected.push_back(c.place);
    ASSERT_EQ(bands.size(), expected.size());
    EXPECT_EQ(bandPlaces(bands, records), expected);
    EXPECT_EQ(bands[0].instance.name, "CAN");
    EXPECT_EQ(bands[1].instance.name, "LIN");
    // A bus holding the channel does not take the band: A0 then only has its own row.
    std::vector<int> shifted;
    for (int p : expected)
        shifted.push_back(p < 0 ? p : p + 1);
    EXPECT_EQ(bandPlaces(bands, withBus), shifted);

    // Two instances with one name give no bands (the table says why).
    s.protocols.push_back({"can:rx=A9,bitrate=125000,name=Body", 0, true});
    s.protocols.push_back({"lin:rx=A9,baud=9600,name=Body", 0, true});
    EXPECT_TRUE(bandInstances(s).empty());
}

TEST(ProtocolBandPainter, LabelsShortenToWhatFits)
{
    const auto* can = nx::protocols::findProtocol("can");
    ASSERT_NE(can, nullptr);
    Frames frames;
    Frame id;
    id.kind = static_cast<std::uint8_t>(can->kindIndex("id"));
    id.value = 0x123;
    id.bits = 11;
    id.flags = 1u << 0; // extended
    ASSERT_EQ(can->flags[0], "extended");
    EXPECT_EQ(frameLabels(*can, frames, id),
              (std::vector<QString>{QStringLiteral("id 0x123 extended"), QStringLiteral("id 0x123"),
                                    QStringLiteral("0x123")}));
    Frame sof;
    sof.kind = static_cast<std::uint8_t>(can->kindIndex("sof"));
    EXPECT_EQ(frameLabels(*can, frames, sof), std::vector<QString>{QStringLiteral("sof")});
    EXPECT_FALSE(troubleFrame(*can, id)); // extended describes, it does not report a fault
    Frame crc;
    crc.flags = 1u << static_cast<unsigned>(std::find(can->flags.begin(), can->flags.end(), "crc-error") -
                                            can->flags.begin());
    EXPECT_TRUE(troubleFrame(*can, crc));
}

TEST(ProtocolBandPainter, NarrowFramesMergeIntoBlocksAndKeepTheTroubleColour)
{
    ensureApp();
    const auto* can = nx::protocols::findProtocol("can");
    Frames frames;
    // Two runs of one-sample frames, the second holding a CRC error, and one
    // wide frame that overlaps the end of the first run.
    for (std::uint32_t s = 100; s < 140; ++s)
        frames.rows.push_back({0x5A, s, s, 0, 0, 3, 8});
    frames.rows.push_back({0x5A, 139, 600, 0, 0, 3, 8});
    for (std::uint32_t s = 1000; s < 1040; ++s)
        frames.rows.push_back({0x5A, s, s, s == 1020 ? 1u << 2 : 0u, 0, 3, 8});
    ASSERT_EQ(can->flags[2], "crc-error");
    const auto reach = frameReach(frames);
    EXPECT_EQ(reach[40], 600u); // the wide frame's end carries on
    EXPECT_EQ(reach[39], 139u);
    nx::Surface s(400, 20);
    s.fillRect({0, 0, 400, 20}, 0);
    // 0.25 pixels a sample, sample 600 at the centre.
    paintProtocolBand(s, {0, 0, 400, 20}, *can, frames, reach, 600, 0.25, kGreen);
    // The first run: x 75..85, merged with the wide frame it runs into; the
    // second run x 300..310 in red.
    EXPECT_GT(pixels(s, kGreen, {75, 0, 85, 20}), 20);
    EXPECT_EQ(pixels(s, kBandTroubleColor, {0, 0, 290, 20}), 0);
    EXPECT_GT(pixels(s, kBandTroubleColor, {298, 0, 312, 20}), 20);
    EXPECT_EQ(pixels(s, kGreen, {296, 0, 400, 20}), 0);
}

class ProtocolBandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        settings.protocols = {{kCan, kGreen, true}};
        records = {single(pc::kCanRx), single(pc::kLinRx)};
    }

    // The view's frame with the bands, and the name pane's rows beside it.
    nx::view::FrameResult paint(nx::Surface& s, DecodedBands& bands, const CaptureRecord& c, std::uint32_t centre,
                                double zoom)
    {
        FixedSource source;
        source.data = {&c, nullptr, &records, centre, zoom};
        nx::view::FrameInput input;
        input.source = &source;
        input.decoded = &bands;
        input.options.showGrid = false;
        input.options.showTrigger = false;
        return nx::view::paintFrame(s, {0, 0, kWidth, 200}, input);
    }

    // The reference: the instance decoded on its own.
    Frames reference(const CaptureRecord& c) const
    {
        std::string error;
        auto inst = nx::protocols::parseInstance(kCan, error);
        std::vector<nx::protocols::Instance> list{*inst};
        EXPECT_TRUE(nx::protocols::nameInstances(list, {}, error));
        auto out = nx::protocols::decodeInstances(list, {c.samples.get(), c.sampleCount}, 500e-9);
        EXPECT_TRUE(out[0].error.empty()) << out[0].error;
        return std::move(out[0].frames);
    }

    // Every frame in view at least 16 pixels wide shows its top edge in the
    // band's colour, red when it reports a fault; returns how many.
    int checkFrames(const nx::Surface& s, const nx::view::RowSlot& band, const nx::view::ViewAreas& a,
                    const Frames& frames, std::uint32_t centre, double zoom, int* trouble)
    {
        const auto* can = nx::protocols::findProtocol("can");
        const int cx = nx::view::centreX(a.wave);
        int checked = 0;
        for (const Frame& f : frames.rows) {
            const int x0 = static_cast<int>(cx + (static_cast<double>(f.start) - centre) * zoom);
            const int x1 = static_cast<int>(cx + (static_cast<double>(f.end) + 1 - centre) * zoom);
            if (x1 - x0 < 16 || x0 < a.wave.left || x1 > a.wave.right)
                continue;
            const bool bad = troubleFrame(*can, f);
            const nx::ColorRef want = bad ? kBandTroubleColor : kGreen;
            EXPECT_EQ(s.pixel((x0 + x1) / 2, band.top + 2), want) << "frame " << can->kinds[f.kind] << " at " << f.start << ".." << f.end << " x " << x0 << ".." << x1;
            *trouble += bad;
            ++checked;
        }
        return checked;
    }

    static constexpr int kWidth = 1000;
    DecoderSettings settings;
    std::vector<BusRecord> records;
};

TEST_F(ProtocolBandsTest, ACanBandShowsItsFramesUnderItsLineAndGoesWhenSwitchedOff)
{
    const CaptureRecord c = sceneCapture(40000); // 20 ms: every frame of the scene once
    const Frames frames = reference(c);
    ASSERT_FALSE(frames.rows.empty());
    DecodedBands bands(settings, {});
    DecoderLineInfo info(settings);

    // Centred on the frame with the CRC error, two pixels a bit.
    const auto* can = nx::protocols::findProtocol("can");
    const auto bad = std::find_if(frames.rows.begin(), frames.rows.end(),
                                  [&](const Frame& f) { return troubleFrame(*can, f); });
    ASSERT_NE(bad, frames.rows.end());
    const std::uint32_t centre = bad->start;
    const double zoom = 0.125;
    nx::Surface s(kWidth, 200);
    const auto result = paint(s, bands, c, centre, zoom);
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.rows[0].kind, RowKind::Signal);
    EXPECT_EQ(result.rows[1].kind, RowKind::Band);
    EXPECT_EQ(result.rows[1].member, 0);
    EXPECT_EQ(result.rows[2].kind, RowKind::Signal);
    int trouble = 0;
    EXPECT_GT(checkFrames(s, result.rows[1], result.areas, frames, centre, zoom, &trouble), 5);
    EXPECT_GE(trouble, 1);
    // Nothing of the band's colour outside its row.
    const auto& band = result.rows[1];
    EXPECT_EQ(pixels(s, kGreen, {0, result.areas.wave.top, kWidth, band.top}) +
                  pixels(s, kGreen, {0, band.top + band.height, kWidth, 200}),
              0);

    // The name pane lays out the same rows and titles the band by the instance.
    nx::Surface pane(200, 200);
    nx::namepane::NameRowsInput names;
    names.decoders = &info;
    std::vector<BusRecord> paneRecords = records;
    const auto placed = nx::namepane::drawNameRows(pane, {0, result.areas.wave.top, 200, 200}, paneRecords, names);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[1].kind, RowKind::Band);
    EXPECT_EQ(placed[1].top, band.top);
    EXPECT_EQ(info.bandTitle(0), QStringLiteral("CAN"));

    // Switched off: the band goes, in the pane too.
    settings.protocols[0].enabled = false;
    s.fillRect({0, 0, kWidth, 200}, 0);
    const auto off = paint(s, bands, c, centre, zoom);
    ASSERT_EQ(off.rows.size(), 2u);
    EXPECT_EQ(off.rows[1].kind, RowKind::Signal);
    EXPECT_EQ(pixels(s, kGreen, {0, 0, kWidth, 200}), 0);
    EXPECT_EQ(nx::namepane::drawNameRows(pane, {0, 40, 200, 200}, paneRecords, names).size(), 2u);
}

TEST_F(ProtocolBandsTest, ZoomAndScrollMoveTheFrames)
{
    const CaptureRecord c = sceneCapture(40000);
    const Frames frames = reference(c);
    DecodedBands bands(settings, {});
    for (const auto& [centre, zoom] : {std::pair{frames.rows[0].start + 400u, 0.5},
                                       std::pair{frames.rows[0].start + 2000u, 0.25},
                                       std::pair{frames.rows[5].start, 1.0}}) {
        nx::Surface s(kWidth, 200);
        s.fillRect({0, 0, kWidth, 200}, 0);
        const auto result = paint(s, bands, c, centre, zoom);
        ASSERT_EQ(result.rows.size(), 3u);
        int trouble = 0;
        EXPECT_GT(checkFrames(s, result.rows[1], result.areas, frames, centre, zoom, &trouble), 2)
            << centre << " " << zoom;
    }
}

TEST_F(ProtocolBandsTest, ADeepCaptureIsDecodedOffThePaint)
{
    std::atomic<int> repaints{0};
    DecodedBands bands(settings, [&] { ++repaints; });
    const CaptureRecord c = sceneCapture(kInlineBandSamples + 40000);
    const Frames frames = reference(c);
    const std::uint32_t centre = frames.rows[0].start + 400;
    nx::Surface s(kWidth, 200);
    s.fillRect({0, 0, kWidth, 200}, 0);
    auto result = paint(s, bands, c, centre, 0.5);
    ASSERT_EQ(result.rows.size(), 3u);
    bands.waitIdle();
    EXPECT_EQ(repaints.load(), 1);
    EXPECT_FALSE(bands.preparing());
    s.fillRect({0, 0, kWidth, 200}, 0);
    result = paint(s, bands, c, centre, 0.5);
    int trouble = 0;
    EXPECT_GT(checkFrames(s, result.rows[1], result.areas, frames, centre, 0.5, &trouble), 2);
    // Drawn again from what was found: no second decode.
    EXPECT_FALSE(bands.preparing());
    EXPECT_EQ(repaints.load(), 1);
}

TEST_F(ProtocolBandsTest, AWorkspaceSavedAndLoadedBringsTheBandBack)
{
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / "nx_protocol_bands_test.wnx";
    struct Owned {
        Owned()
        {
            doc.initialiseSettings(0);
            doc.addDefaultBus();
        }
        nx::workspace::WorkspaceOwners owners() { return {&doc, &measure, &view, &side}; }
        CNXDoc doc;
        CMeasure measure;
        nx::view::ViewOptions view;
        nx::workspace::WorkspaceSide side;
    };
    Owned saved;
    saved.doc.decoderSettings().protocols = settings.protocols;
    std::string error;
    ASSERT_TRUE(nx::workspace::SaveWorkspace(saved.owners(), file, &error)) << error;
    Owned loaded;
    ASSERT_EQ(nx::workspace::LoadWorkspace(loaded.owners(), file), nx::workspace::LoadResult::Loaded);
    fs::remove(file);
    // The band is no record of the layout's list.
    EXPECT_EQ(loaded.doc.lockDisplayData().displayedBuses().size(), 1u);

    const CaptureRecord c = sceneCapture(40000);
    const Frames frames = reference(c);
    const std::uint32_t centre = frames.rows[0].start + 400;
    DecodedBands before(saved.doc.decoderSettings(), {});
    DecodedBands after(loaded.doc.decoderSettings(), {});
    nx::Surface a(kWidth, 200), b(kWidth, 200);
    const auto ra = paint(a, before, c, centre, 0.5);
    const auto rb = paint(b, after, c, centre, 0.5);
    ASSERT_EQ(rb.rows.size(), 3u);
    EXPECT_EQ(rb.rows[1].kind, RowKind::Band);
    EXPECT_TRUE(*a.image() == *b.image());
    int trouble = 0;
    EXPECT_GT(checkFrames(b, rb.rows[1], rb.areas, frames, centre, 0.5, &trouble), 2);
}
