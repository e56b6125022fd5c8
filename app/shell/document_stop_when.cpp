// The document window's Stop When: while capturing runs, the engine hands
// each new capture, shown or not, to a watch that decodes and tests it on its
// own thread; the answer marks the capture's history entry (the History
// pane's column, Auto Save's "only matching"). The first that holds a match
// stops capturing, is shown again and the view is centred on the matching
// frame (or pulse), and the status bar says after how many captures.
#include "document_window.h"
#include "main_frame.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/EngineCommand.h>
#include <nx/filter/StopWhen.h>
#include <nx/filter/StopWhenDialog.h>
#include <nx/history/CaptureHistory.h>
#include <nx/view/CNXView.h>

#include <QStatusBar>

namespace nx::shell {

QString DocumentWindow::stopWhenExpression() const
{
    return stopWhen_ && stopWhen_->armed() ? QString::fromStdString(stopWhen_->expression()) : QString();
}

void DocumentWindow::setUpStopWhen()
{
    // Both callbacks run on the watch's thread: the history is safe from any
    // thread, the window is only posted to.
    stopWhen_ = std::make_unique<nx::filter::StopWhen>(
        [this](nx::filter::StopWhen::Match m) {
            QMetaObject::invokeMethod(
                this,
                [this, m = std::move(m)]() mutable {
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
        },
        [this](const CaptureRecord& capture, bool matched) {
            if (const auto serial = history_->serialOf(capture))
                history_->setMatched(*serial, matched);
        });
    // After the history: a capture's entry is there before its answer.
    doc_->addCaptureObserver(stopWhen_.get());
}

void DocumentWindow::showStopWhen()
{
    nx::filter::StopWhenDialog dialog(stopWhenExpression(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString expression = dialog.expression();
    if (expression.isEmpty()) {
        stopWhen_->disarm();
        frame_.statusBar()->showMessage(QStringLiteral("Stop When is off"), 5000);
        return;
    }
    nx::filter::Error error;
    if (!stopWhen_->arm(expression.toStdString(), doc_->decoderSettings(), error))
        return; // the dialog let only a sound expression through
    stopWhenMessage_.clear();
    frame_.statusBar()->showMessage(QStringLiteral("Stop When: %1").arg(expression));
}

} // namespace nx::shell
