// The workspace as a user meets it: the first start, closing and starting
// again, the File menu's Save and Load WorkSpace and the Setup menu's
// Default Setup, on the simulated instrument.
#include "ui_helpers.h"
#include "command_ids.h"
#include "control_window.h"
#include "document_window.h"
#include "folders.h"
#include "main_frame.h"
#include "workspace_commands.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/files/WorkspaceFile.h>
#include <nx/model/Channels.h>
#include <nx/sim/simulated_backend.h>
#include <nx/view/CNXView.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace nx::shell;

namespace {

using nx::testing::waitUntil;

// Runs `step` on the next modal window once it is shown.
void onNextModal(std::function<void(QWidget*)> step)
{
    // The zero-delay timer fires once an event loop runs, which here is the modal loop that the
    // caller's trigger() starts next, so onNextModal must be called before triggering the action.
    // An ASSERT failing inside this lambda returns only from the lambda and not from the test.
    QTimer::singleShot(0, [step] {
        QWidget* w = nullptr;
        // The assignment inside the predicate keeps the widget from the last poll. waitUntil calls
        // the predicate once more before returning, so w holds the modal that was found, or null
        // after 3 s.
        waitUntil([&] { return (w = QApplication::activeModalWidget()) != nullptr; }, 3000);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        step(w);
    });
}

// Types a file name into a file dialog and presses Enter.
void typeFileName(QWidget* w, const QString& title, const QString& name)
{
    // The cast is null when the modal that opened is not a file dialog, for example a message box
    // shown instead, and the assert stops the step before typing.
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    // EXPECT rather than ASSERT: a wrong title or filter is reported, but the dialog is still
    // answered, so trigger() returns and the test does not hang on an open modal.
    EXPECT_EQ(dialog->windowTitle(), title);
    EXPECT_TRUE(dialog->nameFilters().contains(QStringLiteral("WorkSpace File(*.wnx)")));
    // The lookup relies on the widget-based QFileDialog, whose name field has this object name.
    // With any other dialog findChild returns null and the assert stops here.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Reads the message box's text into `text` and presses Enter on it.
void answerBox(QWidget* w, QString* text)
{
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    *text = box->text();
    // Return activates the box's default button and closes it, which lets the command that opened
    // it go on.
    QTest::keyClick(box, Qt::Key_Return);
}

// Each test gets a fresh temporary folder as its data home, so a Default.wnx written by one test
// is not read by the next.
class WorkspaceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // home_ is constructed before SetUp, so its path is valid here. The variable must be set
        // before any frame or path helper runs, because the workspace paths are worked out from it
        // when asked.
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        // Signal names live outside any frame. They are reset before and after each test so that a
        // name can only come from the set-up under test or from a loaded file.
        resetSignalNames();
        sim_ = nx::sim::installSimulator(1);
    }
    void TearDown() override
    {
        // The frames are locals of the test bodies and are already destroyed here, so the backend
        // is removed only after nothing uses it.
        nx::driver::setBackend(nullptr);
        resetSignalNames();
    }

    static QString defaultFile() { return DocumentWorkspace::defaultWorkspacePath(); }
    QString path(const char* name) const { return home_.filePath(QString::fromLatin1(name)); }

    // The lock from lockDisplayData is a temporary, held only until the size has been read.
    static std::size_t busCount(DocumentWindow& w) { return w.document().lockDisplayData().displayedBuses().size(); }
    // Returns a pointer to a function-local static copy that is taken while the display data is
    // locked. Every call overwrites the same copy, so read the fields before calling bus again.
    static const BusRecord* bus(DocumentWindow& w, int i)
    {
        static BusRecord copy;
        const auto data = w.document().lockDisplayData();
        const BusRecord* r = data.displayedBuses().at(i);
        if (r == nullptr)
            return nullptr;
        copy = *r;
        return &copy;
    }

    // The folder and everything written into it, the automatic workspace included, are removed
    // when the fixture is destroyed.
    QTemporaryDir home_;
    nx::sim::SimulatedBackend* sim_ = nullptr;
};

} // namespace

TEST_F(WorkspaceWindowTest, FirstStartThenCloseAndStartAgainRestoresEverything)
{
    // The data home is fresh, so this is a true first start with no automatic workspace.
    ASSERT_FALSE(QFile::exists(defaultFile()));
    {
        // The frame lives only in this block. Destroying it at the closing brace closes the view,
        // which writes the automatic workspace that the code after the block checks.
        CMainFrame f(0);
        f.show();
        DocumentWindow* w = f.newDocument();
        // The data folder exists; no workspace yet: the default set-up.
        EXPECT_TRUE(QDir(AppDataFolder()).exists());
        ASSERT_EQ(busCount(*w), 1u);
        EXPECT_EQ(bus(*w, 0)->name, u"Bus1");
        EXPECT_EQ(bus(*w, 0)->memberCount, 32);
        EXPECT_EQ(bus(*w, 0)->expanded, 1);
        const auto& marks = w->view()->measure().marks();
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_EQ(marks[0].name, u"M1");
        EXPECT_EQ(marks[0].position, 904);
        EXPECT_EQ(marks[1].name, u"M2");
        EXPECT_EQ(marks[1].position, 1144);
        // Capture state updates asynchronously, so it is polled. "Capture..." is the idle text and
        // "Stop" is shown while capturing.
        ASSERT_TRUE(waitUntil([&] { return f.captureStateText() == QStringLiteral("Capture..."); }));

        // The user changes the set-up.
        emit f.controlWindow()->rateList()->activated(20); // 1MS/s
        ASSERT_TRUE(waitUntil([&] { return w->document().settings().rateIndex == 20; }));
        QTest::keyClick(w->view(), Qt::Key_I); // zoom in
        ASSERT_TRUE(waitUntil([&] { return w->document().zoom() == 2.0; }));
        // A copy of the displayed buses is taken under the lock. The changed list goes back
        // through queueBusList and is applied later, which is why the bus count is polled.
        CNXSignal buses = w->document().lockDisplayData().displayedBuses();
        buses.AddBus(0x0000000F, 1, 0, 0);
        buses.back().analogHeight = 64;
        w->document().queueBusList(buses);
        ASSERT_TRUE(waitUntil([&] { return busCount(*w) == 2u; }));
        setSignalName(2, u"Data line");
        MarkRecord m3;
        m3.position = 3000;
        m3.color = 0x00FF00FF;
        m3.name = u"M3";
        m3.id = 2;
        w->view()->measure().marks().push_back(m3);
        MeasureRecord m;
        m.fromMarkId = 1;
        m.toMarkId = 2;
        m.type = kTransitions;
        m.channel = 4;
        m.serial = 2;
        w->view()->measure().measurements().push_back(m);
        w->document().decoderSettings().uart.rxName = u"GPS";
        // The capture is left running at close, so that the restart can show the workspace comes
        // back stopped.
        f.controlWindow()->runButton()->click(); // stopped when closed
        ASSERT_TRUE(waitUntil([&] { return f.captureStateText() == QStringLiteral("Stop"); }));
    }
    // Closing the view wrote the automatic workspace.
    ASSERT_TRUE(QFile::exists(defaultFile()));
    // The arguments 2, 3 and 3 agree with the counts the restart checks: two buses, three marks
    // and three measurements.
    EXPECT_EQ(QFile(defaultFile()).size(), static_cast<qint64>(nx::files::workspaceFileSize(2, 3, 3)));

    // The names are cleared before the second start, so "Data line" can only come from the file.
    resetSignalNames();
    CMainFrame g(0);
    g.show();
    DocumentWindow* w = g.newDocument();
    EXPECT_EQ(w->document().settings().rateIndex, 20);
    EXPECT_EQ(w->document().zoom(), 2.0);
    ASSERT_EQ(busCount(*w), 2u);
    EXPECT_EQ(bus(*w, 1)->channelMask, 0x0000000Fu);
    EXPECT_EQ(bus(*w, 1)->analogHeight, 64);
    EXPECT_EQ(getSignalName(2), u"Data line");
    ASSERT_EQ(w->view()->measure().marks().size(), 3u);
    EXPECT_EQ(w->view()->measure().marks()[2].name, u"M3");
    // Three measurements after one was pushed means two came from the default set-up. Index 2 is
    // the one added above.
    ASSERT_EQ(w->view()->measure().measurements().size(), 3u);
    EXPECT_EQ(w->view()->measure().measurements()[2].channel, 4);
    EXPECT_EQ(w->document().decoderSettings().uart.rxName, u"GPS");
    // Loaded stopped, starts capturing, and the instrument gets the loaded rate.
    ASSERT_TRUE(waitUntil([&] { return g.captureStateText() == QStringLiteral("Capture..."); }));
    ASSERT_TRUE(waitUntil([&] {
        // lastImage can be empty before the instrument has been configured, so it is tested before
        // indexing.
        const auto image = sim_->lastImage(0);
        return image && (*image)[2] == 18;
    }));
    // The control window follows once the engine's confirmation arrives.
    EXPECT_TRUE(waitUntil([&] { return g.controlWindow()->rateList()->currentIndex() == 20; }));
}

TEST_F(WorkspaceWindowTest, SaveAndLoadWorkSpaceFromTheFileMenu)
{
    CMainFrame f(0);
    f.show();
    DocumentWindow* w = f.newDocument();
    // Save WorkSpace is enabled once a document is open.
    ASSERT_TRUE(f.action(nx::cmd::SaveWorkspace)->isEnabled());
    setSignalName(0, u"Saved name");

    // Saved without typing the extension: the dialog adds it.
    QString saved;
    onNextModal([&](QWidget* d) {
        // This step is queued before Return closes the file dialog, so it is already waiting when
        // the confirmation box opened by the save appears.
        onNextModal([&](QWidget* box) { answerBox(box, &saved); });
        typeFileName(d, QStringLiteral("Save WorkSpace As..."), path("mysetup"));
    });
    // trigger() returns only after the dialog and the box have been answered, so saved is set by
    // the time it is checked.
    f.action(nx::cmd::SaveWorkspace)->trigger();
    EXPECT_EQ(saved, QStringLiteral("Save WorkSpace OK !"));
    // "mysetup" was typed without an extension, yet the file has ".wnx".
    ASSERT_TRUE(QFile::exists(path("mysetup.wnx")));

    // Changed, then loaded back.
    setSignalName(0, u"Changed");
    CNXSignal buses;
    buses.AddBus(0x3, 0, 1, 2);
    buses.AddBus(0xC, 0, 1, 2);
    w->document().queueBusList(buses);
    ASSERT_TRUE(waitUntil([&] { return busCount(*w) == 2u; }));
    // A successful load shows no message, so only the file dialog is answered.
    onNextModal([&](QWidget* d) { typeFileName(d, QStringLiteral("Load WorkSpace File..."), path("mysetup.wnx")); });
    f.action(nx::cmd::LoadWorkspace)->trigger();
    EXPECT_EQ(getSignalName(0), u"Saved name");
    EXPECT_EQ(busCount(*w), 1u);

    // A file with another extension is refused with a message, nothing changes.
    QFile::copy(path("mysetup.wnx"), path("notes.txt"));
    setSignalName(0, u"Kept");
    QString refused;
    onNextModal([&](QWidget* d) {
        onNextModal([&](QWidget* box) { answerBox(box, &refused); });
        typeFileName(d, QStringLiteral("Load WorkSpace File..."), path("notes.txt"));
    });
    f.action(nx::cmd::LoadWorkspace)->trigger();
    EXPECT_EQ(refused, QStringLiteral("This is not a workspace file !"));
    EXPECT_EQ(getSignalName(0), u"Kept");
}

TEST_F(WorkspaceWindowTest, DefaultSetupBringsBackTheFactoryWorkspace)
{
    // Precondition: Default Setup reads this file, and it must exist before the frame is made.
    ASSERT_TRUE(QFile::exists(DocumentWorkspace::factoryWorkspacePath()));
    CMainFrame f(0);
    f.show();
    DocumentWindow* w = f.newDocument();
    setSignalName(5, u"Changed");
    w->view()->measure().marks().clear();
    CNXSignal buses;
    buses.AddBus(0x3, 0, 1, 2);
    buses.AddBus(0xC, 0, 1, 2);
    w->document().queueBusList(buses);
    ASSERT_TRUE(waitUntil([&] { return busCount(*w) == 2u; }));

    // Default Setup opens no dialog, and its load is done when trigger() returns.
    f.action(nx::cmd::DefaultSetup)->trigger();
    EXPECT_EQ(getSignalName(5), u"B2");
    ASSERT_EQ(busCount(*w), 1u);
    EXPECT_EQ(bus(*w, 0)->name, u"Bus1");
    EXPECT_EQ(w->view()->measure().marks().size(), 2u);
}

TEST_F(WorkspaceWindowTest, AClosingSaveThatFailsSaysWhy)
{
    QString message;
    {
        CMainFrame f(0);
        f.show();
        // The returned window is not needed. The frame's destruction at the closing brace is what
        // saves.
        f.newDocument();
        // Something that is not a file holds the automatic workspace's name.
        ASSERT_TRUE(QDir().mkpath(defaultFile()));
        // Registered before the block ends, so the step answers the error box that the frame's
        // destruction opens.
        onNextModal([&](QWidget* box) { answerBox(box, &message); });
    }
    EXPECT_EQ(message, QStringLiteral("Cann't save file: Is a directory"));
    // The failed save neither removed nor replaced the directory.
    EXPECT_TRUE(QFileInfo(defaultFile()).isDir());
}

TEST_F(WorkspaceWindowTest, WithoutADataFolderTheWorkspaceIsKeptBesideTheProgram)
{
    // A file where the data folder should be: the folder cannot be made.
    QFile blocker(path("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // This overrides SetUp's setting with a regular file, under which no folder can be created. No
    // frame is made, and the next SetUp sets the variable again.
    qputenv("XDG_DATA_HOME", path("not-a-folder").toLocal8Bit());
    EXPECT_EQ(DocumentWorkspace::defaultWorkspacePath(), ProgramFolder() + QStringLiteral("/Default.wnx"));
    EXPECT_EQ(DocumentWorkspace::factoryWorkspacePath(), ProgramFolder() + QStringLiteral("/Factory.wnx"));
}

TEST_F(WorkspaceWindowTest, AWorkspaceWhoseDecodersAreDamagedLoadsTheRestAndSaysSo)
{
    CMainFrame f(0);
    f.show();
    DocumentWindow* w = f.newDocument();
    w->document().decoderSettings().protocols = {{"can:rx=A7,bitrate=125000", 0x0000FF00, true}};
    setSignalName(0, u"Saved name");
    QString saved;
    onNextModal([&](QWidget* d) {
        onNextModal([&](QWidget* box) { answerBox(box, &saved); });
        typeFileName(d, QStringLiteral("Save WorkSpace As..."), path("decoders"));
    });
    f.action(nx::cmd::SaveWorkspace)->trigger();
    ASSERT_EQ(saved, QStringLiteral("Save WorkSpace OK !"));
    // The decoders' block cut inside its record.
    QFile file(path("decoders.wnx"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The file is shortened in place by 5 bytes. The message checked below depends on the cut
    // falling inside the decoders' block.
    ASSERT_TRUE(file.resize(file.size() - 5));
    file.close();

    setSignalName(0, u"Changed");
    QString told;
    onNextModal([&](QWidget* d) {
        onNextModal([&](QWidget* box) { answerBox(box, &told); });
        typeFileName(d, QStringLiteral("Load WorkSpace File..."), path("decoders.wnx"));
    });
    f.action(nx::cmd::LoadWorkspace)->trigger();
    EXPECT_EQ(told, QStringLiteral("The decoders kept in this workspace file are damaged and were left out; the rest "
                                   "of the set-up was loaded."));
    // The rest of the set-up loaded: the saved name replaced "Changed".
    EXPECT_EQ(getSignalName(0), u"Saved name");
    // The damaged decoders replace the current one with none; they are not merged.
    EXPECT_TRUE(w->document().decoderSettings().protocols.empty());

    // Whole again, it loads without a word.
    w->document().decoderSettings().protocols = {{"can:rx=A7,bitrate=125000", 0x0000FF00, true}};
    onNextModal([&](QWidget* d) {
        // Reuses saved only to answer the confirmation box; its text is not checked again.
        onNextModal([&](QWidget* box) { answerBox(box, &saved); });
        typeFileName(d, QStringLiteral("Save WorkSpace As..."), path("whole"));
    });
    f.action(nx::cmd::SaveWorkspace)->trigger();
    told.clear();
    onNextModal([&](QWidget* d) { typeFileName(d, QStringLiteral("Load WorkSpace File..."), path("whole.wnx")); });
    f.action(nx::cmd::LoadWorkspace)->trigger();
    EXPECT_TRUE(told.isEmpty());
    // The single decoder entry saved above comes back.
    EXPECT_EQ(w->document().decoderSettings().protocols.size(), 1u);
}
