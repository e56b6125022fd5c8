// Analyzer > Find... with "Decoded packet": Find Next and Find Previous move
// the view to the frames a filter expression chooses (to the pulse, for
// pulse conditions alone), a mark lands there when asked, and a faulty
// expression is reported in the dialog; Analyzer > Stop When... stops
// capturing at the first match. All through real clicks and keys.
#include "command_ids.h"
#include "control_window.h"
#include "document_window.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/decoders/PacketTable.h>
#include <nx/decoders/SwitchDecoder.h>
#include <nx/driver.h>
#include <nx/filter/Matcher.h>
#include <nx/filter/StopWhenDialog.h>
#include <nx/find/FindDialog.h>
#include <nx/measure/CMeasure.h>
#include <nx/sim/signals.h>
#include <nx/sim/simulated_backend.h>
#include <nx/view/CNXView.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace nx::shell;

namespace {

namespace ch = nx::sim::channel;

// Polls pred every 20 ms through QTest::qWait, which keeps processing events, until it holds or ms
// milliseconds have passed. It returns pred's value once more after the loop, so a condition that
// came true just at the deadline still counts. The default is 8 seconds.
template <typename Pred>
bool waitUntil(Pred pred, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QTest::qWait(20);
    return pred();
}

// Each test gets a new main frame on the simulated backend and a document whose capture is
// stopped. The fixture switches the I2C, UART and SPI decoders on and opens the Find dialog on
// packet search. shown_ keeps a copy of the capture, so starts() can work out the expected frames
// apart from the dialog.
class FindPacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the frame is built; TearDown clears the backend only after the frame
        // has been destroyed.
        nx::sim::installSimulator(1);
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1000, 700);
        frame_->show();
        doc_ = frame_->newDocument();
        ASSERT_NE(doc_, nullptr);
        // The fixture waits for a capture with samples, because shown_ and every expected position
        // are taken from it.
        ASSERT_TRUE(waitUntil([&] { return doc_->document().lockDisplayData().shownCapture().hasSamples(); }));
        // A non-zero run state means capturing is going on. Clicking Run stops it, and the wait
        // for state 0 keeps the shown capture from changing under the tests.
        if (doc_->document().runState() != 0) {
            frame_->controlWindow()->runButton()->click();
            ASSERT_TRUE(waitUntil([&] { return doc_->document().runState() == 0; }));
        }
        QTest::qWait(300); // a capture already fetched is still shown
        // Channels and baud are written into the document's settings before the decoders are
        // switched on below.
        nx::decoders::DecoderSettings& s = doc_->document().decoderSettings();
        s.uart.baudIndex = 9; // 115200
        s.uart.txChannel = ch::kUartTx;
        s.iic.sclChannel = ch::kI2cScl;
        s.iic.sdaChannel = ch::kI2cSda;
        s.spi.clockChannel = ch::kSpiSclk;
        s.spi.mosiChannel = ch::kSpiMosi;
        s.spi.misoChannel = ch::kSpiMiso;
        s.spi.csChannel = ch::kSpiCs;
        // Each decoder is switched on through the document window's hooks, one kind at a time.
        for (auto kind : {nx::decoders::DecoderKind::I2c, nx::decoders::DecoderKind::Uart,
                          nx::decoders::DecoderKind::Spi})
            nx::decoders::SwitchDecoder(doc_->document(), kind, true, doc_->switchHooks());
        // Taken after the decoders are on; starts() and the pulse test search this copy rather
        // than what the dialog finds.
        shown_ = doc_->document().lockDisplayData().shownCapture();
        ASSERT_TRUE(shown_.hasSamples());

        // Opened through the frame's action, as the menu would open it. The kind is set to packet
        // search before any expression is typed.
        frame_->action(nx::cmd::Find)->trigger();
        dlg_ = doc_->findDialog();
        ASSERT_NE(dlg_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_));
        dlg_->kindBox()->setCurrentIndex(nx::find::FindDialog::Packet);
    }
    // The frame goes first, so nothing in it still uses the backend when the backend is cleared.
    void TearDown() override
    {
        frame_.reset();
        nx::driver::setBackend(nullptr);
    }

    // Focuses and clears the edit, then types each character as a real key click. No Return is
    // pressed, so a search runs only when a button is clicked.
    void typeExpression(const QString& text)
    {
        QLineEdit* e = dlg_->expressionEdit();
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, text);
    }

    // The first samples of the frames the expression chooses, decoded here.
    std::vector<std::uint32_t> starts(const char* text)
    {
        // Decodes the copy again from its own words, rate and trigger sample. It then filters with
        // a period of 500e-9 s, the 500 ns per sample of 2 MS/s, and maps each chosen row to its
        // first sample.
        const auto lines = nx::decoders::packetLines(doc_->document().decoderSettings(), shown_.rateIndex).lines;
        const std::span<const std::uint32_t> words(shown_.samples.get(), shown_.sampleCount);
        const auto table = nx::decoders::PacketTable::decode(words, shown_.rateIndex, shown_.triggerSample, lines);
        nx::filter::Error e;
        const auto rows = nx::filter::filterRows(text, {table.get(), words, 500e-9, shown_.triggerSample, -1}, e);
        // A parse failure marks the test failed but still returns an empty list, so the caller's
        // assertions fail instead of dereferencing an empty optional.
        EXPECT_TRUE(rows) << e.describe();
        std::vector<std::uint32_t> out;
        for (std::uint32_t r : rows ? *rows : std::vector<std::uint32_t>{})
            out.push_back(table->start(r));
        return out;
    }

    std::unique_ptr<CMainFrame> frame_;
    DocumentWindow* doc_ = nullptr;
    nx::find::FindDialog* dlg_ = nullptr;
    CaptureRecord shown_;
};

TEST_F(FindPacketTest, NextAndPreviousMoveTheViewToTheChosenFrames)
{
    // Guards the 500 ns period that starts() assumes.
    ASSERT_EQ(shown_.rateIndex, 17); // 2 MS/s
    const char* text = "kind == data && decoder != I2C"; // UART and SPI words
    const auto expected = starts(text);
    CNXDoc& doc = doc_->document();
    const std::uint32_t from = doc.centreSample();
    // upper_bound gives the first expected start strictly after the centre. This needs the starts
    // in ascending order, and a frame that starts exactly at the centre is not counted.
    const auto after = std::upper_bound(expected.begin(), expected.end(), from);
    // Two matches after the centre are needed so that each Next click lands on a new frame.
    ASSERT_NE(after, expected.end());
    ASSERT_NE(after + 1, expected.end());
    typeExpression(QString::fromLatin1(text));
    QTest::mouseClick(dlg_->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return doc.centreSample() == *after; })) << dlg_->resultLabel()->text().toStdString();
    EXPECT_TRUE(dlg_->resultLabel()->text().startsWith(QStringLiteral("Found "))) << dlg_->resultLabel()->text().toStdString();
    // The label must end with the sample it moved to. For example, a start of 4200 must give " at
    // sample 4200.".
    EXPECT_TRUE(dlg_->resultLabel()->text().endsWith(QStringLiteral(" at sample %1.").arg(*after)));
    QTest::mouseClick(dlg_->nextButton(), Qt::LeftButton);
    // The second Next lands on the following match, so a search starts from the centre the last
    // one left.
    ASSERT_TRUE(waitUntil([&] { return doc.centreSample() == *(after + 1); }));

    // Back again, with a mark placed where it lands.
    const std::size_t marks = doc_->view()->measure().marks().size();
    // A real click near the box's left edge at mid-height, rather than setChecked, so the toggle
    // goes through the widget's own handling.
    QTest::mouseClick(dlg_->markBox(), Qt::LeftButton, {}, QPoint(6, dlg_->markBox()->height() / 2));
    ASSERT_TRUE(dlg_->markBox()->isChecked());
    // Previous from the second match goes back to the first. With the box checked, exactly one
    // mark is added, and the latest mark sits at that sample.
    QTest::mouseClick(dlg_->previousButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return doc.centreSample() == *after; }));
    ASSERT_EQ(doc_->view()->measure().marks().size(), marks + 1);
    EXPECT_EQ(doc_->view()->measure().marks().back().position, static_cast<std::int32_t>(*after));
}

TEST_F(FindPacketTest, PulseConditionsAloneMoveToThePulse)
{
    // The burst on B11: pulses of half a microsecond.
    const std::span<const std::uint32_t> words(shown_.samples.get(), shown_.sampleCount);
    // Pulses on the burst channel that are high for less than 1 µs at 500 ns per sample, the same
    // condition the expression below states.
    const auto pulses = nx::filter::findPulses(words, ch::kBurst, true, nx::filter::Op::Lt, 1e-6, 500e-9);
    CNXDoc& doc = doc_->document();
    const std::uint32_t from = doc.centreSample();
    // The first pulse in list order that starts after the centre.
    const auto it = std::find_if(pulses.begin(), pulses.end(), [&](const auto& p) { return p.start > from; });
    ASSERT_NE(it, pulses.end());
    typeExpression(QStringLiteral("pulse(B11, high) < 1us"));
    QTest::mouseClick(dlg_->nextButton(), Qt::LeftButton);
    // With only a pulse condition, Next centres on the pulse's first sample, not on a decoded
    // frame.
    ASSERT_TRUE(waitUntil([&] { return doc.centreSample() == it->start; })) << dlg_->resultLabel()->text().toStdString();
    EXPECT_TRUE(dlg_->resultLabel()->text().startsWith(QStringLiteral("Found a pulse of")));
}

TEST_F(FindPacketTest, AFaultyExpressionIsReportedAndTheViewStays)
{
    CNXDoc& doc = doc_->document();
    const std::uint32_t from = doc.centreSample();
    // A single '=' is rejected at column 6. In "kind = data", k i n d and the space take columns 1
    // to 5, so the '=' is column 6.
    typeExpression(QStringLiteral("kind = data"));
    QTest::mouseClick(dlg_->nextButton(), Qt::LeftButton);
    // Checked at once, with no wait: the parse error must already be in the label when the click
    // returns.
    EXPECT_TRUE(dlg_->resultLabel()->text().contains(QStringLiteral("column 6: expected '=='")))
        << dlg_->resultLabel()->text().toStdString();
    // A valid expression that is expected to match no frame after the centre; the dialog must
    // report that instead of moving.
    typeExpression(QStringLiteral("value == 0x100 && kind == data"));
    QTest::mouseClick(dlg_->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dlg_->resultLabel()->text().startsWith(QStringLiteral("No packet after")); }))
        << dlg_->resultLabel()->text().toStdString();
    // A short wait for any late move, then the centre must still be where it was before both
    // attempts.
    QTest::qWait(100);
    EXPECT_EQ(doc.centreSample(), from);
}

} // namespace

namespace {

// Analyzer > Stop When... in the running program: capturing runs, the first
// capture with a match stops it, the view is centred on the matching frame
// and the status bar says after how many captures.
TEST_F(FindPacketTest, StopWhenStopsCapturingAtTheFirstMatch)
{
    // The Find dialog is closed first; the Stop When dialog is then found as the application's
    // active modal widget.
    dlg_->close();
    CNXDoc& doc = doc_->document();
    // The spy is connected before anything starts, so it cannot miss the signal.
    QSignalSpy ended(doc_, &DocumentWindow::stopWhenEnded);
    // trigger() below is expected to block while the dialog runs. The typing and the OK click are
    // therefore queued 200 ms ahead on a timer. An ASSERT inside this lambda only returns from the
    // lambda.
    QTimer::singleShot(200, [] {
        auto* dialog = qobject_cast<nx::filter::StopWhenDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->expressionEdit(), QStringLiteral("kind == data && decoder == SPI"));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    frame_->action(nx::cmd::StopWhen)->trigger();
    // Once the dialog is accepted, the document window holds the typed expression as its watch.
    EXPECT_EQ(doc_->stopWhenExpression(), QStringLiteral("kind == data && decoder == SPI"));
    frame_->controlWindow()->runButton()->click(); // capturing runs again
    // Up to 20 s, since the match may come only after several captures; the window's message is
    // printed on failure.
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 20000)) << doc_->stopWhenMessage().toStdString();
    ASSERT_TRUE(waitUntil([&] { return doc.runState() == 0; }));
    // The signal's first argument is the message shown to the user.
    const QString message = ended.front().front().toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Stopped after "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("MOSI Out data ")) || message.contains(QStringLiteral("MISO In data ")))
        << message.toStdString(); // the SPI lines' names, as the table shows them
    // The expression is cleared once it has matched.
    EXPECT_TRUE(doc_->stopWhenExpression().isEmpty()); // the watch rests once it matched
    // The view is centred on the frame the message names.
    const QString sample = message.section(QStringLiteral(" at sample "), 1).section(QLatin1Char(' '), 0, 0);
    ASSERT_TRUE(waitUntil([&] { return doc.centreSample() == sample.toUInt(); }));
}

} // namespace

// Uses the offscreen platform unless one is already chosen. A temporary directory serves as the
// XDG config and data home, so settings written by the run land there and are removed when home
// goes out of scope at the end of main. All of this is set before QApplication is built.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

