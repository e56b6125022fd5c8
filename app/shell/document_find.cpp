// The document window's Find: searches the shown capture from the view's
// centre and moves the view to what it finds, placing a mark when asked.
// Find packet looks for the next or previous frame (or pulse) a filter
// expression chooses in the decoded-packet table of the shown capture.
#include "document_window.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/EngineCommand.h>
#include <nx/acquisition/SettingsTables.h>
#include <nx/decoders/PacketDecoder.h>
#include <nx/filter/Matcher.h>
#include <nx/find/FindDialog.h>
#include <nx/measure/CMeasure.h>
#include <nx/measure/MeasureDialogs.h>
#include <nx/model/Channels.h>
#include <nx/view/CNXView.h>

namespace nx::shell {

namespace {

// The match of `expression` after (or before) the view's centre `from` in
// the table of `result`, which must be of the capture `shown`; none with
// `message` set when there is none or the expression is faulty.
std::optional<nx::filter::Item> findPacket(const QString& expression, const nx::decoders::PacketResult& result,
                                           const CaptureRecord& shown, std::uint32_t from, bool forward,
                                           QString& message)
{
    nx::filter::Error error;
    const auto query = nx::filter::Query::parse(expression.toStdString(), error);
    if (!query) {
        message = QStringLiteral("The expression is faulty at %1").arg(QString::fromStdString(error.describe()));
        return std::nullopt;
    }
    const auto rate = static_cast<unsigned>(shown.rateIndex);
    const nx::filter::Subject subject{result.table.get(),
                                      std::span<const std::uint32_t>(shown.samples.get(), shown.sampleCount),
                                      isExternalClock(rate) ? 0.0 : samplePeriod(rate), shown.triggerSample, -1};
    const auto matcher = nx::filter::Matcher::bind(*query, subject, error);
    if (!matcher) {
        message = QString::fromStdString(error.describe());
        return std::nullopt;
    }
    if (query->usesRows() && (!result.table || result.table->lines().empty())) {
        message = QStringLiteral("No decoder is switched on (Analyzer > Plug-in Manager...).");
        return std::nullopt;
    }
    std::optional<nx::filter::Item> found;
    if (forward)
        found = matcher->next(std::nullopt, from + 1, true);
    else if (from > 0)
        found = matcher->next(std::nullopt, from - 1, false);
    if (!found)
        message = forward ? QStringLiteral("No packet after sample %1 matches.").arg(from)
                          : QStringLiteral("No packet before sample %1 matches.").arg(from);
    return found;
}

} // namespace

// Centring is queued as a display command for the document rather than applied here, and the
// viewport is then asked to repaint.
void DocumentWindow::centreOn(std::uint32_t sample)
{
    doc_->queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, sample));
    view_->viewport()->update();
}

void DocumentWindow::showFind()
{
    // The dialog is made only on the first call and kept after that. Its findRequested connection
    // is therefore made once, so each press runs this handler a single time; later calls only
    // refresh the choices and bring the dialog forward.
    if (!findDialog_) {
        findDialog_ = new nx::find::FindDialog(this);
        connect(findDialog_, &nx::find::FindDialog::findRequested, this, [this](bool forward) {
            // A packet search uses a filter expression over the decoded table. The other branch
            // below tests a sample condition directly on the capture's words.
            if (findDialog_->packetSearch()) {
                CaptureRecord shown;
                {
                    // The display lock is held only inside this block. The copy of the shown
                    // capture shares its sample array, so the search can run after the lock is
                    // released.
                    const auto data = doc_->lockDisplayData();
                    shown = data.shownCapture();
                }
                if (!shown.hasSamples()) {
                    findDialog_->showResult(QStringLiteral("There is no capture to search."));
                    return;
                }
                nx::filter::Error error;
                const auto query = nx::filter::Query::parse(findDialog_->expression().toStdString(), error);
                const nx::decoders::PacketResult& result = packets();
                // The table counts as current only when no decode is running, a table exists, and
                // the array it was decoded from is still alive and is the one shown. Otherwise the
                // table belongs to an older capture.
                const bool current = !packetsDecoding() && result.table && result.samples.lock() == shown.samples;
                // Only expressions that use rows have to wait for the table; others go straight on
                // to the search.
                if (query && query->usesRows() && !current) {
                    // The table of this capture is being made: look once it is there.
                    findDialog_->showResult(QStringLiteral("Decoding the packets..."));
                    // When packetsReady arrives, this single-shot connection re-emits
                    // findRequested in the same direction, so the search runs again through this
                    // handler against the fresh table. Because findDialog_ is the context object,
                    // the connection goes away if the dialog goes.
                    connect(
                        this, &DocumentWindow::packetsReady, findDialog_,
                        [this, forward] { emit findDialog_->findRequested(forward); }, Qt::SingleShotConnection);
                    refreshPackets();
                    return;
                }
                QString message;
                // The search starts from the view's current centre, so each press moves on from
                // the match shown before.
                const auto found = findPacket(findDialog_->expression(), result, shown, doc_->centreSample(),
                                              forward, message);
                if (!found) {
                    findDialog_->showResult(message);
                    return;
                }
                // A frame is centred on its first sample, a pulse alone on its own.
                const std::uint32_t at = found->row < 0 && found->pulse ? found->pulse->start : found->start;
                centreOn(at);
                if (findDialog_->placeMark()) {
                    // The new mark sits on the centred sample and takes the default colour and the
                    // next free name and id. marksChanged lets the mark lists follow.
                    CMeasure& m = view_->measure();
                    m.marks().push_back(MarkRecord{static_cast<std::int32_t>(at), nx::measure::kMarkDefaultColor,
                                                   m.NextMarkName(), m.NextMarkId()});
                    emit view_->marksChanged();
                }
                // A row index of zero or more is a decoded frame, and its line, kind and value
                // columns are read from the table to build the message.
                if (found->row >= 0) {
                    const auto& t = *result.table;
                    const auto row = static_cast<std::size_t>(found->row);
                    findDialog_->showResult(
                        QStringLiteral("Found %1 %2 %3 at sample %4.")
                            .arg(QString::fromStdString(t.text(row, nx::decoders::kLineColumn)),
                                 QString::fromStdString(t.text(row, nx::decoders::kKindColumn)),
                                 QString::fromStdString(t.text(row, nx::decoders::kValueColumn)))
                            .arg(at));
                } else {
                    // Pulse length counts both ends: a pulse starting at 100 and ending at 104
                    // reports 5 samples.
                    findDialog_->showResult(QStringLiteral("Found a pulse of %1 samples at sample %2.")
                                                .arg(found->end - found->start + 1)
                                                .arg(at));
                }
                view_->viewport()->update();
                return;
            }
            // A sample search needs a condition the dialog can build. When it can't, the dialog's
            // error text is shown and nothing moves.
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
            // findNext and findPrevious look outward from the centre sample over the shared words.
            // How they treat the centre itself is up to them.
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
        // The choices are refreshed on every show, under the display lock, so buses and signal
        // names added since the last show appear in the dialog.
        findDialog_->setChoices(data.displayedBuses().records(), signalNames);
    }
    // show, raise and activateWindow together bring a dialog that is already open, or hidden
    // behind other windows, to the front.
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
}

} // namespace nx::shell
