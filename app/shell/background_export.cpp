/*
 * Runs exportSnapshot on a worker thread while a 50 ms timer on the owning thread polls it. Until
 * done_ is set, each poll passes lines written, in per mille of the snapshot's total, to
 * JobProgress. Then it joins the thread, removes the dialog and calls finished_ once with the
 * outcome and the error text. Cancel and the destructor both set cancel_, which the export
 * receives.
 */
#include "background_export.h"

#include <QTimer>

#include <algorithm>

namespace nx::shell {

BackgroundExport::BackgroundExport(nx::files::DataExportSnapshot snapshot, QString path, QWidget* dialogParent,
                                   Finished finished)
    : snapshot_(std::move(snapshot)),
      path_(std::move(path)),
      finished_(std::move(finished)),
      progress_(QStringLiteral("Exporting..."), dialogParent, [this] { cancel_.store(true); }),
      timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &BackgroundExport::poll);
    timer_->start(50);
    worker_ = std::jthread([this] {
        // poll reads outcome_ and error_ only after it sees done_ true.
        outcome_ = nx::files::exportSnapshot(snapshot_, path_.toStdString(), &lines_, &cancel_, &error_);
        done_.store(true);
    });
}

BackgroundExport::~BackgroundExport()
{
    cancel_.store(true);
    if (worker_.joinable())
        worker_.join();
}

void BackgroundExport::poll()
{
    if (polling_ || reported_)
        return;
    if (!done_.load()) {
        const std::uint64_t total = snapshot_.lines();
        polling_ = true;
        // For example, 250 of 1000 lines gives 250. The min caps the value at 1000, and an empty
        // snapshot shows 0.
        progress_.running(total > 0 ? static_cast<int>(std::min<std::uint64_t>(lines_.load() * 1000 / total, 1000))
                                    : 0);
        polling_ = false;
        return;
    }
    worker_.join();
    timer_->stop();
    reported_ = true;
    progress_.finish();
    if (finished_)
        finished_(outcome_, QString::fromStdString(error_));
}

} // namespace nx::shell
