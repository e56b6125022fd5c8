// The document window's Find: searches the shown capture from the view's
// centre and moves the view to what it finds, placing a mark when asked.
#include "document_window.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/EngineCommand.h>
#include <nx/find/FindDialog.h>
#include <nx/measure/CMeasure.h>
#include <nx/measure/MeasureDialogs.h>
#include <nx/model/Channels.h>
#include <nx/view/CNXView.h>

namespace nx::shell {

void DocumentWindow::centreOn(std::uint32_t sample)
{
    doc_->queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, sample));
    view_->viewport()->update();
}

void DocumentWindow::showFind()
{
    if (!findDialog_) {
        findDialog_ = new nx::find::FindDialog(this);
        connect(findDialog_, &nx::find::FindDialog::findRequested, this, [this](bool forward) {
            nx::find::Condition c;
            QString error;
            if (!findDialog_->condition(c, &error)) {
                findDialog_->showResult(error);
                return;
            }
            CaptureRecord shown;
            {
                const auto data = doc_->lockDisplayData();
                shown = data.shownCapture(); // shares the array: the search runs without the lock
            }
            if (!shown.hasSamples()) {
                findDialog_->showResult(QStringLiteral("There is no capture to search."));
                return;
            }
            const std::span<const std::uint32_t> words(shown.samples.get(), shown.sampleCount);
            const std::uint32_t from = doc_->centreSample();
            const auto found = forward ? nx::find::findNext(words, from, c) : nx::find::findPrevious(words, from, c);
            if (!found) {
                findDialog_->showResult(forward ? QStringLiteral("Not found after sample %1.").arg(from)
                                                : QStringLiteral("Not found before sample %1.").arg(from));
                return;
            }
            centreOn(*found);
            if (findDialog_->placeMark()) {
                CMeasure& m = view_->measure();
                m.marks().push_back(MarkRecord{static_cast<std::int32_t>(*found), nx::measure::kMarkDefaultColor,
                                               m.NextMarkName(), m.NextMarkId()});
                emit view_->marksChanged();
            }
            findDialog_->showResult(QStringLiteral("Found at sample %1.").arg(*found));
            view_->viewport()->update();
        });
    }
    {
        const auto data = doc_->lockDisplayData();
        findDialog_->setChoices(data.displayedBuses().records(), signalNames);
    }
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
}

} // namespace nx::shell
