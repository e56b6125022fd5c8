#pragma once
// A data export running on a thread of its own, with a progress dialog whose
// Cancel stops it and removes the partial file. The window stays responsive
// meanwhile: the export writes from a snapshot of the shown capture. The
// dialog shows only when the export takes longer than half a second.
#include "background_job.h"

#include <nx/files/ExportData.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QTimer;
class QWidget;

namespace nx::shell {

class BackgroundExport : public QObject {
    Q_OBJECT
public:
    // Starts writing `snapshot` to `path`. `finished` runs on the calling
    // thread once the export ended (written, cancelled or failed).
    using Finished = std::function<void(nx::files::ExportOutcome, const QString& systemError)>;
    BackgroundExport(nx::files::DataExportSnapshot snapshot, QString path, QWidget* dialogParent,
                     Finished finished);
    // Cancels a running export and waits for its thread.
    ~BackgroundExport() override;

    bool running() const { return !done_.load(); }
    QProgressDialog* progressDialog() const { return progress_.dialog(); }

private:
    void poll();

    nx::files::DataExportSnapshot snapshot_;
    QString path_;
    Finished finished_;
    std::atomic<std::uint64_t> lines_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    nx::files::ExportOutcome outcome_ = nx::files::ExportOutcome::Failed;
    std::string error_;
    JobProgress progress_;
    QTimer* timer_;
    std::jthread worker_;
    bool reported_ = false;
    bool polling_ = false; // a shown dialog runs events while it takes a value
};

} // namespace nx::shell
