// The readout beside a dragged mark: its time from the trigger and, to the
// nearest other mark, Δt and 1/Δt, in a box next to the mark's line near
// the top of the waveforms.
#include "nx/view/CNXView.h"

#include "nx/view/geometry.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/language/LanguageTable.h>
#include <nx/language/TranslateDialog.h>
#include <nx/measure/MarkReadout.h>

#include <QtGui/QPainter>

namespace {
// Language text of "from trigger".
constexpr int kFromTriggerText = 10324;
} // namespace

std::vector<std::u16string> CNXView::markReadout() const
{
    if (!draggingMark_ || document_ == nullptr) {
        return {};
    }
    CaptureRecord shown;
    {
        const auto data = document_->lockDisplayData();
        shown = data.shownCapture();
    }
    shown.sampleCount = sampleCount(); // where marks are drawn, with or without samples
    const std::optional<QString> word = nx::language::languageTableFor(this).find(kFromTriggerText);
    const std::u16string fromTrigger = word && !word->isEmpty() ? word->toStdU16String() : u"from trigger";
    return nx::measure::markReadout(measure_.marks(), hitMark_, shown, fromTrigger);
}

void CNXView::paintMarkReadout(QPainter& painter)
{
    const std::vector<std::u16string> lines = markReadout();
    const MarkRecord* mark = measure_.markAt(hitMark_);
    if (lines.empty() || mark == nullptr) {
        return;
    }
    const int x = nx::view::sampleToX(horizontal(), shownMarkPosition(mark->position, sampleCount()));
    const QFontMetrics metrics = painter.fontMetrics();
    int width = 0;
    for (const std::u16string& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdU16String(line)));
    }
    const int pad = 4;
    const QSize box(width + 2 * pad, static_cast<int>(lines.size()) * metrics.height() + 2 * pad);
    // Right of the line, or left of it when it would leave the view; below
    // the ruler.
    const QRect view = viewport()->rect();
    int left = x + 6;
    if (left + box.width() > view.right()) {
        left = x - 6 - box.width();
    }
    const int top = std::max(areas_.wave.top, 0) + 4;
    const QRect r(QPoint(std::max(left, 0), top), box);
    painter.fillRect(r, QColor(255, 255, 225));
    painter.setPen(QColor(0, 0, 0));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    int y = r.top() + pad;
    for (const std::u16string& line : lines) {
        painter.drawText(QRect(r.left() + pad, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdU16String(line));
        y += metrics.height();
    }
}
