/*
 * JobProgress creates its window-modal, cancellable progress dialog only once kShowDelayMs has
 * passed, and then takes values in per mille. BackgroundJob runs a work function on a worker
 * thread with a shared control block. It polls the byte counters every 50 ms into JobProgress, and
 * on completion joins the thread, removes the dialog and calls finished_.
 */
#include "background_job.h"

#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace nx::shell {

JobProgress::JobProgress(QString label, QWidget* parent, std::function<void()> cancel)
    : label_(std::move(label)), parent_(parent), cancel_(std::move(cancel))
{
    clock_.start();
}

JobProgress::~JobProgress()
{
    delete dialog_;
}

void JobProgress::running(int permille)
{
    if (finished_)
        return;
    if (dialog_ == nullptr) {
        // Before the delay nothing is created, so short jobs never show a dialog.
        if (clock_.elapsed() < kShowDelayMs)
            return;
        dialog_ = new QProgressDialog(label_, QStringLiteral("Cancel"), 0, 1000, parent_);
        dialog_->setWindowModality(Qt::WindowModal);
        // Without auto-close and auto-reset, the dialog stays up at 1000 until finish deletes it.
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        // The dialog is the context object, so the connection ends when finish deletes it.
        QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, [this] {
            if (cancel_)
                cancel_();
        });
        dialog_->show();
    }
    dialog_->setValue(std::clamp(permille, 0, 1000));
}

void JobProgress::finish()
{
    finished_ = true;
    // Gone at once: a dialog kept hidden could be shown again by its own timer.
    delete dialog_;
    dialog_ = nullptr;
}

BackgroundJob::BackgroundJob(const QString& label, Work work, QWidget* dialogParent, Finished finished)
    : work_(std::move(work)),
      finished_(std::move(finished)),
      progress_(label, dialogParent, [this] { control_.cancel.store(true); }),
      timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &BackgroundJob::poll);
    timer_->start(50);
    worker_ = std::jthread([this] {
        // work_ receives control_, whose cancel flag is set by Cancel and by the destructor and
        // whose byte counters poll reads. done_ is set once work_ returns.
        work_(control_);
        done_.store(true);
    });
}

BackgroundJob::~BackgroundJob()
{
    control_.cancel.store(true);
    if (worker_.joinable())
        worker_.join();
}

void BackgroundJob::poll()
{
    // reported_ makes completion run only once. polling_ stops a nested timeout while the shown
    // dialog processes events inside setValue.
    if (polling_ || reported_)
        return;
    if (!done_.load()) {
        const std::uint64_t total = control_.totalBytes.load();
        const std::uint64_t done = control_.bytesDone.load();
        polling_ = true;
        progress_.running(total > 0 ? static_cast<int>(std::min<std::uint64_t>(done * 1000 / total, 1000)) : 0);
        polling_ = false;
        return;
    }
    // Joined before finished_ runs, since finished_ may delete the job.
    worker_.join();
    timer_->stop();
    reported_ = true;
    progress_.finish();
    if (finished_)
        finished_(); // may delete this job: nothing after it
}

} // namespace nx::shell
