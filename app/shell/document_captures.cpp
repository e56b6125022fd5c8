// The document window's capture files: File > Open Capture..., Save
// Capture..., Recent Captures and Export As Session File..., and the files
// given at start or dropped on the window.
#include "background_job.h"
#include "command_ids.h"
#include "document_window.h"
#include "main_frame.h"
#include "recent_captures.h"
#include "workspace_commands.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/EngineCommand.h>
#include <nx/files/CaptureFile.h>
#include <nx/files/CaptureOpen.h>
#include <nx/files/DataExport.h>
#include <nx/files/SessionFile.h>
#include <nx/files/WorkspaceIO.h>
#include <nx/model/Channels.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

namespace nx::shell {

namespace {

constexpr int kStopWaitMs = 20;
constexpr int kStopWaitTries = 150; // 3 s: the device thread takes a command every 100 ms

bool isWorkspaceName(const QString& path)
{
    // The test ignores case, so "Bench.WNX" counts as a workspace as well as "bench.wnx".
    return path.endsWith(QStringLiteral(".wnx"), Qt::CaseInsensitive);
}

// Whether the decoders' block of a capture file's set-up could not be read
// (the set-up loads without those decoders).
bool decodersDamaged(const std::vector<std::uint8_t>& setUp)
{
    // The decoded set-up in scratch is thrown away; only the damage flag is wanted here, since the
    // set-up was already loaded through the workspace hook.
    nx::files::WorkspaceFile scratch;
    // This views the vector's bytes without copying them; an empty vector gives an empty view.
    const std::string_view bytes(reinterpret_cast<const char*>(setUp.data()), setUp.size());
    return nx::files::decodeWorkspace(bytes, scratch).extensionDamaged;
}

} // namespace

bool DocumentWindow::opensAsFile(const QString& path)
{
    // Workspace names are tested first, so a ".wnx" path never reaches captureFileKind; any other
    // path counts only when its kind is recognised.
    return isWorkspaceName(path) ||
           nx::files::captureFileKind(path.toStdString()) != nx::files::CaptureFileKind::Unknown;
}

void DocumentWindow::openFile(const QString& path)
{
    // Every other path goes to openCaptureFrom, including ones of unknown kind, and that method
    // reports a file it cannot read.
    if (!isWorkspaceName(path)) {
        openCaptureFrom(path);
        return;
    }
    // workspaceLoaded runs only when loadAndRestart reports success.
    if (workspace_->loadAndRestart(path, this, windowTitle()))
        workspaceLoaded();
}

void DocumentWindow::openCapture()
{
    // open, save, session export and compare all share the captureJob_ slot, so while any of them
    // runs this command does nothing.
    if (captureJob_ && captureJob_->running())
        return;
    QFileDialog dialog(this, QStringLiteral("Open Capture"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Both cases are listed because Linux file names are case-sensitive.
    dialog.setNameFilters({QStringLiteral("Capture Files(*.nxc *.NXC *.vcd *.VCD *.csv *.CSV *.txt *.TXT *.sr *.SR)"),
                           QStringLiteral("All Files(*.*)")});
    // Cancelling the dialog, or accepting it with nothing chosen, leaves everything as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    openCaptureFrom(dialog.selectedFiles().first());
}

void DocumentWindow::saveCapture()
{
    if (captureJob_ && captureJob_->running())
        return;
    QFileDialog dialog(this, QStringLiteral("Save Capture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Capture File(*.nxc *.NXC)"), QStringLiteral("All Files(*.*)")});
    // If the typed name has no extension, the dialog adds ".nxc".
    dialog.setDefaultSuffix(QStringLiteral("nxc"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    saveCaptureTo(dialog.selectedFiles().first());
}

void DocumentWindow::exportSession()
{
    if (captureJob_ && captureJob_->running())
        return;
    QFileDialog dialog(this, QStringLiteral("Export As Session File"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Session File(*.sr *.SR)"), QStringLiteral("All Files(*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("sr"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    exportSessionTo(dialog.selectedFiles().first());
}

void DocumentWindow::exportSessionTo(const QString& path)
{
    // The guard is repeated here so that calls made without the dialog also respect the single
    // running job.
    if (captureJob_ && captureJob_->running())
        return;
    CaptureRecord shown;
    {
        // The display lock is held only inside this scope, so it is released before any message
        // box or worker starts.
        const auto data = doc_->lockDisplayData();
        shown = data.shownCapture(); // shares the array; a newer capture cannot change it
    }
    if (!shown.hasSamples()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("There is no capture to export."));
        // The signal fires with false even when nothing was exported, so anything waiting on
        // sessionExported always gets an answer.
        emit sessionExported(false);
        return;
    }
    // The worker writes these shared values and the completion lambda reads them once the worker
    // is done.
    auto error = std::make_shared<std::string>();
    auto ok = std::make_shared<bool>(false);
    const std::string file = path.toStdString();
    const std::array<std::u16string, 32> names = signalNames; // the worker reads its own copy
    // Assigning the new job replaces the previous one, which the guard above has shown is no
    // longer running.
    captureJob_ = std::make_unique<BackgroundJob>(
        QStringLiteral("Exporting %1...").arg(path),
        [shown, names, file, error, ok](nx::files::LoadControl& control) {
            *ok = nx::files::writeSessionFile(file, nx::files::SessionInput{&shown, &names, &control}, error.get());
        },
        this, [this, error, ok] {
            // A cancelled export comes back as kLoadCancelled and ends without a message, though
            // sessionExported still reports false.
            if (!*ok && *error != nx::files::kLoadCancelled)
                showSaveError(QString::fromStdString(*error));
            emit sessionExported(*ok);
        });
}

void DocumentWindow::openCaptureFrom(const QString& path)
{
    if (captureJob_ && captureJob_->running())
        return;
    // Stop the engine first, so that no capture from the instrument
    // replaces the one read from the file.
    doc_->queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 0));
    // The worker fills this shared result, and the completion lambda, and later
    // showCaptureWhenStopped, read it.
    auto result = std::make_shared<nx::files::OpenedCapture>();
    const std::array<std::u16string, 32> names = signalNames; // the worker reads its own copy
    const std::string file = path.toStdString();
    captureJob_ = std::make_unique<BackgroundJob>(
        QStringLiteral("Opening %1...").arg(path),
        [result, names, file](nx::files::LoadControl& control) {
            *result = nx::files::openCapture(file, names, &control);
        },
        this, [this, result, path] {
            // Failure is checked first, then an empty capture; only a capture that has samples
            // goes on to wait for the engine to stop.
            if (!result->ok) {
                if (result->error != nx::files::kLoadCancelled) {
                    QMessageBox::warning(this, windowTitle(),
                                         QStringLiteral("Cannot open %1: %2")
                                             .arg(path, QString::fromStdString(result->error)));
                }
                emit captureOpened(false);
                return;
            }
            if (!result->capture.hasSamples()) {
                QMessageBox::warning(this, windowTitle(), QStringLiteral("%1 holds no samples.").arg(path));
                emit captureOpened(false);
                return;
            }
            // The first pass starts with the full number of tries and with the stored set-up not
            // yet applied.
            showCaptureWhenStopped(result, path, kStopWaitTries, {}, false);
        });
}

// Hands the capture over once the device thread has taken the stop; a
// capture it fetched before is then replaced, and no later one comes. The
// set-up stored with the capture goes first: its start-up commands run the
// engine for a moment (clearing what the view shows) and stop it again, so
// the capture is handed over only after the device thread took them too.
void DocumentWindow::showCaptureWhenStopped(std::shared_ptr<nx::files::OpenedCapture> result, const QString& path,
                                            int triesLeft, QStringList notes, bool setUpApplied)
{
    // Polling continues only while the engine still runs and its threads are alive. If runState
    // never reaches 0, triesLeft falls from 150 to 0 and the capture is handed over anyway; if the
    // threads are not running, the handover happens at once.
    if (doc_->runState() != 0 && doc_->threadsRunning() && triesLeft > 0) {
        QTimer::singleShot(kStopWaitMs, this, [this, result, path, triesLeft, notes, setUpApplied] {
            showCaptureWhenStopped(result, path, triesLeft - 1, notes, setUpApplied);
        });
        return;
    }
    if (!setUpApplied) {
        // The file's warnings are gathered only on the first pass, because the second pass arrives
        // with setUpApplied true.
        for (const std::string& w : result->warnings)
            notes << QString::fromStdString(w);
        // The stored set-up is applied only when the file carried one and a load hook has been
        // installed.
        if (result->hasWorkspace && workspaceHook_.load) {
            std::string error;
            if (workspaceHook_.load(*doc_, result->workspace, &error)) {
                if (decodersDamaged(result->workspace))
                    notes << languageText(this, 10398,
                                          "The decoders kept with this capture are damaged and were left out; "
                                          "the rest of the set-up was loaded.");
                workspaceLoaded();
                // Applying the set-up restarted the engine, so the wait begins again with a fresh
                // try count, and the notes gathered so far are carried along.
                showCaptureWhenStopped(result, path, kStopWaitTries, notes, true);
                return;
            }
            // When the hook fails, the capture is still shown, and the reason is added to the
            // notes.
            notes << QStringLiteral("The workspace stored with the capture was not applied: %1")
                         .arg(QString::fromStdString(error));
        }
    }
    shownFile_ = path;
    // Only a weak reference to the samples is kept, taken before the capture is moved out on the
    // next lines.
    shownFileSamples_ = result->capture.samples;
    // This stays false until updateShownFile finds these samples in the view.
    shownFileSeen_ = false;
    doc_->offerCapture(std::move(result->capture));
    addRecentCapture(path);
    emit shownFileChanged();
    emit captureOpened(true);
    if (!notes.isEmpty())
        QMessageBox::information(this, windowTitle(), notes.join(QLatin1Char('\n')));
}

// The result is true only on the call that clears the shown file name.
bool DocumentWindow::updateShownFile()
{
    if (shownFile_.isEmpty())
        return false;
    bool shown = false;
    {
        const auto data = doc_->lockDisplayData();
        const SampleArray& samples = data.shownCapture().samples;
        // When neither reference is owner_before the other, both share one owner, so the view is
        // showing exactly the array that came from the file.
        shown = samples != nullptr && !shownFileSamples_.owner_before(samples) &&
                !samples.owner_before(shownFileSamples_);
    }
    if (shown) {
        shownFileSeen_ = true;
        return false;
    }
    // Still on its way to the view, unless it was let go of.
    if (!shownFileSeen_ && !shownFileSamples_.expired())
        return false;
    shownFile_.clear();
    shownFileSamples_.reset();
    emit shownFileChanged();
    return true;
}

void DocumentWindow::saveCaptureTo(const QString& path)
{
    if (captureJob_ && captureJob_->running())
        return;
    CaptureRecord shown;
    {
        const auto data = doc_->lockDisplayData();
        shown = data.shownCapture(); // shares the array; a newer capture cannot change it
    }
    if (!shown.hasSamples()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("There is no capture to save."));
        emit captureSaved(false);
        return;
    }
    std::vector<std::uint8_t> workspace;
    // The set-up is taken on the GUI thread before the job starts and is moved into the worker, so
    // the worker never touches doc_.
    if (workspaceHook_.save)
        workspace = workspaceHook_.save(*doc_);
    auto error = std::make_shared<std::string>();
    auto ok = std::make_shared<bool>(false);
    const std::string file = path.toStdString();
    captureJob_ = std::make_unique<BackgroundJob>(
        QStringLiteral("Saving %1...").arg(path),
        [shown, workspace = std::move(workspace), file, error, ok](nx::files::LoadControl& control) {
            nx::files::CaptureFileInput in;
            in.capture = &shown;
            in.workspace = workspace;
            in.control = &control;
            *ok = nx::files::writeCaptureFile(file, in, error.get());
        },
        this, [this, error, ok, path] {
            // Only a successful save is added to Recent Captures.
            if (*ok)
                addRecentCapture(path);
            else if (*error != nx::files::kLoadCancelled)
                showSaveError(QString::fromStdString(*error));
            emit captureSaved(*ok);
        });
}

} // namespace nx::shell
