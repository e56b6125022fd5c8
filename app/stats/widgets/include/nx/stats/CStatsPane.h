#pragma once
// The Statistics pane: timing statistics of one channel of the shown
// capture between two sample positions (the marks), as a table of pulse
// widths and periods, a line of edges, frequency and duty cycle, and a
// histogram of the pulse widths.
//
// Hosting it: at each measurement tick, while the pane is shown, call
// follow() with the shown capture, the channel to follow (-1: keep the one
// chosen in the pane's list) and the range. The statistics are counted
// again only when the capture, the channel or the range changed.
#include "nx/stats/ChannelStats.h"

#include <nx/acquisition/CaptureRecord.h>

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QTableWidget;

namespace nx::stats {

class WidthHistogramView;

class CStatsPane : public QWidget {
    Q_OBJECT
public:
    explicit CStatsPane(QWidget* parent = nullptr);
    ~CStatsPane() override;

    // The statistics of `channel` (or, when -1, of the channel chosen in the
    // list) over from <= s < to of `shown`; the whole capture when `range`
    // is empty. A capture without samples clears the pane.
    struct Range {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
    };
    void follow(const CaptureRecord& shown, int channel, std::optional<Range> range);
    void clear();

    int channel() const;
    const ChannelStats& stats() const { return stats_; }

    QComboBox* channelList() const { return channels_; }
    QTableWidget* table() const { return table_; }
    QLabel* rangeLabel() const { return range_; }
    QLabel* summaryLabel() const { return summary_; }
    WidthHistogramView* histogram() const { return histogram_; }

signals:
    // The user chose another channel in the list.
    void channelChosen(int channel);

private:
    void recount();
    void showFigures();
    QString text(int id, const char* english) const;
    QString time(double samples) const;

    QComboBox* channels_;
    QLabel* range_;
    QTableWidget* table_;
    QLabel* summary_;
    WidthHistogramView* histogram_;

    // The capture counted on, without keeping it alive: a new capture comes
    // with a new owner.
    std::weak_ptr<const std::uint32_t[]> capture_;
    std::uint32_t count_ = 0;
    std::int32_t rateIndex_ = 0;
    std::optional<Range> wanted_;
    ChannelStats stats_;
    bool counted_ = false;
};

} // namespace nx::stats
