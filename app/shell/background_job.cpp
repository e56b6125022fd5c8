#include "background_job.h"

#include <QProgressDialog>
#include <QTimer>

namespace nx::shell {

BackgroundJob::BackgroundJob(const QString& label, Work work, QWidget* dialogParent, Finished finished)
    : work_(std::move(work)),
      finished_(std::move(finished)),
      dialog_(new QProgressDialog(label, QStringLiteral("Cancel"), 0, 1000, dialogParent)),
      timer_(new QTimer(this))
{
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(500);
    dialog_->setValue(0);
    connect(dialog_, &QProgressDialog::canceled, this, [this] { control_.cancel.store(true); });
    connect(timer_, &QTimer::timeout, this, &BackgroundJob::poll);
    timer_->start(50);
    worker_ = std::jthread([this] {
        work_(control_);
        done_.store(true);
    });
}

BackgroundJob::~BackgroundJob()
{
    control_.cancel.store(true);
    if (worker_.joinable())
        worker_.join();
    delete dialog_;
}

void BackgroundJob::poll()
{
    const std::uint64_t total = control_.totalBytes.load();
    if (total > 0)
        dialog_->setValue(static_cast<int>(std::min<std::uint64_t>(control_.bytesDone.load() * 1000 / total, 1000)));
    if (!done_.load() || reported_)
        return;
    worker_.join();
    timer_->stop();
    reported_ = true;
    dialog_->hide();
    if (finished_)
        finished_(); // may delete this job: nothing after it
}

} // namespace nx::shell
