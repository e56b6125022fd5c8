// The reduction hook inside the document's display pass: captures come in
// through the device pass (scripted driver), the display pass reduces them
// for the view, and the frame reads them back under the display-data lock.
#include "nx/view/document_source.h"
#include "nx/view/reducing_preparer.h"

#include "gui_app.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/model/CNXSignal.h>
#include <nx/scripted_backend.h>

#include <gtest/gtest.h>

using namespace nx::view;

namespace {

constexpr std::uint16_t kDevice = 2;

struct DocumentView : ::testing::Test {
    DocumentView()
    {
        auto b = std::make_unique<nx::driver::ScriptedBackend>();
        backend = b.get();
        nx::driver::setBackend(std::move(b));
        backend->setPresent(kDevice, true);
        doc.setDisplayPreparer(&preparer);
        doc.initialiseSettings(kDevice);
        doc.addDefaultBus();
    }
    ~DocumentView() override { nx::driver::setBackend(nullptr); }

    // One capture of the depth at `depthIndex`; sample i is the word i.
    void capture(std::uint16_t depthIndex)
    {
        doc.queueDeviceCommand(EngineCommand::make(nx::op::SetDepth, depthIndex));
        doc.runDevicePass();
        std::vector<std::uint32_t> words(doc.settings().depth);
        for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = i;
        backend->queueStatusBlock(kDevice, 0, 2);
        backend->queueDataReply(kDevice, words);
        backend->queueStatusBlock(kDevice, 0, 0);
        doc.runDevicePass();
    }

    nx::driver::ScriptedBackend* backend = nullptr;
    ReducingPreparer preparer;
    CNXDoc doc;
};

} // namespace

TEST_F(DocumentView, DenseZoomReducesAndAShorterCaptureRecentres)
{
    capture(5); // 1M samples
    doc.queueDisplayCommand(EngineCommand::withValue(nx::op::SetZoom, 1.0 / 16));
    doc.runDisplayPass();
    {
        DisplayDataAccess access = doc.lockDisplayData();
        const ReducedDisplay& r = preparer.display();
        EXPECT_EQ(r.samplesPerPixel, 16u);
        EXPECT_EQ(r.reducedCount, 1048576u / 16 * 3);
        EXPECT_EQ(r.reducedCentre, 524288u * 3 / 16);
        ASSERT_EQ(r.reducedBusWords.size(), 1u);
        // Column 1 holds samples 16..31: first 16, last 31.
        EXPECT_EQ(r.reducedWords[3], 16u);
        EXPECT_EQ(r.reducedWords[5], 31u);
    }
    doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, 500000));
    doc.runDisplayPass();
    EXPECT_EQ(preparer.display().reducedCentre, 500000u * 3 / 16); // no rebuild

    capture(0); // 2K samples: the centre moves to the last one
    doc.runDisplayPass();
    EXPECT_EQ(doc.centreSample(), 2047u);
    DisplayDataAccess access = doc.lockDisplayData();
    EXPECT_EQ(preparer.display().reducedCount, 384u);
    EXPECT_EQ(preparer.display().reducedCentre, 383u);
}

TEST_F(DocumentView, FrameFromTheDocument)
{
    ensureGuiApp();
    capture(0);
    doc.runDisplayPass();
    DocumentFrameSource source(doc, &preparer);
    FrameInput input;
    input.source = &source;
    nx::Surface surface(800, 400);
    const FrameResult r = paintFrame(surface, Rect{0, 0, 800, 400}, input);
    EXPECT_TRUE(r.hadData);
    EXPECT_EQ(r.sampleCount, 2048u);
    EXPECT_EQ(r.scrollRows, 33);
    EXPECT_EQ(r.rows.size(), 18u); // (400 - 37) / 20 whole rows
}
