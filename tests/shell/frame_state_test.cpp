// What the main window shows after file jobs and workspace loads: progress
// boxes that go for good, the panes and the view agreeing after a load, the
// menus following the loaded set-up, the workspace messages in the language
// in use, and an opened capture file named in the title and status bar.
#include "background_job.h"
#include "command_ids.h"
#include "control_window.h"
#include "document_window.h"
#include "main_frame.h"
#include "ui_helpers.h"
#include "workspace_commands.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/decoders/CPacketPane.h>
#include <nx/decoders/PacketModel.h>
#include <nx/decoders/SwitchDecoder.h>
#include <nx/driver.h>
#include <nx/measure/COutputWnd.h>
#include <nx/model/Channels.h>
#include <nx/sim/signals.h>
#include <nx/sim/simulated_backend.h>
#include <nx/view/CNXView.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace nx::shell;

namespace {

using nx::testing::answerFileDialog;
using nx::testing::waitUntil;

const QString kTitle = QStringLiteral("Velmora7316L Ver 1.0.4");

QProgressDialog* visibleProgress()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d != nullptr && d->isVisible())
            return d;
    return nullptr;
}

// Runs events for `ms`; true when a progress box was up meanwhile.
bool progressShowsWithin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (visibleProgress() != nullptr)
            return true;
        QTest::qWait(20);
    }
    return visibleProgress() != nullptr;
}

// Answers message boxes while it lives: keeps the text of each and closes it
// with Enter, after `holdMs` during which it watches for a progress box
// coming up over it.
class BoxWatcher {
public:
    explicit BoxWatcher(int holdMs = 0)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, holdMs] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || handling_)
                return;
            handling_ = true;
            texts.push_back(box->text());
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < holdMs) {
                if (visibleProgress() != nullptr)
                    progressOverBox = true;
                QTest::qWait(20);
            }
            QTest::keyClick(box, Qt::Key_Return);
            handling_ = false;
        });
        timer_.start(30);
    }

    QStringList texts;
    bool progressOverBox = false;

private:
    QTimer timer_;
    bool handling_ = false;
};

// Work of `ms` milliseconds that reports its progress.
BackgroundJob::Work workOf(int ms)
{
    return [ms](nx::files::LoadControl& control) {
        control.totalBytes.store(100);
        for (int i = 0; i < 100 && !control.cancel.load(); ++i) {
            control.bytesDone.store(static_cast<std::uint64_t>(i));
            std::this_thread::sleep_for(std::chrono::microseconds(ms * 10));
        }
    };
}

} // namespace

// A box shows only while work longer than the delay runs; once the work is
// done it never comes back, also not over the message that reports a failure.
TEST(JobProgressBox, ShowsOnlyWhileLongWorkRunsAndNeverAfterwards)
{
    QWidget window;
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        const char* name;
        int workMs;
        bool failureBox;
        bool shows;
    } cases[] = {
        {"shorter than the delay", 60, false, false},
        {"shorter than the delay, then a failure", 60, true, false},
        {"longer than the delay", 1400, false, true},
        {"longer than the delay, then a failure", 1400, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxWatcher boxes(c.failureBox ? 900 : 0);
        bool finished = false;
        auto job = std::make_unique<BackgroundJob>(QStringLiteral("Working..."), workOf(c.workMs), &window, [&] {
            if (c.failureBox)
                QMessageBox::warning(&window, QStringLiteral("NX"), QStringLiteral("Cannot open it"));
            finished = true;
        });
        bool shown = false;
        QString label;
        QElapsedTimer t;
        t.start();
        while (!finished && t.elapsed() < 10000) {
            if (QProgressDialog* d = visibleProgress()) {
                shown = true;
                label = d->labelText();
            }
            QTest::qWait(20);
        }
        ASSERT_TRUE(finished);
        EXPECT_EQ(shown, c.shows);
        if (c.shows) {
            EXPECT_EQ(label, QStringLiteral("Working..."));
        }
        EXPECT_EQ(boxes.texts.size(), qsizetype{c.failureBox ? 1 : 0});
        EXPECT_FALSE(boxes.progressOverBox);
        EXPECT_FALSE(progressShowsWithin(900));
        job.reset();
    }
}

namespace {

class FrameStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSignalNames();
        sim_ = nx::sim::installSimulator(1);
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1100, 750);
        frame_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        doc_ = frame_->newDocument();
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(waitUntil([&] { return doc_->document().lockDisplayData().shownCapture().hasSamples(); }));
        dir_ = std::filesystem::temp_directory_path() / ("nx_frame_state_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        frame_.reset();
        nx::driver::setBackend(nullptr);
        resetSignalNames();
        std::filesystem::remove_all(dir_);
    }

    QString path(const char* name) const { return QString::fromStdString((dir_ / name).string()); }
    CNXView* view() const { return doc_->view(); }
    bool showsCapture() const { return doc_->document().lockDisplayData().shownCapture().hasSamples(); }
    std::vector<std::uint32_t> shownWords() const
    {
        const auto data = doc_->document().lockDisplayData();
        const CaptureRecord& c = data.shownCapture();
        return c.hasSamples() ? std::vector<std::uint32_t>(c.samples.get(), c.samples.get() + c.sampleCount)
                              : std::vector<std::uint32_t>{};
    }
    void stopEngine()
    {
        if (doc_->document().runState() != 0)
            QTest::mouseClick(frame_->controlWindow()->runButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return doc_->document().runState() == 0; }));
        QTest::qWait(300); // a capture already fetched is still shown
        ASSERT_FALSE(shownWords().empty());
    }
    void saveWorkspace(const QString& file)
    {
        ASSERT_TRUE(nx::workspace::SaveWorkspace(doc_->workspace().owners(), file.toStdString()));
    }
    // File > Load WorkSpace, answering the file dialog with `file`.
    void loadWorkspace(const QString& file)
    {
        answerFileDialog(file);
        frame_->action(nx::cmd::LoadWorkspace)->trigger();
    }
    void saveCapture(const QString& file)
    {
        QSignalSpy saved(doc_, &DocumentWindow::captureSaved);
        answerFileDialog(file);
        frame_->action(nx::cmd::SaveCapture)->trigger();
        ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
        ASSERT_TRUE(saved.front().front().toBool());
    }
    void openCapture(const QString& file)
    {
        QSignalSpy opened(doc_, &DocumentWindow::captureOpened);
        answerFileDialog(file);
        frame_->action(nx::cmd::OpenCapture)->trigger();
        ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
        ASSERT_TRUE(opened.front().front().toBool());
    }
    QStringList scrollToMarkItems() const
    {
        QStringList names;
        for (QAction* a : frame_->scrollToMarkMenu()->actions())
            names << a->text();
        return names;
    }

    nx::sim::SimulatedBackend* sim_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    DocumentWindow* doc_ = nullptr;
    std::filesystem::path dir_;
};

} // namespace

// Save Capture, Open Capture and Export As CSV from the menus: once each is
// done, no progress box is left over the window.
TEST_F(FrameStateTest, FileCommandsLeaveNoProgressBoxBehind)
{
    stopEngine();
    const struct {
        const char* name;
        int command;
        const char* file;
    } cases[] = {
        {"Save Capture", nx::cmd::SaveCapture, "c.nxc"},
        {"Open Capture", nx::cmd::OpenCapture, "c.nxc"},
        {"Export As CSV File", nx::cmd::ExportCsv, "c.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy saved(doc_, &DocumentWindow::captureSaved);
        QSignalSpy opened(doc_, &DocumentWindow::captureOpened);
        QSignalSpy exported(doc_, &DocumentWindow::dataExportFinished);
        answerFileDialog(path(c.file));
        frame_->action(c.command)->trigger();
        ASSERT_TRUE(waitUntil([&] { return saved.count() + opened.count() + exported.count() == 1; }));
        EXPECT_FALSE(progressShowsWithin(900));
    }

    // A text file that holds no capture: the failure is reported, and no
    // progress box comes up over the message or after it.
    std::ofstream(dir_ / "notes.txt") << "shopping list\nmilk\n";
    BoxWatcher boxes(900);
    QSignalSpy opened(doc_, &DocumentWindow::captureOpened);
    answerFileDialog(path("notes.txt"));
    frame_->action(nx::cmd::OpenCapture)->trigger();
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_FALSE(opened.front().front().toBool());
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().startsWith(QStringLiteral("Cannot open ") + path("notes.txt")))
        << boxes.texts.front().toStdString();
    EXPECT_FALSE(boxes.progressOverBox);
    EXPECT_FALSE(progressShowsWithin(900));
}

// After Load WorkSpace the run starts again, which clears the capture shown:
// the view, the Decoded Packets pane and the measurement pane all show that,
// none of them the old capture.
TEST_F(FrameStateTest, AfterALoadTheViewAndThePanesShowOneState)
{
    stopEngine();
    frame_->action(nx::cmd::ShowPackets)->trigger();
    auto* packets = qobject_cast<nx::decoders::CPacketPane*>(frame_->packetPane()->widget());
    ASSERT_NE(packets, nullptr);
    nx::decoders::DecoderSettings& s = doc_->document().decoderSettings();
    s.uart.baudIndex = 9; // 115200
    s.uart.txChannel = nx::sim::channel::kUartTx;
    nx::decoders::SwitchDecoder(doc_->document(), nx::decoders::DecoderKind::Uart, true, doc_->switchHooks());
    saveWorkspace(path("set.wnx"));
    saveCapture(path("kept.nxc"));
    // No capture comes from the instrument any more.
    ASSERT_TRUE(sim_->unplug(0));
    ASSERT_TRUE(waitUntil([&] { return !frame_->connectedIconShown(); }));

    // What the view showed the last time it painted.
    struct PaintWatch : QObject {
        DocumentWindow* doc = nullptr;
        bool paintedCapture = false;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                ++paints;
                paintedCapture = doc->document().lockDisplayData().shownCapture().hasSamples();
            }
            return false;
        }
    } watch;
    watch.doc = doc_;
    view()->viewport()->installEventFilter(&watch);

    // The run start after a load races with the view's own repaint: a few
    // rounds, each from a capture shown with its packets.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        openCapture(path("kept.nxc"));
        ASSERT_TRUE(waitUntil([&] { return showsCapture() && watch.paintedCapture; }));
        ASSERT_TRUE(waitUntil([&] { return packets->model()->table() != nullptr; }, 15000))
            << packets->statusText().toStdString();

        loadWorkspace(path("set.wnx"));
        ASSERT_TRUE(waitUntil([&] { return doc_->document().runState() == 1 && !showsCapture(); }));
        QTest::qWait(300);
        EXPECT_FALSE(watch.paintedCapture);
        EXPECT_TRUE(waitUntil([&] { return packets->statusText() == QStringLiteral("No capture"); }, 1000))
            << packets->statusText().toStdString();
        // The loaded measurements are listed, as the measure object has them.
        const CMeasure& measure = view()->measure();
        ASSERT_EQ(measure.lines().size(), measure.measurements().size());
        ASSERT_EQ(frame_->outputWnd()->list()->count(), static_cast<int>(measure.lines().size()));
        for (int i = 0; i < frame_->outputWnd()->list()->count(); ++i)
            EXPECT_EQ(frame_->outputWnd()->list()->item(i)->text().toStdU16String(), measure.lines()[i]);
    }
    view()->viewport()->removeEventFilter(&watch);
}

// "Scroll to Mark" lists the loaded marks after Load WorkSpace and after
// Default Setup.
TEST_F(FrameStateTest, ScrollToMarkListsTheLoadedMarks)
{
    ASSERT_EQ(scrollToMarkItems(), QStringList({QStringLiteral("M1"), QStringLiteral("M2")}));
    saveWorkspace(path("marks.wnx"));
    auto addMark = [&] {
        MarkRecord extra;
        extra.name = u"Extra";
        extra.id = 7;
        extra.position = 100;
        view()->measure().marks().push_back(extra);
        emit view()->marksChanged();
        ASSERT_EQ(scrollToMarkItems().size(), 3);
    };
    addMark();
    loadWorkspace(path("marks.wnx"));
    EXPECT_EQ(scrollToMarkItems(), QStringList({QStringLiteral("M1"), QStringLiteral("M2")}));

    addMark();
    frame_->action(nx::cmd::DefaultSetup)->trigger();
    EXPECT_EQ(scrollToMarkItems(), QStringList({QStringLiteral("M1"), QStringLiteral("M2")}));
}

// Show Grid, Show Mark and Show Trigger toggled in the view's own menu, and
// a loaded workspace, leave the main menu's checks right at once.
TEST_F(FrameStateTest, MainMenuChecksFollowTheViewsMenuAndLoads)
{
    const struct {
        const char* name;
        int command;
        bool nx::view::ViewOptions::*flag;
    } cases[] = {
        {"Show Grid", nx::cmd::ShowGrid, &nx::view::ViewOptions::showGrid},
        {"Show Mark", nx::cmd::ShowMark, &nx::view::ViewOptions::showMarks},
        {"Show Trigger", nx::cmd::ShowTrigger, &nx::view::ViewOptions::showTrigger},
    };
    // A right click on the wave area where no mark is: the "Analyzer" menu.
    auto openAnalyzerMenu = [&]() -> QMenu* {
        const nx::view::Rect wave = view()->areas().wave;
        for (int x = wave.left + 8; x < wave.right - 8; x += 23) {
            QTest::mouseClick(view()->viewport(), Qt::RightButton, {}, QPoint(x, (wave.top + wave.bottom) / 2));
            QMenu* menu = view()->contextMenu();
            if (menu == nullptr || !waitUntil([&] { return menu->isVisible(); }, 1000))
                continue;
            for (QAction* a : menu->actions())
                if (a->data().toInt() == nx::cmd::ShowGrid)
                    return menu;
            menu->close();
        }
        return nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool before = view()->options().*(c.flag);
        ASSERT_EQ(frame_->action(c.command)->isChecked(), before);
        QMenu* menu = openAnalyzerMenu();
        ASSERT_NE(menu, nullptr);
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->data().toInt() == c.command)
                item = a;
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        ASSERT_TRUE(waitUntil([&] { return view()->options().*(c.flag) != before; }, 2000));
        EXPECT_EQ(frame_->action(c.command)->isChecked(), !before);
    }

    // Saved with all three off, switched on again from the main menu, loaded.
    saveWorkspace(path("plain.wnx"));
    for (const auto& c : cases)
        frame_->action(c.command)->trigger();
    for (const auto& c : cases)
        ASSERT_TRUE(frame_->action(c.command)->isChecked());
    loadWorkspace(path("plain.wnx"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(view()->options().*(c.flag));
        EXPECT_FALSE(frame_->action(c.command)->isChecked());
    }
}

// The workspace messages come from the language in use; a damaged file is
// refused with a message, a file of another version silently.
TEST_F(FrameStateTest, WorkspaceMessagesSpeakTheLanguageAndADamagedFileIsReported)
{
    const struct {
        const char* name;
        int language;
        const char* saved;
        const char* notWorkspace;
        const char* damaged;
    } cases[] = {
        {"English", -1, "Save WorkSpace OK !", "This is not a workspace file !",
         "This workspace file is damaged: a count is larger than the file can hold !"},
        {"German", 0, "Arbeitsbereich gespeichert!", "Dies ist keine Arbeitsbereichsdatei!",
         "Diese Arbeitsbereichsdatei ist beschädigt: eine Anzahl ist größer, als die Datei fassen kann!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame_->applyLanguage(c.language);
        setSignalName(0, u"Kept");
        BoxWatcher boxes;
        std::filesystem::remove(dir_ / "set.wnx"); // no question about replacing it

        answerFileDialog(path("set"));
        frame_->action(nx::cmd::SaveWorkspace)->trigger();
        ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 1; }));
        EXPECT_EQ(boxes.texts[0], QString::fromUtf8(c.saved));

        std::filesystem::copy_file(dir_ / "set.wnx", dir_ / "set.txt", std::filesystem::copy_options::overwrite_existing);
        loadWorkspace(path("set.txt"));
        ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 2; }));
        EXPECT_EQ(boxes.texts[1], QString::fromUtf8(c.notWorkspace));

        // Cut to 300 bytes: the bus record count says more than is left.
        std::filesystem::copy_file(dir_ / "set.wnx", dir_ / "cut.wnx", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(dir_ / "cut.wnx", 300);
        loadWorkspace(path("cut.wnx"));
        ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 3; }));
        EXPECT_EQ(boxes.texts[2], QString::fromUtf8(c.damaged));

        // Another version's header: refused without a word.
        std::ofstream(dir_ / "other.wnx", std::ios::binary) << std::string(400, 'x');
        loadWorkspace(path("other.wnx"));
        QTest::qWait(400);
        EXPECT_EQ(boxes.texts.size(), 3);
        EXPECT_EQ(getSignalName(0), u"Kept");
    }
    frame_->applyLanguage(-1);
}

// An opened capture file is named in the title and the status bar until
// capturing starts again; it stays shown meanwhile.
TEST_F(FrameStateTest, AnOpenedFileIsNamedUntilCapturingStartsAgain)
{
    stopEngine();
    const std::vector<std::uint32_t> saved = shownWords();
    saveCapture(path("kept.nxc"));
    EXPECT_EQ(frame_->windowTitle(), kTitle);
    EXPECT_EQ(frame_->captureStateText(), QStringLiteral("Stop"));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        openCapture(path("kept.nxc"));
        EXPECT_TRUE(waitUntil([&] { return frame_->windowTitle() == QStringLiteral("kept.nxc - ") + kTitle; }))
            << frame_->windowTitle().toStdString();
        EXPECT_EQ(frame_->captureStateText(), QStringLiteral("File"));
        // The set-up stored with the file does not take the capture away.
        ASSERT_TRUE(waitUntil([&] { return shownWords() == saved; }));
        QTest::qWait(500);
        EXPECT_EQ(shownWords(), saved);
        EXPECT_EQ(frame_->windowTitle(), QStringLiteral("kept.nxc - ") + kTitle);
        EXPECT_EQ(frame_->captureStateText(), QStringLiteral("File"));
    }

    // In German the status says so in German.
    frame_->applyLanguage(0);
    EXPECT_TRUE(waitUntil([&] { return frame_->captureStateText() == QStringLiteral("Datei"); }));
    frame_->applyLanguage(-1);
    EXPECT_TRUE(waitUntil([&] { return frame_->captureStateText() == QStringLiteral("File"); }));

    // Capturing again: live data, no file name.
    QTest::mouseClick(frame_->controlWindow()->runButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return frame_->captureStateText() == QStringLiteral("Capture..."); }));
    EXPECT_EQ(frame_->windowTitle(), kTitle);
    EXPECT_TRUE(waitUntil([&] { return showsCapture() && shownWords() != saved; }));
    EXPECT_EQ(frame_->windowTitle(), kTitle);
}
