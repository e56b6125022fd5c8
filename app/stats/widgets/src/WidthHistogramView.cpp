/*
 * Widget that paints a width histogram as one stacked bar per bin, scaled so the tallest bin fills
 * the plot height, with a baseline and the first and last widths written under it. setHistogram
 * keeps the histogram and label function and schedules a repaint, and paintEvent draws from them.
 */
#include "WidthHistogramView.h"

#include <QPainter>

#include <algorithm>

namespace nx::stats {

WidthHistogramView::WidthHistogramView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(120, 60);
    // paintEvent fills its whole rectangle before drawing, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WidthHistogramView::setHistogram(WidthHistogram histogram, std::function<QString(double)> label)
{
    histogram_ = std::move(histogram);
    label_ = std::move(label);
    update();
}

void WidthHistogramView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const std::size_t bins = histogram_.high.size();
    // The low counts are indexed with the same bins, so low needs at least as many entries as
    // high.
    if (bins == 0)
        return;
    const int textHeight = fontMetrics().height();
    // The plot keeps a 4-pixel margin and leaves one text line below for labels.
    const QRect plot = rect().adjusted(4, 4, -4, -(textHeight + 4));
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    // Starting at 1 keeps the height division from dividing by zero.
    std::uint64_t tallest = 1;
    for (std::size_t i = 0; i < bins; ++i)
        tallest = std::max(tallest, histogram_.high[i] + histogram_.low[i]);
    // Bin i spans the columns from its left edge to the next bin's.
    auto edge = [&](std::size_t i) { return plot.left() + static_cast<int>(plot.width() * i / bins); };
    auto height = [&](std::uint64_t n) {
        // A bin with any pulse shows at least one pixel.
        const auto h = static_cast<int>(static_cast<double>(plot.height()) * static_cast<double>(n) /
                                        static_cast<double>(tallest));
        return n == 0 ? 0 : std::max(h, 1);
    };
    for (std::size_t i = 0; i < bins; ++i) {
        const int left = edge(i);
        // One column is left as a gap between bars: 200 pixels over 10 bins gives bars 19 wide.
        const int width = std::max(edge(i + 1) - left - 1, 1);
        const int low = height(histogram_.low[i]);
        const int both = height(histogram_.low[i] + histogram_.high[i]);
        // Low pulses fill from the baseline up, and high pulses are stacked above them.
        p.fillRect(QRect(left, plot.bottom() + 1 - low, width, low), QColor::fromRgb(kLowColor));
        p.fillRect(QRect(left, plot.bottom() + 1 - both, width, both - low), QColor::fromRgb(kHighColor));
    }
    p.setPen(palette().text().color());
    p.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    if (label_) {
        const QRect under(plot.left(), plot.bottom() + 2, plot.width(), textHeight);
        const auto first = static_cast<double>(histogram_.first);
        // The last width is the end of the last bin: first 3, bin width 2, 5 bins gives 3 to 12.
        const auto last = first + static_cast<double>(histogram_.binWidth * bins - 1);
        p.drawText(under, Qt::AlignLeft | Qt::AlignVCenter, label_(first));
        p.drawText(under, Qt::AlignRight | Qt::AlignVCenter, label_(last));
    }
}

} // namespace nx::stats
