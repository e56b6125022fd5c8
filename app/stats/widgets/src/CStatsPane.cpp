/*
 * Qt pane that counts one channel's timing statistics over a sample range of the shown capture and
 * shows them as a table, a summary line and a width histogram. follow() compares the capture
 * owner, sample count, rate, channel and range with those last counted and calls recount() only
 * when one differs; showFigures() then rewrites every text. A user's choice in the channel list
 * recounts at once and emits channelChosen. Times are shown through FormatSignedTime with the
 * rate's sample period, or as plain sample counts when the rate index is negative or an external
 * clock.
 */
#include "nx/stats/CStatsPane.h"

#include "WidthHistogramView.h"

#include <nx/acquisition/SettingsTables.h>
#include <nx/language/LanguageTable.h>
#include <nx/language/TranslateDialog.h>
#include <nx/stats/StatsReport.h>
#include <nx/view/formats.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <span>

namespace nx::stats {
namespace {

// Texts of the pane in the language files.
enum : int {
    // The ids are consecutive from 10310, so inserting an entry shifts every later id in the
    // language files.
    kChannelText = 10310,
    kEdgesText,
    kHighText,
    kLowText,
    kPeriodsText,
    kCountText,
    kMinText,
    kMaxText,
    kMeanText,
    kStddevText,
    kFrequencyText,
    kDutyText,
    kSamplesText,
    kWholeCaptureText,
};

QString channelLabel(int channel)
{
    // Even channels are A, odd are B, numbered by channel/2: channel 5 reads B2, channel 4 reads
    // A2.
    return QStringLiteral("%1%2").arg(channel % 2 == 0 ? QLatin1Char('A') : QLatin1Char('B')).arg(channel / 2);
}

bool sameArray(const std::weak_ptr<const std::uint32_t[]>& kept, const SampleArray& shown)
{
    // Owner comparison both ways finding no order means the same control block, whatever the
    // pointer value; an expired kept pointer never matches, so a vanished capture is counted
    // again.
    return !kept.expired() && !kept.owner_before(shown) && !shown.owner_before(kept);
}

} // namespace

CStatsPane::CStatsPane(QWidget* parent)
    : QWidget(parent), channels_(new QComboBox(this)), range_(new QLabel(this)), table_(new QTableWidget(3, 5, this)),
      summary_(new QLabel(this)), histogram_(new WidthHistogramView(this))
{
    // A0..A15, then B0..B15; each item holds its channel number.
    for (int group = 0; group < 2; ++group)
        for (int k = 0; k < 16; ++k)
            channels_->addItem(channelLabel(2 * k + group), 2 * k + group);
    auto* top = new QHBoxLayout;
    top->addWidget(channels_);
    top->addWidget(range_, 1);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            table_->setItem(r, c, new QTableWidgetItem);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(table_);
    layout->addWidget(summary_);
    layout->addWidget(histogram_, 1);
    // Recount before showing so the table reflects the new channel, and emit last so listeners
    // reading channel() already see it.
    connect(channels_, &QComboBox::activated, this, [this](int) {
        recount();
        showFigures();
        emit channelChosen(channel());
    });
    // The language's texts come with the first figures: the window owning
    // the language may not be ready while its panes are built.
    table_->setHorizontalHeaderLabels({QStringLiteral("Count"), QStringLiteral("Min"), QStringLiteral("Max"),
                                       QStringLiteral("Mean"), QStringLiteral("Std dev")});
    table_->setVerticalHeaderLabels({QStringLiteral("High pulses"), QStringLiteral("Low pulses"), QStringLiteral("Periods")});
}

CStatsPane::~CStatsPane() = default;

int CStatsPane::channel() const
{
    // List order is not channel order: item 1 is A1, which holds channel 2.
    return channels_->currentData().toInt();
}

QString CStatsPane::text(int id, const char* english) const
{
    const std::optional<QString> t = nx::language::languageTableFor(this).find(id);
    // A missing or empty translation falls back to the English text.
    return t && !t->isEmpty() ? *t : QString::fromLatin1(english);
}

void CStatsPane::clear()
{
    // Dropping the kept capture and counted_ makes the next follow() recount even for the same
    // capture.
    capture_.reset();
    stats_ = ChannelStats{};
    counted_ = false;
    showFigures();
}

void CStatsPane::follow(const CaptureRecord& shown, int channel, std::optional<Range> range)
{
    if (!shown.hasSamples()) {
        clear();
        return;
    }
    // -1 or a number outside 0..31 keeps the list's choice; the blocker keeps this programmatic
    // move from reaching slots connected to the list.
    if (channel >= 0 && channel < 32 && channel != this->channel()) {
        const QSignalBlocker quiet(channels_);
        channels_->setCurrentIndex(channels_->findData(channel));
    }
    // Ranges match only when both are absent or both have equal ends; the channel is checked
    // against the one stats_ was counted for.
    const bool same = counted_ && sameArray(capture_, shown.samples) && shown.sampleCount == count_ &&
                      shown.rateIndex == rateIndex_ && stats_.channel == this->channel() &&
                      range.has_value() == wanted_.has_value() &&
                      (!range || (range->from == wanted_->from && range->to == wanted_->to));
    // Stored before recount(), which reads wanted_ for its bounds.
    wanted_ = range;
    if (!same) {
        // Kept as a weak pointer, so the pane never holds a capture alive.
        capture_ = shown.samples;
        count_ = shown.sampleCount;
        rateIndex_ = shown.rateIndex;
        recount();
    }
    showFigures();
}

void CStatsPane::recount()
{
    // The capture may have been freed since follow(); then the pane shows nothing.
    const SampleArray samples = capture_.lock();
    if (!samples) {
        stats_ = ChannelStats{};
        counted_ = false;
        return;
    }
    std::uint32_t from = 0;
    std::uint32_t to = count_;
    if (wanted_) {
        // A reversed range is swapped: marks at 500 and 200 count samples 200 up to 500.
        from = std::min(wanted_->from, wanted_->to);
        to = std::max(wanted_->from, wanted_->to);
    }
    // The span covers count_ words from the locked array, which stays alive for the call.
    stats_ = channelStats(std::span<const std::uint32_t>(samples.get(), count_), channel(), from, to);
    counted_ = true;
}

QString CStatsPane::time(double samples) const
{
    const auto rate = static_cast<unsigned>(rateIndex_);
    // Seven significant digits for plain sample counts.
    if (rateIndex_ < 0 || isExternalClock(rate))
        return QString::number(samples, 'g', 7);
    // FormatSignedTime always prefixes a sign, so the first character is dropped: "+1.50us" reads
    // "1.50us".
    return QString::fromStdString(FormatSignedTime(samples * samplePeriod(rate))).remove(0, 1);
}

void CStatsPane::showFigures()
{
    // Headers are relabelled on every call, since the language becomes available only after
    // construction.
    table_->setHorizontalHeaderLabels({text(kCountText, "Count"), text(kMinText, "Min"), text(kMaxText, "Max"),
                                       text(kMeanText, "Mean"), text(kStddevText, "Std dev")});
    table_->setVerticalHeaderLabels(
        {text(kHighText, "High pulses"), text(kLowText, "Low pulses"), text(kPeriodsText, "Periods")});
    const bool any = counted_;
    auto row = [&](int r, std::uint64_t count, std::uint64_t min, std::uint64_t max, double mean,
                   std::optional<double> stddev) {
        table_->item(r, 0)->setText(any ? QString::number(count) : QString());
        // A zero count shows 0 with the other cells blank; the periods row passes no stddev, so
        // its last cell stays blank.
        const bool figures = any && count != 0;
        table_->item(r, 1)->setText(figures ? time(static_cast<double>(min)) : QString());
        table_->item(r, 2)->setText(figures ? time(static_cast<double>(max)) : QString());
        table_->item(r, 3)->setText(figures ? time(mean) : QString());
        table_->item(r, 4)->setText(figures && stddev ? time(*stddev) : QString());
    };
    row(0, stats_.high.count, stats_.high.min, stats_.high.max, stats_.high.mean(), stats_.high.stddev());
    row(1, stats_.low.count, stats_.low.min, stats_.low.max, stats_.low.mean(), stats_.low.stddev());
    row(2, stats_.period.count, stats_.period.min, stats_.period.max, stats_.period.mean(), std::nullopt);

    const QString channelWord = text(kChannelText, "Channel");
    channels_->setToolTip(channelWord);
    if (!any) {
        range_->clear();
        summary_->clear();
        histogram_->setHistogram({}, {});
        return;
    }
    // With a range it shows the counted bounds; without one, stats_.to, the end of the whole
    // capture.
    range_->setText(wanted_ ? QStringLiteral("%1 %2 - %3").arg(text(kSamplesText, "Samples")).arg(stats_.from).arg(stats_.to)
                            : QStringLiteral("%1 (%2)").arg(text(kWholeCaptureText, "Whole capture")).arg(stats_.to));
    const auto rate = static_cast<unsigned>(rateIndex_);
    // A period of 0.0 makes the report count in samples.
    const StatsReport report =
        statsReport(stats_, std::string(), rateIndex_ < 0 || isExternalClock(rate) ? 0.0 : samplePeriod(rate));
    QString frequency = QStringLiteral("-");
    if (report.frequency) {
        // Hertz are rounded and capped at the int32 maximum before FormatFrequency.
        frequency = report.inSamples
                        ? QString::number(*report.frequency, 'g', 6)
                        : QString::fromStdString(FormatFrequency(static_cast<std::int32_t>(
                              std::min(std::llround(*report.frequency), 2147483647LL))));
    }
    // A fraction of 0.25 reads "25.0%".
    const QString duty = report.duty ? QString::number(*report.duty * 100.0, 'f', 1) + QLatin1Char('%')
                                     : QStringLiteral("-");
    summary_->setText(QStringLiteral("%1 %2    %3 %4    %5 %6")
                          .arg(text(kEdgesText, "Edges"))
                          .arg(stats_.edges)
                          .arg(text(kFrequencyText, "Frequency"), frequency, text(kDutyText, "Duty cycle"), duty));
    // The histogram's end labels go through the same time() as the table, so they share its units.
    histogram_->setHistogram(stats_.histogram, [this](double samples) { return time(samples); });
}

} // namespace nx::stats
