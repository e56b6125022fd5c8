#include "background_export.h"

#include <QProgressDialog>
#include <QTimer>

namespace nx::shell {

BackgroundExport::BackgroundExport(nx::files::DataExportSnapshot snapshot, QString path, QWidget* dialogParent,
                                   Finished finished)
    : snapshot_(std::move(snapshot)),
      path_(std::move(path)),
      finished_(std::move(finished)),
      dialog_(new QProgressDialog(QStringLiteral("Exporting..."), QStringLiteral("Cancel"), 0, 1000,
                                  dialogParent)),
      timer_(new QTimer(this))
{
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // Short exports finish before the dialog would show.
    dialog_->setMinimumDuration(500);
    dialog_->setValue(0);
    connect(dialog_, &QProgressDialog::canceled, this, [this] { cancel_.store(true); });
    connect(timer_, &QTimer::timeout, this, &BackgroundExport::poll);
    timer_->start(50);
    worker_ = std::jthread([this] {
        outcome_ = nx::files::exportSnapshot(snapshot_, path_.toStdString(), &lines_, &cancel_, &error_);
        done_.store(true);
    });
}

BackgroundExport::~BackgroundExport()
{
    cancel_.store(true);
    if (worker_.joinable())
        worker_.join();
    delete dialog_;
}

void BackgroundExport::poll()
{
    const std::uint64_t total = snapshot_.lines();
    if (total > 0)
        dialog_->setValue(static_cast<int>(lines_.load() * 1000 / total));
    if (!done_.load() || reported_)
        return;
    worker_.join();
    timer_->stop();
    reported_ = true;
    dialog_->hide();
    if (finished_)
        finished_(outcome_, QString::fromStdString(error_));
}

} // namespace nx::shell
