// SwitchDecoder: the decoders' line records in displayedBuses, their ids,
// names and channels, and the reduced per-record entries kept parallel.
#include <nx/acquisition/CNXDoc.h>
#include <nx/decoders/SwitchDecoder.h>
#include <nx/view/reducing_preparer.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace nx::decoders;

// Keeps the message id of every post and ignores its two arguments. invalidateView does nothing.
struct Posts : nx::MessageSink {
    std::vector<int> messages;
    void post(int m, std::intptr_t, std::intptr_t) override { messages.push_back(m); }
    void invalidateView() override {}
};

class SwitchTest : public ::testing::Test {
protected:
    // The hooks keep the preparer's reduced bus entries parallel to the record list. An entry is
    // appended for each new record, and the entry at the same index is erased when a record is
    // removed.
    SwitchHooks hooks()
    {
        SwitchHooks h;
        h.sink = &posts;
        h.recordAppended = [this] { preparer.appendEmptyBusEntry(); };
        h.recordRemoved = [this](std::size_t i) { preparer.eraseBusEntry(i); };
        return h;
    }
    // All of the work happens while the temporary SwitchDecoder is being constructed.
    void flip(DecoderKind k, bool on) { SwitchDecoder(doc, k, on, hooks()); }
    // Copies the list while the display data is locked, so later checks read a snapshot.
    std::vector<BusRecord> records() { return doc.lockDisplayData().displayedBuses().records(); }
    DecoderSettings& settings() { return doc.decoderSettings(); }

    CNXDoc doc;
    Posts posts;
    nx::view::ReducingPreparer preparer;
};

// A new document holds these values: chip select channel 6, baud index 5 and frame length index 4.
TEST_F(SwitchTest, NewDocumentHasEveryDecoderOff)
{
    EXPECT_EQ(settings().iic.enabled, 0);
    EXPECT_EQ(settings().uart.enabled, 0);
    EXPECT_EQ(settings().spi.enabled, 0);
    EXPECT_EQ(settings().spi.csChannel, 6);
    EXPECT_EQ(settings().uart.baudIndex, 5);
    EXPECT_EQ(settings().spi.frameLengthIndex, 4);
}

TEST_F(SwitchTest, I2cOnGivesSdaThenSclAndOffRemovesBoth)
{
    flip(DecoderKind::I2c, true);
    auto r = records();
    // SDA comes before SCL, and ids are given in the order the records are made. channelMask has
    // one bit set for the line's channel.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, u"SDA");
    EXPECT_EQ(r[0].channelMask, 1u << 2); // A1
    EXPECT_EQ(r[0].isIicData, 1);
    EXPECT_EQ(r[0].id, 0);
    EXPECT_EQ(r[1].name, u"SCL");
    EXPECT_EQ(r[1].channelMask, 1u << 0); // A0
    EXPECT_EQ(r[1].isIicData, 0);
    EXPECT_EQ(r[1].id, 1);
    for (const BusRecord& x : r) {
        EXPECT_EQ(x.isUserBus, 0);
        EXPECT_EQ(x.expanded, 1);
        EXPECT_EQ(x.memberCount, 1);
        EXPECT_EQ(x.displayFormat, 2);
    }
    EXPECT_EQ(settings().iic.sdaRecordId, 0);
    EXPECT_EQ(settings().iic.sclRecordId, 1);
    EXPECT_EQ(settings().iic.enabled, 1);
    // Switching on posts exactly one message, and switching off posts one more.
    EXPECT_EQ(posts.messages, std::vector<int>{1126});
    EXPECT_EQ(preparer.display().reducedBusWords.size(), 2u);

    flip(DecoderKind::I2c, false);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(settings().iic.sdaRecordId, -1);
    EXPECT_EQ(settings().iic.sclRecordId, -1);
    EXPECT_EQ(settings().iic.enabled, 0);
    EXPECT_EQ(preparer.display().reducedBusWords.size(), 0u);
    EXPECT_EQ(posts.messages.size(), 2u);
}

TEST_F(SwitchTest, UartDefaultsGiveOnlyTxdOnA1)
{
    // An existing bus and its matching preparer entry keep the two lists parallel before the
    // decoder adds its own records.
    doc.addDefaultBus();
    preparer.appendEmptyBusEntry();
    flip(DecoderKind::Uart, true);
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].name, u"TXD"); // after the rows that were there
    EXPECT_EQ(r[1].isUartTx, 1);
    EXPECT_EQ(r[1].channelMask, 1u << 2);
    // RX is off by default, so only TX gets a record.
    EXPECT_EQ(settings().uart.rxRecordId, -1);
    EXPECT_EQ(settings().uart.txRecordId, r[1].id);
}

TEST_F(SwitchTest, SpiWithoutChipSelectGivesMosiAndClock)
{
    settings().spi.csUsed = 0;
    // With csUsed 0 and channel 32 there is no chip select record.
    settings().spi.csChannel = 32;
    flip(DecoderKind::Spi, true);
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, u"MOSI");
    EXPECT_EQ(r[0].isSpiMosi, 1);
    EXPECT_EQ(r[1].name, u"Clock");
    EXPECT_EQ(r[1].isSpiClock, 1);
    EXPECT_EQ(r[1].channelMask, 1u << 4); // A2
    EXPECT_EQ(settings().spi.csRecordId, -1);

    // Chip select chosen again, MISO switched on: CS and MISO records join.
    settings().spi.csUsed = 1;
    settings().spi.csChannel = 12;
    settings().spi.misoEnabled = 1;
    // Switching on again while already on adds the newly wanted lines after the existing records,
    // MISO before CS.
    flip(DecoderKind::Spi, true);
    const auto again = records();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[2].name, u"MISO");
    EXPECT_EQ(again[3].name, u"CS");
    EXPECT_EQ(again[3].channelMask, 1u << 12);
}

TEST_F(SwitchTest, ChangedChannelMovesTheRecordAndKeepsItsId)
{
    flip(DecoderKind::I2c, true);
    const int id = settings().iic.sdaRecordId;
    settings().iic.sdaChannel = 10; // A5
    // A new channel updates the mask and member channel of the same record, and its id stays the
    // same.
    flip(DecoderKind::I2c, true);
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].id, id);
    EXPECT_EQ(r[0].channelMask, 1u << 10);
    EXPECT_EQ(r[0].members[0].channel, 10);
}

TEST_F(SwitchTest, LineSwitchedOffLosesItsRecordInTheMiddle)
{
    settings().spi.misoEnabled = 1;
    flip(DecoderKind::Spi, true); // MOSI, MISO, Clock, CS
    flip(DecoderKind::I2c, true); // SDA, SCL after them
    ASSERT_EQ(records().size(), 6u);
    settings().spi.mosiEnabled = 0;
    // Removing the first record moves the rest up, and its preparer entry is erased at the same
    // index, so the sizes still match.
    flip(DecoderKind::Spi, true);
    const auto r = records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].name, u"MISO");
    EXPECT_EQ(settings().spi.mosiRecordId, -1);
    EXPECT_EQ(preparer.display().reducedBusWords.size(), r.size());
}

TEST_F(SwitchTest, RecordGoneFromTheListIsMadeAgainAndOffStillClearsIds)
{
    flip(DecoderKind::I2c, true);
    // The decoder settings still hold the old record ids, but the list no longer has those
    // records.
    doc.lockDisplayData().displayedBuses().RemoveAll(); // as a replaced list would
    flip(DecoderKind::I2c, true);
    auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, u"SDA");
    EXPECT_EQ(settings().iic.sdaRecordId, r[0].id);

    doc.lockDisplayData().displayedBuses().RemoveAll();
    // With no records left in the list, switching off still resets both ids to -1.
    flip(DecoderKind::I2c, false);
    EXPECT_EQ(settings().iic.sdaRecordId, -1);
    EXPECT_EQ(settings().iic.sclRecordId, -1);
}

TEST_F(SwitchTest, NegativeChannelMakesNoRecord)
{
    // A negative channel gets no record, and its id stays -1.
    settings().iic.sclChannel = -1;
    flip(DecoderKind::I2c, true);
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name, u"SDA");
    EXPECT_EQ(settings().iic.sclRecordId, -1);
}

TEST(WantsOn, FollowsTheLines)
{
    DecoderSettings s;
    // Default settings have I2C and UART lines enabled. SPI is wanted as long as MISO or MOSI is
    // enabled.
    EXPECT_TRUE(wantsOn(s, DecoderKind::I2c));
    EXPECT_TRUE(wantsOn(s, DecoderKind::Uart));
    s.uart.txEnabled = 0;
    EXPECT_FALSE(wantsOn(s, DecoderKind::Uart));
    s.spi.mosiEnabled = 0;
    EXPECT_FALSE(wantsOn(s, DecoderKind::Spi));
    s.spi.misoEnabled = 1;
    EXPECT_TRUE(wantsOn(s, DecoderKind::Spi));
}

} // namespace
