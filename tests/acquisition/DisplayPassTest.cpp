// The display pass: take-over, display commands 15 to 19, publication and
// the reduction hook.
#include "Support.h"

#include <functional>

using nx::kMsgRepaintNames;

namespace {
// One device index for the settings, the backend's presence flag and every scripted capture in
// these tests.
constexpr std::uint16_t kDevice = 3;

// Display preparer that records each call and its arguments. Tests use it to check when a
// reduction ran, which samples, zoom and bus masks it saw, and whether its result was installed,
// recentred or replaced.
class RecordingPreparer final : public nx::DisplayPreparer {
public:
    // The masks are copied because a span does not own its elements. Only the sample pointer is
    // kept, which is enough to compare with the shown capture afterwards. duringPrepare runs last,
    // so a test acts from inside a rebuild after the arguments are recorded.
    bool prepare(const CaptureRecord& capture, double zoom, std::span<const std::uint32_t> masks) override
    {
        ++prepares;
        lastZoom = zoom;
        lastMasks.assign(masks.begin(), masks.end());
        preparedWords = capture.samples.get();
        // Code set here runs while the display pass is inside its rebuild, which lets a test make
        // the device thread or a workspace load race with it.
        if (duringPrepare)
            duringPrepare();
        return answer;
    }
    void install(std::uint32_t centre, double zoom) override
    {
        ++installs;
        installedCentre = centre;
        installedZoom = zoom;
    }
    void releaseRetired() override { ++releases; }
    // Each recentre is appended, so coalescing shows up as a single entry: two SetCentre commands
    // in one pass leave only 20 here.
    void recentre(std::uint32_t centre) override { recentred.push_back(centre); }
    // Holds the record count given on each replacement; the workspace-load test expects one call
    // carrying 2.
    void recordsReplaced(std::size_t count) override { replacedWith.push_back(count); }

    // The value prepare returns; it stays true unless a test changes it.
    bool answer = true;
    int prepares = 0, installs = 0, releases = 0;
    double lastZoom = 0, installedZoom = 0;
    std::uint32_t installedCentre = 0;
    const std::uint32_t* preparedWords = nullptr;
    std::vector<std::uint32_t> lastMasks;
    std::vector<std::uint32_t> recentred;
    std::vector<std::size_t> replacedWith;
    // Empty by default. A hook may clear itself so it fires only once, as the workspace-load test
    // does.
    std::function<void()> duringPrepare;
};

class DisplayPassTest : public nxtest::ScriptedTest {
protected:
    // Wires the document to the recording sink and preparer, gives it one default bus, and marks
    // the device present, so display passes run with or without a capture.
    void SetUp() override
    {
        ScriptedTest::SetUp();
        doc.setMessageSink(&sink);
        doc.setDisplayPreparer(&preparer);
        doc.initialiseSettings(kDevice);
        // This bus gives the empty state its single displayed bus and gives a reduction the mask
        // 0xFFFFFFFF.
        doc.addDefaultBus();
        backend->setPresent(kDevice, true);
    }
    // One capture of `depthIndex` through a device pass.
    void capture(std::uint16_t depthIndex, std::uint32_t seed)
    {
        // The first pass applies the depth, so settings().depth already has the new length when
        // the pattern is built; the second pass fetches the capture. Index 0 gives 2048 samples, 1
        // gives 10240, and 5 gives about 1M.
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, depthIndex));
        doc.runDevicePass();
        scriptCapture(kDevice, nxtest::pattern(doc.settings().depth, seed));
        doc.runDevicePass();
    }

    // Declared before doc, so the document is destroyed first and never outlives the sink or
    // preparer it points to.
    nxtest::RecordingSink sink;
    RecordingPreparer preparer;
    CNXDoc doc;
};
} // namespace

TEST_F(DisplayPassTest, InitialShownCaptureIsEmptyWithAWellDefinedLength)
{
    // A pass with nothing queued returns 0. The shown record is invalid yet still has 2048 samples
    // with its trigger at 1024.
    EXPECT_EQ(doc.runDisplayPass(), 0);
    auto view = doc.lockDisplayData();
    EXPECT_EQ(view.shownCapture().valid, 0);
    EXPECT_EQ(view.shownCapture().sampleCount, 2048u);
    EXPECT_EQ(view.shownCapture().triggerSample, 1024u);
    EXPECT_EQ(view.displayedBuses().size(), 1u);
}

TEST_F(DisplayPassTest, ZoomCommandsCoalesceAndPublish)
{
    // Two ZoomIn commands in one pass coalesce: 1 becomes 2, not 4. Two ZoomOut commands in
    // separate passes go 2 to 1 to 0.5, and no rebuild is left pending or run.
    doc.queueDisplayCommand(EngineCommand::make(nx::op::ZoomIn));
    doc.queueDisplayCommand(EngineCommand::make(nx::op::ZoomIn));
    EXPECT_EQ(doc.runDisplayPass(), 1);
    EXPECT_EQ(doc.zoom(), 2.0); // one doubling
    EXPECT_EQ(doc.prepareNeeded(), 0);
    doc.queueDisplayCommand(EngineCommand::make(nx::op::ZoomOut));
    doc.runDisplayPass();
    doc.queueDisplayCommand(EngineCommand::make(nx::op::ZoomOut));
    doc.runDisplayPass();
    EXPECT_EQ(doc.zoom(), 0.5);
    EXPECT_EQ(preparer.prepares, 0); // above 0.1: no reduction
}

TEST_F(DisplayPassTest, NewShortCaptureMovesTheCentreToItsLastSample)
{
    // The centre is set to 500000 inside a 1M capture. The 2048-sample capture that follows ends
    // at 2047, before the old centre, and the centre moves there.
    capture(5, 1); // 1M samples
    doc.runDisplayPass();
    doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, 500000));
    doc.runDisplayPass();
    EXPECT_EQ(doc.centreSample(), 500000u);
    capture(0, 2); // 2K samples
    doc.runDisplayPass();
    EXPECT_EQ(doc.centreSample(), 2047u);
    EXPECT_EQ(doc.shownSampleCount(), 2048u);
}

TEST_F(DisplayPassTest, SetZoomCentresTheCaptureAndReducesWhenDense)
{
    // SetZoom 1/16 on 10240 samples centres at 10240 / 2 = 5120. At this dense zoom, one full
    // cycle runs: prepare, install at 5120, then release. The default bus supplies the all-ones
    // mask, and the shown samples are the same array prepare received.
    capture(1, 5); // 10240 samples
    doc.queueDisplayCommand(EngineCommand::withValue(nx::op::SetZoom, 1.0 / 16));
    EXPECT_EQ(doc.runDisplayPass(), 1);
    EXPECT_EQ(doc.centreSample(), 5120u);
    EXPECT_EQ(preparer.prepares, 1);
    EXPECT_EQ(preparer.installs, 1);
    EXPECT_EQ(preparer.releases, 1);
    EXPECT_EQ(preparer.lastZoom, 1.0 / 16);
    EXPECT_EQ(preparer.installedCentre, 5120u);
    EXPECT_EQ(preparer.lastMasks, std::vector<std::uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(doc.zoom(), 1.0 / 16);
    auto view = doc.lockDisplayData();
    EXPECT_EQ(view.shownCapture().samples.get(), preparer.preparedWords);
}

TEST_F(DisplayPassTest, SetCentreRedrawsWithoutRebuilding)
{
    // Both centre commands fold into the last one, 20. It reaches the preparer only through
    // recentre, with no prepare.
    doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, 10));
    doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, 20));
    EXPECT_EQ(doc.runDisplayPass(), 1);
    EXPECT_EQ(doc.centreSample(), 20u);
    EXPECT_EQ(preparer.recentred, std::vector<std::uint32_t>{20});
    EXPECT_EQ(preparer.prepares, 0);
}

TEST_F(DisplayPassTest, BusListIsHandedOnAtTheNextRebuild)
{
    // The display pass swaps in the queued list, posts one name-repaint message and clears the
    // changed flag; the second bus keeps its mask 0x30.
    CNXSignal edited;
    edited.AddBus(0x3, 0, 1, 2);
    edited.AddBus(0x30, 0, 1, 2);
    doc.queueBusList(edited);
    EXPECT_EQ(doc.runDisplayPass(), 1);
    EXPECT_EQ(sink.only(kMsgRepaintNames).size(), 1u);
    EXPECT_EQ(doc.busListChanged(), 0);
    auto view = doc.lockDisplayData();
    ASSERT_EQ(view.displayedBuses().size(), 2u);
    EXPECT_EQ(view.displayedBuses().at(1)->channelMask, 0x30u);
}

TEST_F(DisplayPassTest, ReductionSeesTheListAboutToBeShown)
{
    // The bus list and a dense zoom arrive in one pass, and prepare sees the queued list's single
    // mask 0x5 rather than the default bus's.
    capture(0, 9);
    CNXSignal edited;
    edited.AddBus(0x5, 0, 1, 2);
    doc.queueBusList(edited);
    doc.queueDisplayCommand(EngineCommand::withValue(nx::op::SetZoom, 0.05));
    doc.runDisplayPass();
    EXPECT_EQ(preparer.lastMasks, std::vector<std::uint32_t>{0x5u});
}

TEST_F(DisplayPassTest, NoReductionWithoutSamplesButTheBusListStillArrives)
{
    // Without samples, zoom 0.01 is still taken and the list still swapped, but prepare is not
    // called.
    CNXSignal edited;
    edited.AddBus(0x1, 0, 1, 2);
    doc.queueBusList(edited);
    doc.queueDisplayCommand(EngineCommand::withValue(nx::op::SetZoom, 0.01));
    doc.runDisplayPass();
    EXPECT_EQ(preparer.prepares, 0);
    EXPECT_EQ(doc.zoom(), 0.01);
    EXPECT_EQ(doc.lockDisplayData().displayedBuses().back().channelMask, 0x1u);
}

TEST_F(DisplayPassTest, ARunStartDuringARebuildIsNotUndone)
{
    // A 2048-sample capture is shown first, so the later rebuild has samples to work on.
    capture(0, 13);
    doc.runDisplayPass();
    ASSERT_TRUE(doc.lockDisplayData().shownCapture().hasSamples());
    // The rebuild works on a copy of the shown capture; meanwhile the device
    // thread starts a run, which clears the shown capture.
    preparer.duringPrepare = [&] {
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 1));
        doc.runDevicePass();
    };
    doc.queueDisplayCommand(EngineCommand::withValue(nx::op::SetZoom, 0.05));
    doc.runDisplayPass();
    EXPECT_EQ(preparer.prepares, 1);
    // The rebuilt copy must not be published over the capture that the run start cleared
    // mid-prepare.
    EXPECT_FALSE(doc.lockDisplayData().shownCapture().valid);
}

TEST_F(DisplayPassTest, AWorkspaceLoadedDuringARebuildWinsAndIsRebuiltNext)
{
    // A load with two buses, centre 100, factor 3 and zoom 0.02 arrives mid-prepare. The pass
    // drops its own result with no install, reports two records replaced, and keeps the loaded
    // values.
    capture(0, 21);
    doc.queueDisplayCommand(EngineCommand::withValue(nx::op::SetZoom, 0.05));
    CNXSignal loaded;
    loaded.AddBus(0x3, 0, 1, 2);
    loaded.AddBus(0xC, 0, 0, 2);
    // The load lands while the pass prepares the old records at the old zoom.
    preparer.duringPrepare = [&] {
        // Cleared first, so the load happens only once and the next pass's prepare runs
        // undisturbed.
        preparer.duringPrepare = nullptr;
        doc.replaceDisplayState(loaded, 100, 3.0, 0.02);
    };
    doc.runDisplayPass();
    EXPECT_EQ(preparer.installs, 0);
    EXPECT_EQ(preparer.replacedWith, std::vector<std::size_t>{2});
    EXPECT_EQ(doc.zoom(), 0.02);
    EXPECT_EQ(doc.requestedZoom(), 0.02);
    EXPECT_EQ(doc.zoomFactor(), 3.0);
    EXPECT_EQ(doc.centreSample(), 100u);
    EXPECT_EQ(doc.lockDisplayData().displayedBuses().size(), 2u);

    // The next pass rebuilds for the loaded records at the loaded zoom.
    doc.runDisplayPass();
    // The second pass rebuilds for the loaded state: zoom 0.02, masks 0x3 and 0xC, installed at
    // centre 100.
    EXPECT_EQ(preparer.installs, 1);
    EXPECT_EQ(preparer.lastZoom, 0.02);
    EXPECT_EQ(preparer.lastMasks, (std::vector<std::uint32_t>{0x3, 0xC}));
    EXPECT_EQ(preparer.installedCentre, 100u);
    EXPECT_EQ(doc.zoom(), 0.02);
}
