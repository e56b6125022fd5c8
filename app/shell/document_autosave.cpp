// Setup > Auto Save...: each new capture the history keeps (or each one a
// Stop when expression matched) written as a capture file with the window's
// set-up, named after its time, in the folder chosen; a failed write (a full
// disk, a folder that cannot be written) stops auto-saving and says so, and
// the captures stay in the history.
#include "document_window.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/files/CaptureFile.h>
#include <nx/filter/StopWhen.h>
#include <nx/history/AutoSaveDialog.h>
#include <nx/history/AutoSaver.h>
#include <nx/history/CaptureHistory.h>
#include <nx/history/HistoryPreferences.h>
#include <nx/view/CNXView.h>

#include <QMessageBox>
#include <QTimer>

using nx::history::AutoSaver;

namespace nx::shell {

void DocumentWindow::setUpAutoSave()
{
    autoSaver_ = std::make_unique<AutoSaver>(
        [this](const std::filesystem::path& path, const CaptureRecord& capture, std::string& error) {
            std::vector<std::uint8_t> setUp;
            if (workspaceHook_.save)
                setUp = workspaceHook_.save(*doc_);
            nx::files::CaptureFileInput input{.capture = &capture};
            input.workspace = std::span<const std::uint8_t>(setUp.data(), setUp.size());
            return nx::files::writeCaptureFile(path, input, &error);
        });
    // The user's settings of the last run: the history's budget, and auto-saving as it was left.
    history_->setBudget(nx::history::loadHistoryBudget());
    autoSaver_->setSettings(nx::history::loadAutoSaveSettings());
    connect(view_, &CNXView::measurementTick, this, [this] { autoSaveNew(); });
}

void DocumentWindow::autoSaveNew()
{
    if (!autoSaver_->settings().enabled) {
        autoSavedUpTo_ = history_->newestSerial(); // on again: from the next capture
        return;
    }
    const std::vector<nx::history::EntryInfo> entries = history_->entries();
    for (const nx::history::EntryInfo& entry : entries) {
        if (entry.serial <= autoSavedUpTo_)
            continue;
        const auto capture = history_->capture(entry.serial);
        if (!capture) {
            autoSavedUpTo_ = entry.serial;
            continue;
        }
        // Only matching captures: a capture whose answer is still to come
        // waits for a later tick, and so do the ones after it. The engine
        // hands the newest one to Stop When just after the history, so while
        // Stop When watches, it may not be queued yet.
        if (autoSaver_->settings().onlyMatching && !entry.matched &&
            (stopWhen_->pending(*capture) || (&entry == &entries.back() && stopWhen_->armed())))
            return;
        autoSavedUpTo_ = entry.serial;
        if (autoSaver_->save(*capture, entry.time, entry.matched) == AutoSaver::Outcome::Stopped) {
            const QString message = QString::fromStdString(autoSaver_->message());
            QTimer::singleShot(0, this, [this, message] { QMessageBox::warning(this, windowTitle(), message); });
            return;
        }
    }
}

void DocumentWindow::showAutoSave()
{
    nx::history::AutoSaveDialog dialog(this);
    dialog.setSettings(autoSaver_->settings());
    if (autoSaver_->stopped())
        dialog.setStatus(QString::fromStdString(autoSaver_->message()));
    dialog.setBudget(history_->budget(), nx::history::CaptureHistory::physicalMemory() / 2);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!autoSaver_->settings().enabled)
        autoSavedUpTo_ = history_->newestSerial(); // from the next capture on
    autoSaver_->setSettings(dialog.settings());
    nx::history::storeAutoSaveSettings(dialog.settings());
    nx::history::storeHistoryBudget(history_->setBudget(dialog.budget()));
}

} // namespace nx::shell
