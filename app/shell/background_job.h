#pragma once
// A file read or write on a thread of its own, with a progress dialog whose
// Cancel asks the work to stop. The dialog shows only when the work takes
// longer than half a second, and goes for good when the work ends.
#include <nx/files/LoadControl.h>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QTimer;
class QWidget;

namespace nx::shell {

// The progress dialog of work running on a worker thread. It is made and
// shown only once the work has run kShowDelayMs; after finish() it never
// shows again. (QProgressDialog's own delayed show would bring a hidden
// dialog back after short work had already ended.)
class JobProgress {
public:
    static constexpr int kShowDelayMs = 500;

    JobProgress(QString label, QWidget* parent, std::function<void()> cancel);
    ~JobProgress();
    JobProgress(const JobProgress&) = delete;
    JobProgress& operator=(const JobProgress&) = delete;

    // The work still runs and has done `permille` thousandths.
    void running(int permille);
    // The work ended: the dialog goes.
    void finish();
    // The dialog while it is shown, else null.
    QProgressDialog* dialog() const { return dialog_; }

private:
    QString label_;
    QWidget* parent_;
    std::function<void()> cancel_;
    QElapsedTimer clock_;
    QPointer<QProgressDialog> dialog_; // null until shown; a parent going takes it along
    bool finished_ = false;
};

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
    QProgressDialog* progressDialog() const { return progress_.dialog(); }

private:
    void poll();

    Work work_;
    Finished finished_;
    nx::files::LoadControl control_;
    std::atomic<bool> done_{false};
    JobProgress progress_;
    QTimer* timer_;
    std::jthread worker_;
    bool reported_ = false;
    bool polling_ = false; // a shown dialog runs events while it takes a value
};

} // namespace nx::shell
