// The document window's File > Compare With...: the shown capture against a
// capture file or one kept in memory (the Capture History), lined up on the
// trigger, the first sample or an offset. Reading, comparing and decoding run
// in the background; the dialog then lists per channel where the two differ
// and the decoded frames found in only one, and a click centres the view.
// Meanwhile the view marks the differing channels and stretches, until the
// dialog closes, another compare starts or another capture is shown.
#include "background_job.h"
#include "document_window.h"
#include "workspace_commands.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/compare/CaptureCompare.h>
#include <nx/compare/CompareDialog.h>
#include <nx/compare/FrameCompare.h>
#include <nx/decoders/PacketTable.h>
#include <nx/files/CaptureOpen.h>
#include <nx/history/CaptureHistory.h>
#include <nx/model/Channels.h>
#include <nx/view/CNXView.h>
#include <nx/view/difference_marks.h>

#include <QDateTime>

#include <algorithm>
#include <chrono>

namespace nx::shell {

namespace {

// Differing stretches kept per channel for the view's marks; past it the
// closest ones are joined, so a capture toggling on every sample still
// holds at most 1 MiB of them per channel.
constexpr std::size_t kMarkedStretches = std::size_t{1} << 16;

// The view's marks of `result`, a compare of the capture whose samples are `shown`.
std::shared_ptr<nx::view::DifferenceMarks> marksOf(nx::compare::Result& result, const SampleArray& shown)
{
    auto marks = std::make_shared<nx::view::DifferenceMarks>();
    marks->samples = shown;
    for (nx::compare::ChannelDifference& d : result.channels) {
        if (d.channel < 0 || d.channel >= 32)
            continue;
        marks->channels |= 1u << d.channel;
        std::vector<nx::view::SampleStretch>& to = marks->stretches[static_cast<std::size_t>(d.channel)];
        to.reserve(d.stretches.size());
        for (const nx::compare::Stretch& st : d.stretches)
            to.push_back({st.first, st.end});
        d.stretches = {}; // the list shows counts only
    }
    return marks;
}

struct DecodedFrames {
    std::vector<nx::compare::FrameKey> keys;
    std::vector<QString> texts; // as a row of the compare list names the frame
};

// The frames the switched-on decoders find in `capture`.
DecodedFrames decodedFrames(const CaptureRecord& capture, const nx::decoders::DecoderSettings& settings)
{
    DecodedFrames out;
    nx::decoders::PacketLines lines = nx::decoders::packetLines(settings, capture.rateIndex);
    if (lines.lines.empty())
        return out;
    const auto table = nx::decoders::PacketTable::decode(
        std::span<const std::uint32_t>(capture.samples.get(), capture.sampleCount), capture.rateIndex,
        capture.triggerSample, std::move(lines.lines));
    if (!table)
        return out;
    out.keys.reserve(table->size());
    out.texts.reserve(table->size());
    for (std::size_t row = 0; row < table->size(); ++row) {
        using namespace nx::decoders;
        const std::string line = table->text(row, kDecoderColumn) + ' ' + table->text(row, kLineColumn);
        const std::string what = table->text(row, kKindColumn) + ' ' + table->text(row, kValueColumn);
        const std::string flags = table->text(row, kFlagsColumn);
        out.keys.push_back({table->start(row), table->end(row), line, what + ' ' + flags});
        out.texts.push_back(QString::fromStdString(flags.empty() ? line + ' ' + what : line + ' ' + what + ' ' + flags));
    }
    return out;
}

} // namespace

void DocumentWindow::showCompare()
{
    if (!compareDialog_) {
        compareDialog_ = new nx::compare::CompareDialog(this);
        connect(compareDialog_, &nx::compare::CompareDialog::compareRequested, this, &DocumentWindow::runCompare);
        connect(compareDialog_, &nx::compare::CompareDialog::sampleChosen, this, [this](quint64 sample) {
            const auto at = static_cast<std::uint32_t>(std::min<quint64>(sample, 0xFFFFFFFFu));
            centreOn(at);
        });
        // Closing the dialog takes the marks away, and so does another capture shown.
        connect(compareDialog_, &QDialog::finished, this, [this] { view_->setDifferenceMarks(nullptr); });
        connect(view_, &CNXView::measurementTick, compareDialog_, [this] {
            const nx::view::DifferenceMarks* marks = view_->differenceMarks();
            if (marks == nullptr)
                return;
            bool stillShown = false;
            {
                const auto data = doc_->lockDisplayData();
                stillShown = marks->marks(data.shownCapture());
            }
            if (!stillShown)
                view_->setDifferenceMarks(nullptr);
        });
    }
    // The kept captures, newest first, as the Capture History pane names them.
    std::vector<std::pair<std::uint64_t, QString>> kept;
    const std::vector<nx::history::EntryInfo> entries = history_->entries();
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(e->time.time_since_epoch()).count());
        kept.emplace_back(e->serial, languageText(this, 10388, "Kept capture of %1 (%2 samples)")
                                         .arg(time.toString(QStringLiteral("HH:mm:ss.zzz")))
                                         .arg(e->sampleCount));
    }
    compareDialog_->setHistory(kept);
    compareDialog_->show();
    compareDialog_->raise();
    compareDialog_->activateWindow();
}

void DocumentWindow::runCompare()
{
    nx::compare::CompareDialog& dialog = *compareDialog_;
    view_->setDifferenceMarks(nullptr); // the list goes too, whatever comes of this click
    if (captureJob_ && captureJob_->running()) {
        dialog.showMessage(languageText(this, 10389, "A capture file is being read or written; compare once that is done."));
        return;
    }
    CaptureRecord shown;
    {
        const auto data = doc_->lockDisplayData();
        shown = data.shownCapture(); // shares the array; a newer capture cannot change it
    }
    if (!shown.hasSamples()) {
        dialog.showMessage(languageText(this, 10390, "There is no capture to compare."));
        return;
    }
    bool alignmentOk = false;
    nx::compare::Settings settings;
    settings.alignment = dialog.alignment(&alignmentOk);
    settings.tolerance = dialog.tolerance();
    settings.stretchLimit = kMarkedStretches;
    settings.joinBeyondLimit = true;
    if (!alignmentOk) {
        dialog.showMessage(languageText(this, 10391, "The offset must be a whole number of samples."));
        return;
    }
    auto other = std::make_shared<nx::files::OpenedCapture>();
    QString path;
    if (const std::uint64_t serial = dialog.historySerial(); serial != 0) {
        std::optional<CaptureRecord> kept = history_->capture(serial);
        if (!kept || !kept->hasSamples()) {
            dialog.showMessage(languageText(this, 10392, "That capture is no longer kept in memory."));
            return;
        }
        other->ok = true;
        other->capture = std::move(*kept);
    } else {
        path = dialog.path();
        if (path.isEmpty()) {
            dialog.showMessage(languageText(this, 10393, "Choose the capture file to compare with."));
            return;
        }
    }

    // Reading the file, comparing and decoding run on a thread of their own.
    struct Outcome {
        nx::compare::Result result;
        std::vector<nx::compare::FrameRow> frames;
        std::shared_ptr<nx::view::DifferenceMarks> marks;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::array<std::u16string, 32> names = signalNames;     // the worker reads its own copy
    const nx::decoders::DecoderSettings decoders = doc_->decoderSettings();
    const QString comparing = languageText(this, 10394, "Comparing...");
    dialog.showMessage(comparing);
    captureJob_ = std::make_unique<BackgroundJob>(
        path.isEmpty() ? comparing : languageText(this, 10395, "Comparing with %1...").arg(path),
        [shown, other, outcome, settings, names, decoders, file = path.toStdString()](nx::files::LoadControl& control) {
            if (!file.empty())
                *other = nx::files::openCapture(file, names, &control);
            if (!other->ok || !other->capture.hasSamples() || control.cancelled())
                return;
            const CaptureRecord& b = other->capture;
            outcome->result = nx::compare::compareCaptures({shown.samples.get(), shown.sampleCount, shown.triggerSample},
                                                           {b.samples.get(), b.sampleCount, b.triggerSample}, settings);
            outcome->marks = marksOf(outcome->result, shown.samples);
            // Decoded frames in one capture only, listed by where they start in the shown one.
            const DecodedFrames here = decodedFrames(shown, decoders);
            const DecodedFrames there = decodedFrames(b, decoders);
            if (here.keys.empty() && there.keys.empty())
                return;
            const nx::compare::FrameDifference d =
                nx::compare::compareFrames(here.keys, there.keys, outcome->result.shift, settings.tolerance);
            std::vector<nx::compare::FrameRow>& frames = outcome->frames;
            for (std::size_t i : d.onlyA)
                frames.push_back({true, here.keys[i].start, here.texts[i]});
            for (std::size_t i : d.onlyB) {
                const std::int64_t at = static_cast<std::int64_t>(there.keys[i].start) - outcome->result.shift;
                frames.push_back({false, static_cast<std::uint64_t>(std::max<std::int64_t>(at, 0)), there.texts[i]});
            }
            std::stable_sort(frames.begin(), frames.end(),
                             [](const nx::compare::FrameRow& x, const nx::compare::FrameRow& y) { return x.sample < y.sample; });
        },
        this, [this, other, outcome, path] {
            nx::compare::CompareDialog& shownDialog = *compareDialog_;
            if (!other->ok) {
                shownDialog.showMessage(other->error == nx::files::kLoadCancelled
                                            ? languageText(this, 10396, "The compare was cancelled.")
                                            : QStringLiteral("%1: %2").arg(path, QString::fromStdString(other->error)));
                return;
            }
            if (!other->capture.hasSamples()) {
                shownDialog.showMessage(languageText(this, 10397, "%1: the capture holds no samples").arg(path));
                return;
            }
            shownDialog.showResult(outcome->result, outcome->frames);
            // Not when the dialog was closed meanwhile: nothing would take them away.
            if (outcome->marks && outcome->marks->channels != 0 && shownDialog.isVisible())
                view_->setDifferenceMarks(std::move(outcome->marks));
        });
}

} // namespace nx::shell
