// Setup > Auto Save...: each new capture the history keeps (or each one a
// Stop when expression matched) written as a capture file with the window's
// set-up, named after its time, in the folder chosen; a failed write (a full
// disk, a folder that cannot be written) stops auto-saving and says so, and
// the captures stay in the history. The writing runs on a thread of its own,
// one capture at a time, so a deep capture never holds up the window; the
// saver is touched by the window only while no write runs.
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

#include <atomic>
#include <thread>

using nx::history::AutoSaver;

namespace nx::shell {

// One capture being saved: the set-up is taken on the window's thread
// before the write starts; the write holds the capture's array, so the
// history cannot free it under the write.
class DocumentWindow::AutoSaveJob {
public:
    AutoSaveJob(CaptureRecord capture, nx::history::Clock::time_point time, std::optional<bool> matched,
                std::vector<std::uint8_t> setUp)
        : capture_(std::move(capture)), time_(time), matched_(matched), setUp_(std::move(setUp))
    {
    }
    AutoSaveJob(const AutoSaveJob&) = delete;
    AutoSaveJob& operator=(const AutoSaveJob&) = delete;

    void start(AutoSaver& saver)
    {
        worker_ = std::jthread([this, &saver] {
            outcome_ = saver.save(capture_, time_, matched_);
            capture_ = {};
            done_.store(true, std::memory_order_release);
        });
    }
    bool done() const { return done_.load(std::memory_order_acquire); }
    void wait()
    {
        if (worker_.joinable())
            worker_.join();
    }
    AutoSaver::Outcome outcome() const { return outcome_; }
    const std::vector<std::uint8_t>& setUp() const { return setUp_; }

private:
    CaptureRecord capture_;
    nx::history::Clock::time_point time_;
    std::optional<bool> matched_;
    std::vector<std::uint8_t> setUp_;
    AutoSaver::Outcome outcome_ = AutoSaver::Outcome::Off;
    std::atomic<bool> done_{false};
    std::jthread worker_; // last: goes first, waiting for the write
};

bool DocumentWindow::finishAutoSave(bool wait)
{
    if (!autoSaveJob_)
        return true;
    if (!wait && !autoSaveJob_->done())
        return false;
    autoSaveJob_->wait();
    const AutoSaver::Outcome outcome = autoSaveJob_->outcome();
    autoSaveJob_.reset();
    history_->trim(); // the written capture may leave now
    if (outcome == AutoSaver::Outcome::Stopped) {
        const QString message = QString::fromStdString(autoSaver_->message());
        QTimer::singleShot(0, this, [this, message] { QMessageBox::warning(this, windowTitle(), message); });
    }
    return true;
}

void DocumentWindow::setUpAutoSave()
{
    // Runs on the write's own thread, inside AutoSaver::save.
    autoSaver_ = std::make_unique<AutoSaver>(
        [this](const std::filesystem::path& path, const CaptureRecord& capture, std::string& error) {
            const std::vector<std::uint8_t>& setUp = autoSaveJob_->setUp();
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
    if (!finishAutoSave(false))
        return; // one write at a time; the next capture waits for a later tick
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
        if (autoSaver_->settings().onlyMatching && entry.matched != true)
            continue; // passed over without a write
        std::vector<std::uint8_t> setUp;
        if (workspaceHook_.save)
            setUp = workspaceHook_.save(*doc_);
        autoSaveJob_ = std::make_shared<AutoSaveJob>(*capture, entry.time, entry.matched, std::move(setUp));
        autoSaveJob_->start(*autoSaver_);
        return;
    }
}

void DocumentWindow::showAutoSave()
{
    finishAutoSave(true); // the dialog shows the saver as the last write left it
    nx::history::AutoSaveDialog dialog(this);
    dialog.setSettings(autoSaver_->settings());
    if (autoSaver_->stopped())
        dialog.setStatus(QString::fromStdString(autoSaver_->message()));
    dialog.setBudget(history_->budget(), nx::history::CaptureHistory::physicalMemory() / 2);
    if (dialog.exec() != QDialog::Accepted)
        return;
    finishAutoSave(true); // ticks went on while the dialog was open
    if (!autoSaver_->settings().enabled)
        autoSavedUpTo_ = history_->newestSerial(); // from the next capture on
    autoSaver_->setSettings(dialog.settings());
    nx::history::storeAutoSaveSettings(dialog.settings());
    nx::history::storeHistoryBudget(history_->setBudget(dialog.budget()));
}

} // namespace nx::shell
