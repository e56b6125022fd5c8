// The document window's Stop When: while capturing runs, each new capture
// shown is handed to a watch that decodes and tests it on its own thread;
// the first that holds a match stops capturing, is shown again and the view
// is centred on the matching frame (or pulse), and the status bar says after
// how many captures.
#include "document_window.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/EngineCommand.h>
#include <nx/filter/StopWhen.h>
#include <nx/filter/StopWhenDialog.h>
#include <nx/view/CNXView.h>

#include <QStatusBar>
#include <QTimer>

namespace nx::shell {

QString DocumentWindow::stopWhenExpression() const
{
    return stopWhen_ && stopWhen_->armed() ? QString::fromStdString(stopWhen_->expression()) : QString();
}

void DocumentWindow::showStopWhen()
{
    if (!stopWhen_) {
        // Called on the watch's thread: post only.
        stopWhen_ = std::make_unique<nx::filter::StopWhen>([this](nx::filter::StopWhen::Match m) {
            QMetaObject::invokeMethod(
                this,
                [this, m = std::move(m)]() mutable {
                    stopWhenTimer_->stop();
                    if (!m.error.empty()) {
                        stopWhenMessage_ = QStringLiteral("Stop When gave up: %1").arg(QString::fromStdString(m.error));
                    } else {
                        doc_->queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 0));
                        // The matching capture comes back into the view even if a later one was shown meanwhile.
                        doc_->offerCapture(m.capture);
                        const std::uint32_t at = m.item.row < 0 && m.item.pulse ? m.item.pulse->start : m.item.start;
                        centreOn(at);
                        stopWhenMessage_ =
                            QStringLiteral("Stopped after %1 capture%2: %3 at sample %4 (%5)")
                                .arg(m.count)
                                .arg(m.count == 1 ? QString() : QStringLiteral("s"),
                                     QString::fromStdString(m.what))
                                .arg(at)
                                .arg(QString::fromStdString(stopWhen_->expression()));
                    }
                    frame_.statusBar()->showMessage(stopWhenMessage_);
                    emit stopWhenEnded(stopWhenMessage_);
                },
                Qt::QueuedConnection);
        });
        stopWhenTimer_ = new QTimer(this);
        stopWhenTimer_->setInterval(20);
        connect(stopWhenTimer_, &QTimer::timeout, this, [this] {
            // Each capture shown once; the watch keeps the order.
            CaptureRecord shown = doc_->lockDisplayData().shownCapture();
            if (!shown.hasSamples() || shown.samples == stopWhenOffered_.lock())
                return;
            stopWhenOffered_ = shown.samples;
            stopWhen_->offer(shown);
        });
    }
    nx::filter::StopWhenDialog dialog(stopWhenExpression(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString expression = dialog.expression();
    if (expression.isEmpty()) {
        stopWhen_->disarm();
        stopWhenTimer_->stop();
        frame_.statusBar()->showMessage(QStringLiteral("Stop When is off"), 5000);
        return;
    }
    nx::filter::Error error;
    if (!stopWhen_->arm(expression.toStdString(), doc_->decoderSettings(), error))
        return; // the dialog let only a sound expression through
    // The capture shown now is not one of the run to come.
    stopWhenOffered_ = doc_->lockDisplayData().shownCapture().samples;
    stopWhenMessage_.clear();
    stopWhenTimer_->start();
    frame_.statusBar()->showMessage(QStringLiteral("Stop When: %1").arg(expression));
}

} // namespace nx::shell
