// The Statistics pane with real input: the figures of the followed channel
// and range, another channel chosen from the keyboard, and the histogram's
// bars.
#include <nx/stats/CStatsPane.h>

#include "WidthHistogramView.h"

#include <nx/acquisition/SettingsTables.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using nx::stats::CStatsPane;

std::int32_t rateIndex(const char* label)
{
    for (std::size_t i = 0; i < rateList.size(); ++i)
        if (std::strcmp(rateList[i].label, label) == 0)
            return static_cast<std::int32_t>(i);
    return -1;
}

// A1 (channel 2): edges at 2, 5, 7, 9, 13, 17 and 18 (high pulses of 3, 2
// and 4 samples); A2 (channel 4): one sample in four high.
CaptureRecord capture(const char* rate)
{
    const std::string a1 = "0011100110000111101";
    auto words = std::shared_ptr<std::uint32_t[]>(new std::uint32_t[a1.size()]);
    for (std::size_t i = 0; i < a1.size(); ++i)
        words[i] = (a1[i] == '1' ? 1u << 2 : 0u) | (i % 4 == 1 ? 1u << 4 : 0u);
    CaptureRecord c;
    c.valid = 1;
    c.samples = words;
    c.sampleCount = static_cast<std::uint32_t>(a1.size());
    c.rateIndex = rateIndex(rate);
    c.triggerSample = 0;
    return c;
}

QString cell(const CStatsPane& pane, int row, int column)
{
    return pane.table()->item(row, column)->text();
}

TEST(StatsPane, FiguresOfTheFollowedChannel)
{
    CStatsPane pane;
    pane.resize(500, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    const CaptureRecord c = capture("2MS/s");
    ASSERT_GE(c.rateIndex, 0);
    pane.follow(c, 2, std::nullopt);
    EXPECT_EQ(pane.channelList()->currentText(), QStringLiteral("A1"));
    EXPECT_EQ(cell(pane, 0, 0), QStringLiteral("3"));
    EXPECT_EQ(cell(pane, 0, 1), QStringLiteral("1.00us"));
    EXPECT_EQ(cell(pane, 0, 2), QStringLiteral("2.00us"));
    EXPECT_EQ(cell(pane, 0, 3), QStringLiteral("1.50us"));
    EXPECT_EQ(cell(pane, 1, 1), QStringLiteral("500.00ns"));
    EXPECT_EQ(cell(pane, 2, 0), QStringLiteral("3"));
    EXPECT_EQ(cell(pane, 2, 4), QString()); // periods have no deviation column
    EXPECT_EQ(pane.summaryLabel()->text(), QStringLiteral("Edges 7    Frequency 375.00KHz    Duty cycle 56.3%"));
    EXPECT_EQ(pane.rangeLabel()->text(), QStringLiteral("Whole capture (19)"));

    // The marks' range: the first high pulse is cut.
    pane.follow(c, -1, CStatsPane::Range{15, 3});
    EXPECT_EQ(pane.rangeLabel()->text(), QStringLiteral("Samples 3 - 15"));
    EXPECT_EQ(cell(pane, 0, 0), QStringLiteral("1"));
    EXPECT_EQ(pane.stats().edges, 4u);

    // An external clock counts in samples.
    pane.follow(capture("CLKA Rise"), 2, std::nullopt);
    EXPECT_EQ(cell(pane, 0, 3), QStringLiteral("3"));
    EXPECT_EQ(pane.summaryLabel()->text(), QStringLiteral("Edges 7    Frequency 0.1875    Duty cycle 56.3%"));

    // No capture: nothing shown.
    pane.follow(CaptureRecord{}, 2, std::nullopt);
    EXPECT_EQ(cell(pane, 0, 0), QString());
    EXPECT_TRUE(pane.summaryLabel()->text().isEmpty());
}

TEST(StatsPane, AnotherChannelChosenFromTheKeyboard)
{
    CStatsPane pane;
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    const CaptureRecord c = capture("2MS/s");
    pane.follow(c, 2, std::nullopt);
    QSignalSpy chosen(&pane, &CStatsPane::channelChosen);
    pane.channelList()->setFocus();
    QTest::keyClick(pane.channelList(), Qt::Key_Down); // A1 -> A2
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 4);
    EXPECT_EQ(pane.channel(), 4);
    // A2: high one sample in four, the pane counted it at once.
    EXPECT_EQ(cell(pane, 0, 1), QStringLiteral("500.00ns"));
    EXPECT_EQ(cell(pane, 1, 1), QStringLiteral("1.50us"));
    EXPECT_EQ(pane.summaryLabel()->text(), QStringLiteral("Edges 10    Frequency 500.00KHz    Duty cycle 25.0%"));
    // The host follows with -1: the chosen channel stays.
    pane.follow(c, -1, std::nullopt);
    EXPECT_EQ(pane.channel(), 4);
}

// Count the columns holding each bar colour.
std::pair<int, int> barColumns(QWidget* view)
{
    const QImage image = view->grab().toImage();
    int high = 0;
    int low = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool h = false;
        bool l = false;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb p = image.pixel(x, y) | 0xFF000000u;
            h = h || p == nx::stats::WidthHistogramView::kHighColor;
            l = l || p == nx::stats::WidthHistogramView::kLowColor;
        }
        high += h;
        low += l;
    }
    return {high, low};
}

TEST(StatsPane, HistogramDrawsABarPerWidthThatOccurs)
{
    CStatsPane pane;
    pane.resize(400, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.follow(capture("2MS/s"), 4, std::nullopt); // widths 1 (high) and 3 (low): bins 1, 2, 3
    const auto& h = pane.histogram()->histogramShown();
    ASSERT_EQ(h.high.size(), 3u);
    EXPECT_EQ(h.high[0], 5u);
    EXPECT_EQ(h.low[2], 4u);
    const auto [high, low] = barColumns(pane.histogram());
    const int binWidth = pane.histogram()->width() / 3;
    // The first third dark, the last light, the middle bin empty.
    EXPECT_GT(high, binWidth / 2);
    EXPECT_LE(high, binWidth);
    EXPECT_GT(low, binWidth / 2);
    EXPECT_LE(low, binWidth);

    pane.follow(capture("2MS/s"), 31, std::nullopt); // B15: no pulse
    EXPECT_EQ(barColumns(pane.histogram()), std::make_pair(0, 0));
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
