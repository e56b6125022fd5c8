#pragma once
// A file read or write on a thread of its own, with a progress dialog whose
// Cancel asks the work to stop. The dialog shows only when the work takes
// longer than half a second.
#include <nx/files/LoadControl.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QProgressDialog;
class QTimer;
class QWidget;

namespace nx::shell {

class BackgroundJob : public QObject {
    Q_OBJECT
public:
    // `work` runs on the worker thread and follows `control` (progress, cancel);
    // `finished` runs on the calling thread once it returned.
    using Work = std::function<void(nx::files::LoadControl& control)>;
    using Finished = std::function<void()>;
    BackgroundJob(const QString& label, Work work, QWidget* dialogParent, Finished finished);
    // Cancels running work and waits for its thread.
    ~BackgroundJob() override;

    bool running() const { return !done_.load(); }
    QProgressDialog* progressDialog() const { return dialog_; }

private:
    void poll();

    Work work_;
    Finished finished_;
    nx::files::LoadControl control_;
    std::atomic<bool> done_{false};
    QProgressDialog* dialog_;
    QTimer* timer_;
    std::jthread worker_;
    bool reported_ = false;
};

} // namespace nx::shell
