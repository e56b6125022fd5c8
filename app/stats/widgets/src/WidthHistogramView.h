#pragma once
// The histogram of pulse widths as bars: in each bin the high pulses (dark)
// stacked on the low ones (light), the tallest bin filling the height; the
// narrowest and widest width written under the ends.
#include "nx/stats/ChannelStats.h"

#include <QWidget>

#include <functional>

namespace nx::stats {

class WidthHistogramView : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kHighColor = 0xFF1F5FBF;
    static constexpr QRgb kLowColor = 0xFF8FB8F0;

    explicit WidthHistogramView(QWidget* parent = nullptr);

    // `label` writes a width given in samples.
    void setHistogram(WidthHistogram histogram, std::function<QString(double)> label);
    const WidthHistogram& histogramShown() const { return histogram_; }

    QSize sizeHint() const override { return {320, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WidthHistogram histogram_;
    std::function<QString(double)> label_;
};

} // namespace nx::stats
