#pragma once
// One document window ("Logic Analyzer"): the document with its capture
// engine and the waveform view showing it.
#include "control_target.h"

#include <nx/acquisition/MessageSink.h>
#include <nx/decoders/DecoderSettings.h>
#include <nx/decoders/SwitchDecoder.h>
#include <nx/files/CaptureWorkspaceHook.h>

#include <QImage>
#include <QMdiSubWindow>
#include <QStringList>

#include <cstdint>
#include <memory>

class CMainFrame;
namespace nx::dialogs {
class QtMeasureDialogs;
}
namespace nx::files {
struct OpenedCapture;
}
namespace nx::find {
class FindDialog;
}
class CNXDoc;
class CNXView;
class QPrinter;
class QTimer;

namespace nx::decoders {
class DecodedBands;
class DecoderLineInfo;
class PacketDecoder;
struct PacketResult;
}
namespace nx::namepane {
class DecoderLines;
}
namespace nx::history {
class AutoSaver;
class CaptureHistory;
}

namespace nx::filter {
class StopWhen;
}
namespace nx::compare {
class CompareDialog;
}

namespace nx::shell {

class BackgroundExport;
class DocumentWorkspace;
class BackgroundJob;

class DocumentWindow : public QMdiSubWindow, public ControlTarget {
    Q_OBJECT
public:
    DocumentWindow(std::uint16_t deviceIndex, CMainFrame& frame);
    ~DocumentWindow() override;

    // Opens the document in the view: settings, default bus, start-up
    // commands and the two worker threads.
    void start();

    // Commands of the menus that a document window carries out.
    static bool handles(int id);
    // Whether command `id` can run now in this window (handled, and its
    // conditions hold: row options need a record, the order items a selection).
    bool commandEnabled(int id) const;
    void command(int id);
    void refreshChecks(CMainFrame& frame) const;

    CNXDoc& document() { return *doc_; }
    // The captures kept in memory, newest last (the Capture History pane).
    nx::history::CaptureHistory& history() { return *history_; }
    nx::history::AutoSaver& autoSaver() { return *autoSaver_; }
    CNXView* view() const { return view_; }
    DocumentWorkspace& workspace() { return *workspace_; }
    std::uint32_t wordsReceived() const;
    std::uint32_t depth() const;

    // Exports and printing. The data export runs in the background and
    // signals dataExportFinished with its nx::files::ExportOutcome.
    void exportDataTo(const QString& path);
    bool exportBitmapTo(const QImage& image, const QString& path);
    QImage grabMainWindow() const;
    QImage composedPage() const;
    void printTo(QPrinter& printer);
    BackgroundExport* runningExport() const { return export_.get(); }

    // Decoders (document_window_decoders.cpp). editDecoder() is the
    // "Bus Plug-in" entries' action: the decoder's settings dialog, then
    // the decoder switched on or off.
    const nx::namepane::DecoderLines* decoderLines() const;
    nx::decoders::SwitchHooks switchHooks();
    void openPlugInManager();
    bool editDecoder(nx::decoders::DecoderKind kind);
    // Capture files. Opening stops the engine, reads the file (a capture
    // file, a data export or a value change dump) in the background and
    // shows it; saving writes the shown capture with the workspace bytes
    // the hook gives. Each signals its outcome when done.
    void openCaptureFrom(const QString& path);
    void saveCaptureTo(const QString& path);
    // File > Export As Session File: the shown capture as a session file
    // (.sr) with the channels' names, written in the background; signals
    // sessionExported.
    void exportSessionTo(const QString& path);
    // A file named on the command line or dropped on the window: a workspace
    // (.wnx) loads as Load WorkSpace loads it, anything else opens as
    // Open Capture opens it. opensAsFile() says whether `path` is one of
    // those kinds (a workspace by name, a capture file, data export or value
    // change dump by name or content).
    static bool opensAsFile(const QString& path);
    void openFile(const QString& path);
    BackgroundJob* runningCaptureJob() const { return captureJob_.get(); }
    // The capture file the view shows: set when one was opened, empty again
    // once the view shows another capture (capturing started again).
    // updateShownFile() looks again and says whether that changed; it
    // signals shownFileChanged then.
    const QString& shownFile() const { return shownFile_; }
    bool updateShownFile();
    void setCaptureWorkspaceHook(nx::files::CaptureWorkspaceHook hook) { workspaceHook_ = std::move(hook); }
    nx::find::FindDialog* findDialog() const { return findDialog_; }
    nx::compare::CompareDialog* compareDialog() const { return compareDialog_; }
    // The Stop When expression armed (empty when none), and what the last
    // match or failure said.
    QString stopWhenExpression() const;
    const QString& stopWhenMessage() const { return stopWhenMessage_; }
    // Centres the view on `sample` of the shown capture.
    void centreOn(std::uint32_t sample);

    // The decoded-packet table of the shown capture (document_packets.cpp):
    // refreshPackets() decodes in the background when the capture or the
    // switched-on lines changed; packetsDecoding and packetsReady follow.
    void refreshPackets();
    const nx::decoders::PacketResult& packets() const { return *packetResult_; }
    bool packetsDecoding() const { return packetsDecoding_; }

    // ControlTarget
    void queueDeviceCommand(int opcode, std::uint32_t parameter, double volts, std::uint32_t flag) override;
    ControlState controlState() const override;
    bool canOpenTriggerSetup() const override { return true; }
    void openTriggerSetup() override;

signals:
    void dataExportFinished(int outcome);
    void captureOpened(bool ok);
    void captureSaved(bool ok);
    void sessionExported(bool ok);
    void packetsStarted();
    void packetsReady();
    // Show Grid, Show Mark or Show Trigger changed (from the main menu, the
    // view's menu or a loaded workspace).
    void viewOptionsChanged();
    void shownFileChanged();
    // Stop When matched (capturing was stopped) or gave up; `message` says so.
    void stopWhenEnded(const QString& message);

private:
    QString askSavePath(const QString& extension);
    void showSaveError(const QString& systemError);
    void exportData(bool csv);
    void exportBitmapLater();
    QPrinter& printer();
    void print();
    void printPreview();
    void printSetup();
    void setUpDecoders();
    void setUpPackets();
    void openCapture();
    void saveCapture();
    void setUpAutoSave();
    void showAutoSave();
    void autoSaveNew();
    // Takes in a finished write (or, with `wait`, waits for the one running);
    // false while one still runs.
    bool finishAutoSave(bool wait);
    void exportSession();
    void showCaptureWhenStopped(std::shared_ptr<nx::files::OpenedCapture> result, const QString& path, int triesLeft,
                                QStringList notes, bool setUpApplied);
    // After a workspace was loaded into this window: the menus' checks, the
    // mark list and the panes follow it.
    void workspaceLoaded();
    void showFind();
    void setUpStopWhen();
    void showStopWhen();
    // File > Compare With... (document_compare.cpp).
    void showCompare();
    void runCompare();

    // Forwards the engine's messages to the windows that handle them. Runs
    // on the worker threads: it only posts.
    class Sink final : public nx::MessageSink {
    public:
        explicit Sink(CMainFrame& frame) : frame_(frame) {}
        void post(int message, std::intptr_t wParam, std::intptr_t lParam) override;
        void invalidateView() override {}

    private:
        CMainFrame& frame_;
    };

    CMainFrame& frame_;
    std::uint16_t deviceIndex_;
    std::unique_ptr<nx::history::CaptureHistory> history_; // outlives the engine's threads
    // Setup > Auto Save... (document_autosave.cpp), the serial of the last
    // capture it looked at, and the write running on a thread of its own
    // (it goes, waited for, before the saver).
    std::unique_ptr<nx::history::AutoSaver> autoSaver_;
    std::uint64_t autoSavedUpTo_ = 0;
    class AutoSaveJob;
    std::shared_ptr<AutoSaveJob> autoSaveJob_;
    std::unique_ptr<CNXDoc> doc_;
    Sink sink_;
    CNXView* view_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<BackgroundExport> export_;
    QTimer* bitmapTimer_ = nullptr;
    std::unique_ptr<nx::dialogs::QtMeasureDialogs> measureDialogs_;
    std::unique_ptr<DocumentWorkspace> workspace_;
    bool started_ = false;
    std::unique_ptr<nx::decoders::DecodedBands> bands_;
    std::unique_ptr<nx::decoders::DecoderLineInfo> lineInfo_;
    std::unique_ptr<BackgroundJob> captureJob_;
    nx::files::CaptureWorkspaceHook workspaceHook_;
    QString shownFile_;
    std::weak_ptr<const std::uint32_t[]> shownFileSamples_;
    bool shownFileSeen_ = false; // the view has shown the file's samples
    nx::find::FindDialog* findDialog_ = nullptr;
    nx::compare::CompareDialog* compareDialog_ = nullptr;
    QString stopWhenMessage_;
    std::unique_ptr<nx::decoders::PacketResult> packetResult_;
    bool packetsDecoding_ = false;
    std::unique_ptr<nx::decoders::PacketDecoder> packets_; // last: its worker goes first
    // Analyzer > Stop When... (document_stop_when.cpp): the watch the engine
    // hands every capture of a run. Its worker goes before the packets' one;
    // the engine's threads are stopped before it goes.
    std::unique_ptr<nx::filter::StopWhen> stopWhen_;
};

} // namespace nx::shell
