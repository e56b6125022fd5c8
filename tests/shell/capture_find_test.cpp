// File > Open Capture..., Save Capture..., Recent Captures and Analyzer >
// Find... on a live document, through the real dialogs.
#include "../files/damaged_capture.h"
#include "background_job.h"
#include "command_ids.h"
#include "control_window.h"
#include "document_window.h"
#include "main_frame.h"
#include "recent_captures.h"
#include "ui_helpers.h"
#include "workspace_commands.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/driver.h>
#include <nx/files/CaptureFile.h>
#include <nx/files/WorkspaceIO.h>
#include <nx/find/FindDialog.h>
#include <nx/measure/CMeasure.h>
#include <nx/model/Channels.h>
#include <nx/sim/simulated_backend.h>
#include <nx/view/CNXView.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace nx::shell;

namespace {

using nx::testing::answerFileDialog;
using nx::testing::answerMessageBox;
using nx::testing::waitUntil;

std::vector<std::uint32_t> wordsOf(const CaptureRecord& c)
{
    return c.hasSamples() ? std::vector<std::uint32_t>(c.samples.get(), c.samples.get() + c.sampleCount)
                          : std::vector<std::uint32_t>{};
}

// Drags `data` over the middle of the main window and drops it there, as the
// window system delivers it: to the window, which hands it to the widget
// under the pointer that takes drops. Says whether the drag was accepted on
// entering and the drop on dropping.
struct DragOutcome {
    bool entered = false;
    bool dropped = false;
};
DragOutcome dragAndDrop(QWidget& frame, const QMimeData& data)
{
    QWindow* window = frame.windowHandle();
    const QPoint at = frame.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

QMimeData* filesData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

class CaptureFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().remove(QStringLiteral("RecentCaptures"));
        sim_ = nx::sim::installSimulator(1);
        frame_ = std::make_unique<CMainFrame>(0);
        frame_->resize(1000, 700);
        frame_->show();
        doc_ = frame_->newDocument();
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(waitUntil([&] { return doc_->document().lockDisplayData().shownCapture().hasSamples(); }));
        dir_ = std::filesystem::temp_directory_path() / ("nx_shell_captures_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        frame_.reset();
        nx::driver::setBackend(nullptr);
        std::filesystem::remove_all(dir_);
    }
    QString path(const char* name) const { return QString::fromStdString((dir_ / name).string()); }
    std::vector<std::uint32_t> shownWords() { return wordsOf(doc_->document().lockDisplayData().shownCapture()); }
    void stopEngine()
    {
        if (doc_->document().runState() != 0) {
            frame_->controlWindow()->runButton()->click();
            ASSERT_TRUE(waitUntil([&] { return doc_->document().runState() == 0; }));
        }
        QTest::qWait(300); // a capture already fetched is still shown
    }

    nx::sim::SimulatedBackend* sim_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    DocumentWindow* doc_ = nullptr;
    std::filesystem::path dir_;
};

} // namespace

TEST_F(CaptureFindTest, SaveThenOpenWhileRunningShowsTheFileAndStopsTheEngine)
{
    stopEngine();
    const std::vector<std::uint32_t> saved = shownWords();
    ASSERT_FALSE(saved.empty());

    QSignalSpy savedSpy(doc_, &DocumentWindow::captureSaved);
    QString title;
    answerFileDialog(path("kept"), &title);
    frame_->action(nx::cmd::SaveCapture)->trigger();
    ASSERT_TRUE(waitUntil([&] { return savedSpy.count() == 1; }));
    EXPECT_TRUE(savedSpy[0][0].toBool());
    EXPECT_EQ(title, QStringLiteral("Save Capture"));
    const nx::files::CaptureFileContent file = nx::files::readCaptureFile(dir_ / "kept.nxc"); // suffix added
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(wordsOf(file.capture), saved);

    // Run again: new captures arrive (the simulated signals move on).
    frame_->controlWindow()->runButton()->click();
    ASSERT_TRUE(waitUntil([&] { return doc_->document().runState() != 0; }));
    ASSERT_TRUE(waitUntil([&] { return shownWords() != saved && !shownWords().empty(); }));

    QSignalSpy openedSpy(doc_, &DocumentWindow::captureOpened);
    answerFileDialog(path("kept.nxc"), &title);
    frame_->action(nx::cmd::OpenCapture)->trigger();
    ASSERT_TRUE(waitUntil([&] { return openedSpy.count() == 1; }));
    EXPECT_TRUE(openedSpy[0][0].toBool());
    EXPECT_EQ(title, QStringLiteral("Open Capture"));
    // The set-up stored with the capture is applied, and the engine stays
    // stopped (confirmed by the next device pass).
    EXPECT_TRUE(waitUntil([&] { return doc_->document().runState() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return shownWords() == saved; }));
    QTest::qWait(500); // nothing from the instrument replaces it
    EXPECT_EQ(shownWords(), saved);
    EXPECT_EQ(frame_->captureStateText(), QStringLiteral("File")); // stopped, showing the file

    // Both files went to the top of Recent Captures, newest first.
    EXPECT_EQ(recentCaptures(), QStringList({path("kept.nxc")}));
    QMenu* recent = qobject_cast<QMenu*>(frame_->action(nx::cmd::RecentCaptureFirst)->parent());
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    QStringList texts;
    for (QAction* a : recent->actions())
        if (a->isVisible())
            texts << a->text();
    EXPECT_EQ(texts, QStringList({QStringLiteral("&1 ") + path("kept.nxc")}));
}

// File > Export As Session File... writes the shown capture; Open Capture
// reads it back to the same words, channels named as set up.
TEST_F(CaptureFindTest, ExportAsSessionFileAndOpenItAgain)
{
    stopEngine();
    const std::vector<std::uint32_t> shown = shownWords();
    ASSERT_FALSE(shown.empty());
    QSignalSpy exportedSpy(doc_, &DocumentWindow::sessionExported);
    QString title;
    answerFileDialog(path("shared"), &title);
    frame_->action(nx::cmd::ExportSession)->trigger();
    ASSERT_TRUE(waitUntil([&] { return exportedSpy.count() == 1; }));
    EXPECT_TRUE(exportedSpy[0][0].toBool());
    EXPECT_EQ(title, QStringLiteral("Export As Session File"));
    ASSERT_TRUE(std::filesystem::exists(dir_ / "shared.sr")); // suffix added

    QSignalSpy openedSpy(doc_, &DocumentWindow::captureOpened);
    answerFileDialog(path("shared.sr"), &title);
    frame_->action(nx::cmd::OpenCapture)->trigger();
    ASSERT_TRUE(waitUntil([&] { return openedSpy.count() == 1; }));
    EXPECT_TRUE(openedSpy[0][0].toBool());
    ASSERT_TRUE(waitUntil([&] { return shownWords() == shown; }));
}

TEST_F(CaptureFindTest, RecentEntryOpensADumpAndTheWorkspaceHookTravels)
{
    stopEngine();
    std::vector<std::uint8_t> loaded;
    doc_->setCaptureWorkspaceHook(
        {[](CNXDoc&) { return std::vector<std::uint8_t>{7, 8, 9}; },
         [&loaded](CNXDoc&, std::span<const std::uint8_t> bytes, std::string*) {
             loaded.assign(bytes.begin(), bytes.end());
             return true;
         }});
    QSignalSpy savedSpy(doc_, &DocumentWindow::captureSaved);
    doc_->saveCaptureTo(path("w.nxc"));
    ASSERT_TRUE(waitUntil([&] { return savedSpy.count() == 1; }));
    QSignalSpy openedSpy(doc_, &DocumentWindow::captureOpened);
    doc_->openCaptureFrom(path("w.nxc"));
    ASSERT_TRUE(waitUntil([&] { return openedSpy.count() == 1; }));
    EXPECT_EQ(loaded, (std::vector<std::uint8_t>{7, 8, 9}));

    // A value change dump in the list, opened from the submenu.
    std::ofstream(dir_ / "two.vcd") << "$timescale 1 us $end $var wire 1 ! A1 $end $enddefinitions $end "
                                       "#0 1! #1 0! #2 1! #3 1!\n";
    addRecentCapture(path("two.vcd"));
    QMenu* recent = qobject_cast<QMenu*>(frame_->action(nx::cmd::RecentCaptureFirst)->parent());
    emit recent->aboutToShow();
    QAction* first = nullptr;
    for (QAction* a : recent->actions())
        if (a->isVisible() && a->text().startsWith(QStringLiteral("&1 ")))
            first = a;
    ASSERT_NE(first, nullptr);
    first->trigger();
    ASSERT_TRUE(waitUntil([&] { return openedSpy.count() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return shownWords().size() == 4; }));
    EXPECT_EQ(shownWords(), (std::vector<std::uint32_t>{4, 0, 4, 4}));
    EXPECT_EQ(doc_->document().lockDisplayData().shownCapture().rateIndex, 20); // 1MS/s
}

// A recent file deleted since leaves the list with a message; the
// instrument is not stopped for it.
TEST_F(CaptureFindTest, RecentFileThatIsGoneLeavesTheList)
{
    addRecentCapture(path("kept.nxc"));
    addRecentCapture(path("gone.nxc"));
    std::ofstream(dir_ / "kept.nxc") << "x";
    QMenu* recent = qobject_cast<QMenu*>(frame_->action(nx::cmd::RecentCaptureFirst)->parent());
    emit recent->aboutToShow();
    QAction* first = nullptr;
    for (QAction* a : recent->actions())
        if (a->isVisible() && a->text().startsWith(QStringLiteral("&1 ")))
            first = a;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->text().endsWith(QStringLiteral("gone.nxc")));
    QString message;
    answerMessageBox(&message);
    first->trigger();
    ASSERT_TRUE(waitUntil([&] { return !message.isEmpty(); }));
    EXPECT_EQ(message, path("gone.nxc") + QStringLiteral(" no longer exists; it was removed from Recent Captures."));
    EXPECT_EQ(recentCaptures(), QStringList{path("kept.nxc")});
    EXPECT_EQ(doc_->runningCaptureJob(), nullptr);
    EXPECT_NE(doc_->document().runState(), 0);
}

TEST_F(CaptureFindTest, DamagedFileIsReportedAndTheShownCaptureKept)
{
    stopEngine();
    const std::vector<std::uint32_t> before = shownWords();
    const char cut[] = "NXCAPTUR\x01\x00\x00\x00\x00\x00\x00\x00INFO"; // ends inside the first section header
    std::ofstream(dir_ / "bad.nxc", std::ios::binary).write(cut, sizeof cut - 1);
    QSignalSpy openedSpy(doc_, &DocumentWindow::captureOpened);
    QString text;
    answerMessageBox(&text);
    doc_->openCaptureFrom(path("bad.nxc"));
    ASSERT_TRUE(waitUntil([&] { return openedSpy.count() == 1; }));
    EXPECT_FALSE(openedSpy[0][0].toBool());
    EXPECT_EQ(text.toStdString(),
              QStringLiteral("Cannot open %1: the file ends inside a section header (no END section)")
                  .arg(path("bad.nxc"))
                  .toStdString());
    EXPECT_EQ(shownWords(), before);
    EXPECT_TRUE(recentCaptures().isEmpty());
}

// A capture file dropped on the window opens as from File > Open Capture:
// the instrument stops and the view shows the file.
TEST_F(CaptureFindTest, DroppedCaptureFileOpensAndStopsTheInstrument)
{
    stopEngine();
    const std::vector<std::uint32_t> saved = shownWords();
    ASSERT_FALSE(saved.empty());
    QSignalSpy savedSpy(doc_, &DocumentWindow::captureSaved);
    doc_->saveCaptureTo(path("dropped.nxc"));
    ASSERT_TRUE(waitUntil([&] { return savedSpy.count() == 1; }));
    frame_->controlWindow()->runButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shownWords() != saved && !shownWords().empty(); }));

    QSignalSpy openedSpy(doc_, &DocumentWindow::captureOpened);
    std::unique_ptr<QMimeData> data(filesData({path("dropped.nxc")}));
    const DragOutcome d = dragAndDrop(*frame_, *data);
    EXPECT_TRUE(d.entered);
    EXPECT_TRUE(d.dropped);
    ASSERT_TRUE(waitUntil([&] { return openedSpy.count() == 1; }));
    EXPECT_TRUE(openedSpy[0][0].toBool());
    EXPECT_TRUE(waitUntil([&] { return doc_->document().runState() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return shownWords() == saved; }));
    EXPECT_EQ(frame_->captureStateText(), QStringLiteral("File"));
    EXPECT_EQ(doc_->shownFile(), path("dropped.nxc"));
}

// A data export and a value change dump are taken by their content too,
// whatever their names; a workspace dropped loads as Load WorkSpace loads it.
TEST_F(CaptureFindTest, DroppedDumpAndWorkspaceOpenTheirWay)
{
    stopEngine();
    std::ofstream(dir_ / "lines") << "$timescale 1 us $end $var wire 1 ! A1 $end $enddefinitions $end "
                                     "#0 1! #1 0! #2 1! #3 1!\n";
    QSignalSpy openedSpy(doc_, &DocumentWindow::captureOpened);
    std::unique_ptr<QMimeData> dump(filesData({path("lines")}));
    EXPECT_TRUE(dragAndDrop(*frame_, *dump).dropped);
    ASSERT_TRUE(waitUntil([&] { return openedSpy.count() == 1; }));
    // The engine hands the opened capture to the view after the signal.
    const std::vector<std::uint32_t> dumped{4, 0, 4, 4};
    EXPECT_TRUE(waitUntil([&] { return shownWords() == dumped; }));
    EXPECT_EQ(shownWords(), dumped);

    // The set-up as it is now, saved; then a name changed and the file dropped.
    const std::string bytes = nx::files::encodeWorkspace(nx::workspace::collectWorkspace(doc_->workspace().owners()));
    std::ofstream(dir_ / "set.WNX", std::ios::binary) << bytes;
    const std::u16string name = getSignalName(0);
    ASSERT_TRUE(setSignalName(0, u"Renamed"));
    QSignalSpy loadedSpy(doc_, &DocumentWindow::viewOptionsChanged);
    std::unique_ptr<QMimeData> workspace(filesData({path("set.WNX")}));
    EXPECT_TRUE(dragAndDrop(*frame_, *workspace).dropped);
    ASSERT_TRUE(waitUntil([&] { return loadedSpy.count() == 1; }));
    EXPECT_EQ(getSignalName(0), name);
}

// Drops the program does not open are refused on entering and on dropping,
// and nothing is opened or stopped.
TEST_F(CaptureFindTest, OtherDropsAreIgnored)
{
    std::ofstream(dir_ / "notes.pdf") << "%PDF-1.4\n";
    std::ofstream(dir_ / "a.nxc") << "x";
    std::ofstream(dir_ / "b.nxc") << "x";
    QSignalSpy openedSpy(doc_, &DocumentWindow::captureOpened);
    QSignalSpy loadedSpy(doc_, &DocumentWindow::viewOptionsChanged);
    std::vector<std::pair<const char*, std::unique_ptr<QMimeData>>> drops;
    drops.emplace_back("a file of another kind", filesData({path("notes.pdf")}));
    drops.emplace_back("two files at once", filesData({path("a.nxc"), path("b.nxc")}));
    drops.emplace_back("a folder", filesData({QString::fromStdString(dir_.string())}));
    auto remote = std::make_unique<QMimeData>();
    remote->setUrls({QUrl(QStringLiteral("https://example.invalid/capture.nxc"))});
    drops.emplace_back("a file that is not local", std::move(remote));
    auto text = std::make_unique<QMimeData>();
    text->setText(path("a.nxc"));
    drops.emplace_back("the file's name as text", std::move(text));
    for (const auto& [what, data] : drops) {
        const DragOutcome d = dragAndDrop(*frame_, *data);
        EXPECT_FALSE(d.entered) << what;
        EXPECT_FALSE(d.dropped) << what;
    }
    QTest::qWait(200);
    EXPECT_EQ(openedSpy.count(), 0);
    EXPECT_EQ(loadedSpy.count(), 0);
    EXPECT_EQ(doc_->runningCaptureJob(), nullptr);
    EXPECT_NE(doc_->document().runState(), 0);
}

// A file named on the command line that cannot be read gets the message
// File > Open Capture gives, and the program carries on.
TEST_F(CaptureFindTest, StartFileThatCannotBeReadIsReportedAsFromTheMenu)
{
    stopEngine();
    const std::vector<std::uint32_t> before = shownWords();
    std::ofstream(dir_ / "notes.pdf") << "%PDF-1.4\n";
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {{"missing.nxc", nullptr}, // the reader's own words for the missing file
                          {"notes.pdf", "not a capture file, data export or value change dump"}};
    for (const Case& c : cases) {
        QSignalSpy openedSpy(doc_, &DocumentWindow::captureOpened);
        QString text;
        answerMessageBox(&text);
        frame_->openFile(path(c.file));
        ASSERT_TRUE(waitUntil([&] { return openedSpy.count() == 1; })) << c.file;
        EXPECT_FALSE(openedSpy[0][0].toBool());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open %1: ").arg(path(c.file)))) << text.toStdString();
        if (c.error != nullptr) {
            EXPECT_EQ(text, QStringLiteral("Cannot open %1: %2").arg(path(c.file), QString::fromLatin1(c.error)));
        }
        EXPECT_EQ(shownWords(), before);
    }
    EXPECT_TRUE(frame_->isVisible());
}

TEST_F(CaptureFindTest, FindMovesTheViewForwardsAndBackwardsAndPlacesAMark)
{
    stopEngine();
    const std::vector<std::uint32_t> words = shownWords();
    frame_->action(nx::cmd::Find)->trigger();
    nx::find::FindDialog* dlg = doc_->findDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));

    // Rising edges of a busy channel, compared with a plain walk over the capture.
    int busiest = 0;
    std::size_t most = 0;
    for (int ch = 0; ch < 32; ++ch) {
        std::size_t n = 0;
        for (std::size_t s = 1; s < words.size(); ++s)
            n += ((words[s] ^ words[s - 1]) >> ch) & 1u;
        if (n > most)
            most = n, busiest = ch;
    }
    ASSERT_GT(most, 4u);
    dlg->kindBox()->setCurrentIndex(nx::find::FindDialog::EdgeOnly);
    dlg->channelBox()->setCurrentIndex(dlg->channelBox()->findData(busiest));
    dlg->edgeBox()->setCurrentIndex(0); // Rise
    auto nextRise = [&](std::uint32_t from) {
        for (std::size_t s = std::size_t{from} + 1; s < words.size(); ++s)
            if (((words[s] >> busiest) & 1u) && !((words[s - 1] >> busiest) & 1u))
                return static_cast<std::uint32_t>(s);
        return 0xFFFFFFFFu;
    };
    CNXDoc& doc = doc_->document();
    const std::uint32_t start = doc.centreSample();
    const std::uint32_t first = nextRise(start);
    ASSERT_NE(first, 0xFFFFFFFFu);
    QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return doc.centreSample() == first; }));
    EXPECT_EQ(dlg->resultLabel()->text(), QStringLiteral("Found at sample %1.").arg(first));
    const std::uint32_t second = nextRise(first);
    QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return doc.centreSample() == second; }));

    // Back again, with a mark placed where it lands.
    const std::size_t marks = doc_->view()->measure().marks().size();
    QTest::mouseClick(dlg->markBox(), Qt::LeftButton, {}, QPoint(6, dlg->markBox()->height() / 2)); // on the box
    ASSERT_TRUE(dlg->markBox()->isChecked());
    QTest::mouseClick(dlg->previousButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return doc.centreSample() == first; }));
    ASSERT_EQ(doc_->view()->measure().marks().size(), marks + 1);
    EXPECT_EQ(doc_->view()->measure().marks().back().position, static_cast<std::int32_t>(first));

    // A pattern no sample holds: the view stays and the dialog says so.
    dlg->kindBox()->setCurrentIndex(nx::find::FindDialog::PatternAndEdge);
    dlg->maskEdit()->clear();
    QTest::keyClicks(dlg->maskEdit(), QStringLiteral("%1h").arg(1u << busiest, 0, 16));
    dlg->valueEdit()->clear();
    QTest::keyClicks(dlg->valueEdit(), QStringLiteral("0")); // low, yet rising: never
    QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->resultLabel()->text(), QStringLiteral("Not found after sample %1.").arg(first));
    QTest::qWait(100);
    EXPECT_EQ(doc.centreSample(), first);

    // A field that is not a number.
    dlg->valueEdit()->clear();
    QTest::keyClicks(dlg->valueEdit(), QStringLiteral("zz"));
    QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->resultLabel()->text(), QStringLiteral("The channel levels 'zz' is not a number (1010b, 1Fh or decimal)."));
}

// A capture file whose set-up holds a damaged decoders' block opens with the
// rest of its set-up and says so; the same file intact brings its decoders
// back without a word.
TEST_F(CaptureFindTest, OpenCaptureSaysWhenTheDecodersKeptWithItAreDamaged)
{
    stopEngine();
    doc_->document().decoderSettings().protocols = {{"parallel:clk=A9,data=B0,name=Bits", 0x0000FF00, true}};
    QSignalSpy savedSpy(doc_, &DocumentWindow::captureSaved);
    doc_->saveCaptureTo(path("intact.nxc"));
    ASSERT_TRUE(waitUntil([&] { return savedSpy.count() == 1; }));
    ASSERT_TRUE(savedSpy[0][0].toBool());

    // The same file with the decoders' record claiming more bytes than follow.
    ASSERT_EQ(nx::testing::writeWithDamagedDecoders(dir_ / "intact.nxc", dir_ / "damaged.nxc"), "");
    const nx::files::CaptureFileContent intact = nx::files::readCaptureFile(dir_ / "intact.nxc");
    ASSERT_TRUE(intact.ok) << intact.error;
    const std::vector<std::uint32_t> words = wordsOf(intact.capture);

    static QString box; // the poller below may outlive a failed run
    box.clear();
    answerMessageBox(&box);
    struct Case {
        const char* file;
        bool damaged;
    };
    for (const Case& c : {Case{"intact.nxc", false}, Case{"damaged.nxc", true}}) {
        SCOPED_TRACE(c.file);
        doc_->document().decoderSettings().protocols.clear();
        QSignalSpy openedSpy(doc_, &DocumentWindow::captureOpened);
        answerFileDialog(path(c.file));
        frame_->action(nx::cmd::OpenCapture)->trigger();
        ASSERT_TRUE(waitUntil([&] { return openedSpy.count() == 1; }));
        EXPECT_TRUE(openedSpy[0][0].toBool());
        ASSERT_TRUE(waitUntil([&] { return shownWords() == words; }));
        if (c.damaged) {
            ASSERT_TRUE(waitUntil([&] { return !box.isEmpty(); }));
            EXPECT_TRUE(box.contains(QStringLiteral("decoders"))) << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("damaged"))) << box.toStdString();
            EXPECT_TRUE(doc_->document().decoderSettings().protocols.empty());
        } else {
            QTest::qWait(300);
            EXPECT_TRUE(box.isEmpty()) << box.toStdString();
            ASSERT_EQ(doc_->document().decoderSettings().protocols.size(), 1u);
            EXPECT_EQ(doc_->document().decoderSettings().protocols[0].spec, "parallel:clk=A9,data=B0,name=Bits");
            if (!box.isEmpty()) { // answered by mistake: ready for the next one
                box.clear();
                answerMessageBox(&box);
            }
        }
    }
}
