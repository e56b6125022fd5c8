// The Decoded Packets table keeps the rows the user selected when a new
// table comes (a new capture while capturing, another search): a frame of
// the same decoder, line and first sample stays selected, one that is gone
// is no longer.
#include "ui_helpers.h"

#include <nx/decoders/CPacketPane.h>
#include <nx/decoders/PacketModel.h>
#include <nx/decoders/PacketTable.h>
#include <nx/sim/signals.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace nx::decoders;
using nx::testing::waitUntil;
namespace ch = nx::sim::channel;

constexpr std::int32_t kRate2M = 17; // 2 MS/s
constexpr std::uint32_t kSamples = 100'000;

// The simulated instrument's traffic at 2 MS/s; from `quietFrom` on the
// lines stay idle (high), so no frame starts there.
std::vector<std::uint32_t> traffic(std::uint32_t quietFrom = kSamples)
{
    std::vector<std::uint32_t> w(kSamples);
    for (std::uint32_t i = 0; i < kSamples; ++i)
        w[i] = i < quietFrom ? nx::sim::signalLevels(static_cast<std::int64_t>(i) * 500'000) : 0xFFFFFFFFu;
    return w;
}

// The I2C and UART TXD lines, or only the UART.
std::vector<PacketLine> lines(bool withI2c)
{
    DecoderSettings s;
    s.iic.enabled = withI2c ? 1 : 0;
    s.iic.sclChannel = ch::kI2cScl;
    s.iic.sdaChannel = ch::kI2cSda;
    s.uart.enabled = 1;
    s.uart.baudIndex = 9; // 115200
    s.uart.txEnabled = 1;
    s.uart.txChannel = ch::kUartTx;
    return packetLines(s, kRate2M).lines;
}

PacketResult decode(const std::vector<std::uint32_t>& words, bool withI2c = true)
{
    return {PacketTable::decode(words, kRate2M, 0, lines(withI2c)), {}};
}

class PacketSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane_.resize(900, 500);
        pane_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane_));
        pane_.showResult(decode(traffic()));
        ASSERT_GT(model().rowCount(), 40);
    }

    PacketModel& model() { return *pane_.model(); }
    QTableView& table() { return *pane_.table(); }

    // A click on the row's Kind cell, with the given keys held.
    void click(int row, Qt::KeyboardModifiers keys = {})
    {
        table().scrollTo(model().index(row, kKindColumn));
        QTest::mouseClick(table().viewport(), Qt::LeftButton, keys,
                          table().visualRect(model().index(row, kKindColumn)).center());
    }

    std::set<PacketModel::FrameKey, bool (*)(const PacketModel::FrameKey&, const PacketModel::FrameKey&)>
    selectedFrames()
    {
        std::set<PacketModel::FrameKey, bool (*)(const PacketModel::FrameKey&, const PacketModel::FrameKey&)> out(
            [](const PacketModel::FrameKey& a, const PacketModel::FrameKey& b) {
                return std::tie(a.start, a.decoder, a.role) < std::tie(b.start, b.decoder, b.role);
            });
        for (const QModelIndex& i : table().selectionModel()->selectedRows())
            out.insert(model().keyAt(i.row()));
        return out;
    }

    // The first row of `decoder` at or after `from`.
    int rowOf(const std::string& decoder, int from = 0)
    {
        for (int r = from; r < model().rowCount(); ++r)
            if (model().keyAt(r).decoder == decoder)
                return r;
        return -1;
    }

    CPacketPane pane_;
};

TEST_F(PacketSelection, ANewTableKeepsTheSelectedFramesThatAreStillThere)
{
    const int early = rowOf("UART", 2);
    const int i2c = rowOf("I2C", 2);
    ASSERT_GE(early, 0);
    ASSERT_GE(i2c, 0);
    // A frame in the second half, which the next capture no longer holds.
    const int late = rowOf("UART", model().rowAtOrAfter(kSamples * 3 / 4));
    ASSERT_GE(late, 0);
    click(early);
    click(i2c, Qt::ControlModifier);
    click(late, Qt::ControlModifier);
    const PacketModel::FrameKey earlyKey = model().keyAt(early);
    const PacketModel::FrameKey i2cKey = model().keyAt(i2c);
    const PacketModel::FrameKey lateKey = model().keyAt(late);
    ASSERT_EQ(selectedFrames().size(), 3u);

    // The next capture: the same traffic in its first half only. The table
    // is refreshed without moving the view to a frame.
    QSignalSpy chosen(&pane_, &CPacketPane::frameChosen);
    pane_.showResult(decode(traffic(kSamples / 2)));
    ASSERT_LT(model().rowOf(lateKey), 0);
    EXPECT_EQ(selectedFrames().size(), 2u);
    EXPECT_TRUE(selectedFrames().count(earlyKey));
    EXPECT_TRUE(selectedFrames().count(i2cKey));
    EXPECT_FALSE(selectedFrames().count(lateKey));
    EXPECT_EQ(chosen.count(), 0);

    // The current row went with its frame: the keys go on from it.
    click(early);
    pane_.showResult(decode(traffic(kSamples / 2)));
    const int current = table().currentIndex().row();
    ASSERT_GE(current, 0);
    EXPECT_EQ(model().keyAt(current), earlyKey);
    QTest::keyClick(&table(), Qt::Key_Down);
    EXPECT_EQ(table().currentIndex().row(), model().rowOf(earlyKey) + 1);

    // The I2C decoder switched off: its frame goes, the UART frame stays.
    click(early);
    click(model().rowOf(i2cKey), Qt::ControlModifier);
    pane_.showResult(decode(traffic(kSamples / 2), false));
    EXPECT_EQ(selectedFrames().size(), 1u);
    EXPECT_TRUE(selectedFrames().count(earlyKey));
}

TEST_F(PacketSelection, ASearchKeepsTheSelectedFramesItShows)
{
    const int uart = rowOf("UART", 3);
    const int laterUart = rowOf("UART", uart + 5);
    const int i2c = rowOf("I2C", 3);
    ASSERT_GE(laterUart, 0);
    ASSERT_GE(i2c, 0);
    click(uart);
    click(laterUart, Qt::ControlModifier);
    click(i2c, Qt::ControlModifier); // the current row, which the search leaves out
    const PacketModel::FrameKey uartKey = model().keyAt(uart);
    const PacketModel::FrameKey laterKey = model().keyAt(laterUart);
    const PacketModel::FrameKey i2cKey = model().keyAt(i2c);

    QTest::keyClicks(pane_.searchBox(), QStringLiteral("TXD"));
    QTest::keyClick(pane_.searchBox(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return model().rowOf(i2cKey) < 0 && model().rowCount() > 0; }));
    const auto selected = selectedFrames();
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_TRUE(selected.count(uartKey));
    EXPECT_TRUE(selected.count(laterKey));
}

} // namespace
