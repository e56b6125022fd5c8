// The document window's File > Compare With...: the shown capture against
// a capture file, lined up on the trigger, the first sample or an offset;
// the dialog lists per channel where they differ and a click centres the
// view there.
#include "document_window.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/compare/CaptureCompare.h>
#include <nx/compare/CompareDialog.h>
#include <nx/compare/FrameCompare.h>
#include <nx/decoders/PacketTable.h>
#include <nx/files/CaptureOpen.h>
#include <nx/model/Channels.h>

#include <algorithm>

namespace nx::shell {

namespace {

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
    }
    compareDialog_->show();
    compareDialog_->raise();
    compareDialog_->activateWindow();
}

void DocumentWindow::runCompare()
{
    nx::compare::CompareDialog& dialog = *compareDialog_;
    CaptureRecord shown;
    {
        const auto data = doc_->lockDisplayData();
        shown = data.shownCapture(); // shares the array; a newer capture cannot change it
    }
    if (!shown.hasSamples()) {
        dialog.showMessage(QStringLiteral("There is no capture to compare."));
        return;
    }
    bool alignmentOk = false;
    nx::compare::Settings settings;
    settings.alignment = dialog.alignment(&alignmentOk);
    settings.tolerance = dialog.tolerance();
    if (!alignmentOk) {
        dialog.showMessage(QStringLiteral("The offset must be a whole number of samples."));
        return;
    }
    const QString path = dialog.path();
    if (path.isEmpty()) {
        dialog.showMessage(QStringLiteral("Choose the capture file to compare with."));
        return;
    }
    const nx::files::OpenedCapture other = nx::files::openCapture(path.toStdString(), signalNames);
    if (!other.ok) {
        dialog.showMessage(QStringLiteral("%1: %2").arg(path, QString::fromStdString(other.error)));
        return;
    }
    if (!other.capture.hasSamples()) {
        dialog.showMessage(QStringLiteral("%1: the capture holds no samples").arg(path));
        return;
    }
    const CaptureRecord& b = other.capture;
    const nx::compare::Result result = nx::compare::compareCaptures(
        {shown.samples.get(), shown.sampleCount, shown.triggerSample}, {b.samples.get(), b.sampleCount, b.triggerSample},
        settings);
    // Decoded frames in one capture only, listed by where they start in the shown one.
    std::vector<nx::compare::FrameRow> frames;
    const DecodedFrames here = decodedFrames(shown, doc_->decoderSettings());
    const DecodedFrames there = decodedFrames(b, doc_->decoderSettings());
    if (!here.keys.empty() || !there.keys.empty()) {
        const nx::compare::FrameDifference d =
            nx::compare::compareFrames(here.keys, there.keys, result.shift, settings.tolerance);
        for (std::size_t i : d.onlyA)
            frames.push_back({true, here.keys[i].start, here.texts[i]});
        for (std::size_t i : d.onlyB) {
            const std::int64_t at = static_cast<std::int64_t>(there.keys[i].start) - result.shift;
            frames.push_back({false, static_cast<std::uint64_t>(std::max<std::int64_t>(at, 0)), there.texts[i]});
        }
        std::stable_sort(frames.begin(), frames.end(),
                         [](const nx::compare::FrameRow& x, const nx::compare::FrameRow& y) { return x.sample < y.sample; });
    }
    dialog.showResult(result, frames);
}

} // namespace nx::shell
