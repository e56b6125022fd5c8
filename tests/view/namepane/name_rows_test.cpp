#include "pane_fixture.h"

#include <nx/model/Channels.h>

using namespace nx::namepane;
using nx::view::RowKind;

namespace {

constexpr nx::ColorRef kBlack = 0;
constexpr nx::ColorRef kWhite = nx::rgb(255, 255, 255);
const nx::ColorRef kFace = nx::sys::btnFace;

struct FakeDecoders : DecoderLines {
    bool i2c = true, uart = true, spi = true;
    int channel = 6; // A3
    bool outputOn(Decoder d) const override
    {
        return d == Decoder::I2c ? i2c : d == Decoder::Uart ? uart : spi;
    }
    int lineChannel(const BusRecord&, DecoderRole) const override { return channel; }
    QString bandLabel(const BusRecord&, DecoderRole) const override { return QStringLiteral("frames"); }
};

using NamePaneRows = PaneFixture;

} // namespace

TEST_F(NamePaneRows, NoRecordsShowOnlyTheFaceAndTheEtchedLine)
{
    EXPECT_TRUE(draw().empty());
    for (int y = 0; y < kHeight; ++y) {
        const nx::ColorRef expected = y == kTop - 1 ? nx::sys::btnHighlight
                                      : y == kTop - 2 ? nx::sys::btnShadow
                                                      : kFace;
        ASSERT_EQ(count(nx::Rect{0, y, kWidth, y + 1}, expected), kWidth) << "line " << y;
    }
}

// An expanded 4-member bus: its row, then one row per member in the
// view's order; every member row has its connector and level box.
TEST_F(NamePaneRows, ExpandedFourMemberBusInBothOrders)
{
    for (const int order : {0, 1}) {
        records = {makeRecord(0x55, u"Bus1", true)}; // A0 A1 A2 A3
        records[0].displayOrder = static_cast<std::int16_t>(order);
        const auto rows = draw();
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(records[0].rowRect, (NXRect{0, kTop, kWidth, kTop + 20}));
        EXPECT_TRUE(records[0].onScreen);
        for (int k = 0; k < 4; ++k) {
            const int member = order == 0 ? k : 3 - k;
            const int top = kTop + 20 * (k + 1);
            const CNXPin& pin = records[0].members[member];
            EXPECT_EQ(pin.rowTop, top) << "order " << order << " sub-row " << k;
            EXPECT_TRUE(pin.onScreen);
            EXPECT_EQ(rows[k + 1].member, member);
            // Tree connector: dots down x = 28 and across at y + 8.
            EXPECT_EQ(px(kConnectorX, top), kBlack);
            EXPECT_EQ(px(kConnectorX, top + 1), kFace);
            EXPECT_EQ(px(kConnectorX + 6, top + 8), kBlack);
            EXPECT_EQ(px(kConnectorX + 5, top + 8), kFace);
            // Level box outline at x = 35 around the row's middle.
            EXPECT_EQ(px(kMemberLevelX, top + 10 - 8), kIndicatorGrey);
            // Member names are drawn from x = 45; nothing dark left of the connector.
            EXPECT_GT(count(nx::Rect{kMemberNameX, top, kWidth, top + 20}, kBlack), 10);
            EXPECT_EQ(count(nx::Rect{0, top, kConnectorX, top + 20}, kBlack), 0);
        }
        // The member names follow the order: A0 first with LSB on top.
        EXPECT_EQ(getSignalName(records[0].members[rows[1].member].channel), order == 0 ? u"A0" : u"A3");
    }
}

TEST_F(NamePaneRows, ExpandBoxShowsPlusWhenCollapsedAndMinusWhenExpanded)
{
    for (const bool expanded : {false, true}) {
        records = {makeRecord(0x3, u"Bus1", expanded)};
        draw();
        const int m = kTop + 10;
        const int x = kExpandBoxX;
        const int yc = (m - 6 + m + 5) / 2;
        EXPECT_EQ(px(x, m - 6), kBlack);          // outline
        EXPECT_EQ(px(x + 10, m + 4), kBlack);
        EXPECT_EQ(px(x + 1, m - 5), kWhite);      // filled with the white brush
        EXPECT_EQ(px(x + 2, yc), kBlack);         // minus sign x + 2 .. x + 8
        EXPECT_EQ(px(x + 8, yc), kBlack);
        EXPECT_EQ(px(x + 9, yc), kWhite);
        EXPECT_EQ(px(x + 5, m - 6 + 2), expanded ? kWhite : kBlack); // plus: vertical bar
        EXPECT_EQ(px(x + 5, m + 5 - 3), expanded ? kWhite : kBlack);
        // Dotted line on towards the name: every second pixel up to x + 20.
        EXPECT_EQ(px(x + 12, yc), kBlack);
        EXPECT_EQ(px(x + 13, yc), kFace);
        EXPECT_EQ(px(x + 20, yc), kBlack);
        EXPECT_EQ(px(x + 22, yc), kFace);
    }
}

TEST_F(NamePaneRows, LevelIndicatorFollowsTheLiveLevels)
{
    records = {makeRecord(1u << 5, u"CLK")}; // B2
    const int x = kLevelX;
    const int m = kTop + 10;
    for (const bool high : {true, false}) {
        input.liveLevels = high ? 1u << 5 : ~(1u << 5);
        draw();
        // Grey outline {x, m - 8, x + 8, m + 7}.
        EXPECT_EQ(count(nx::Rect{x, m - 8, x + 8, m - 7}, kIndicatorGrey), 8);
        EXPECT_EQ(px(x + 7, m + 6), kIndicatorGrey);
        // Upper part red when high, lower part grey when low, white elsewhere.
        EXPECT_EQ(count(nx::Rect{x + 1, m - 7, x + 7, m - 2}, kLevelHigh), high ? 30 : 0);
        EXPECT_EQ(count(nx::Rect{x + 1, m + 1, x + 7, m + 6}, kIndicatorGrey), high ? 0 : 30);
        EXPECT_EQ(count(nx::Rect{x + 1, m - 2, x + 7, m + 1}, kWhite), 18);
    }
    input.liveLevels = 1u << 4; // only another channel high
    draw();
    EXPECT_EQ(count(nx::Rect{x + 1, m - 7, x + 7, m - 2}, kLevelHigh), 0);
}

TEST_F(NamePaneRows, SelectedRowsAreFilledBlue)
{
    records = {makeRecord(0x1, u"S0"), makeRecord(0xF0, u"Bus1", true)};
    records[0].selected = 1;
    records[1].members[2].selected = 1; // third sub-row, LSB on top
    draw();
    EXPECT_EQ(px(150, kTop + 1), kSelectedFill);
    EXPECT_EQ(px(150, kTop + 21), kFace);           // the bus row itself
    EXPECT_EQ(px(150, kTop + 41), kFace);           // first member
    EXPECT_EQ(px(150, kTop + 80 + 1), kSelectedFill); // selected member
    EXPECT_EQ(px(0, kTop + 80 + 10), kSelectedFill);  // across the whole width
}

// Rows numbered below firstVisibleRow, rows that do not fit and members of
// collapsed buses are all marked off screen, whatever an earlier paint said.
TEST_F(NamePaneRows, HiddenRowsAreOffScreen)
{
    records = {makeRecord(0x1, u"S0"), makeRecord(0xF, u"Bus1", true), makeRecord(0x2, u"S1"),
               makeRecord(0x4, u"S2")};
    draw();
    ASSERT_TRUE(records[0].onScreen && records[1].members[0].onScreen);

    input.firstVisibleRow = 3; // rows: 0 S0, 1 Bus1, 2..5 members, 6 S1, 7 S2
    const auto rows = draw(kTop + 100); // room for five rows
    EXPECT_FALSE(records[0].onScreen);
    EXPECT_FALSE(records[1].onScreen);
    EXPECT_FALSE(records[1].members[0].onScreen); // row 2, above the first visible row
    EXPECT_EQ(records[1].members[1].rowTop, kTop);
    EXPECT_TRUE(records[1].members[3].onScreen);
    EXPECT_EQ(records[2].rowRect.top, kTop + 60);
    EXPECT_TRUE(records[2].onScreen);
    EXPECT_EQ(records[3].rowRect.top, kTop + 80);

    input.firstVisibleRow = 0;
    draw(kTop + 50); // two rows fit
    EXPECT_TRUE(records[0].onScreen);
    EXPECT_TRUE(records[1].onScreen);
    EXPECT_FALSE(records[1].members[0].onScreen);
    EXPECT_FALSE(records[2].onScreen);

    records[1].expanded = 0;
    draw();
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(records[1].members[k].onScreen);
}

TEST_F(NamePaneRows, AnalogBusRowUsesItsHeight)
{
    records = {makeRecord(0xFF, u"Wave"), makeRecord(0x1, u"S0")};
    records[0].displayStyle = 0;
    records[0].analogHeight = 60;
    draw();
    EXPECT_EQ(records[0].rowRect, (NXRect{0, kTop, kWidth, kTop + 60}));
    EXPECT_EQ(records[1].rowRect.top, kTop + 60);
    // Etched line along the bottom of the analog row; expand box on its middle.
    EXPECT_EQ(px(100, kTop + 59), nx::sys::btnHighlight);
    EXPECT_EQ(px(100, kTop + 58), nx::sys::btnShadow);
    EXPECT_EQ(px(kExpandBoxX, kTop + 30 - 6), kBlack);
}

TEST(NamePaneText, SuffixNamesTheSourceChannel)
{
    resetSignalNames();
    FakeDecoders dec;
    BusRecord sda = makeRecord(1u << 6, u"SDA");
    sda.isIicData = 1;
    sda.isUserBus = 0;
    BusRecord rx = makeRecord(1u << 3, u"RX");
    rx.isUartRx = 1;
    rx.isUserBus = 0;
    const BusRecord plain = makeRecord(1u << 6, u"SDA");

    struct Case {
        const BusRecord* record;
        bool i2cOn, uartOn;
        int channel;
        const char16_t* expected;
    };
    const Case cases[] = {
        {&sda, true, true, 6, u"SDA [ A3 ]"},
        {&sda, false, true, 6, u"SDA"},     // I2C data line: only while the output is on
        {&rx, true, false, 3, u"RX [ B1 ]"}, // other lines: always
        {&rx, true, true, -1, u"RX"},        // no source channel known
        {&plain, true, true, 6, u"SDA"},     // not a decoder line
    };
    for (const Case& c : cases) {
        dec.i2c = c.i2cOn;
        dec.uart = c.uartOn;
        dec.channel = c.channel;
        EXPECT_EQ(rowText(*c.record, &dec), QString::fromStdU16String(c.expected));
    }
    EXPECT_EQ(rowText(sda, nullptr), QStringLiteral("SDA"));
    setSignalName(6, u"DATA");
    dec.i2c = true;
    dec.channel = 6;
    EXPECT_EQ(rowText(sda, &dec), QStringLiteral("SDA [ DATA ]"));
    resetSignalNames();
}

TEST_F(NamePaneRows, DecodedRowFollowsItsLineWhenTheOutputIsOn)
{
    FakeDecoders dec;
    BusRecord rx = makeRecord(1u << 3, u"RX");
    rx.isUartRx = 1;
    BusRecord clk = makeRecord(1u << 5, u"SCK");
    clk.isSpiClock = 1; // a clock line has no decoded row
    records = {rx, clk, makeRecord(0x1, u"S0")};
    input.decoders = &dec;
    auto rows = draw();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].kind, RowKind::Decoded);
    EXPECT_EQ(records[1].rowRect.top, kTop + 40);
    EXPECT_EQ(records[2].rowRect.top, kTop + 60);
    // The label is centred in the decoded row.
    EXPECT_GT(count(nx::Rect{70, kTop + 20, 130, kTop + 40}, kBlack), 10);
    EXPECT_EQ(count(nx::Rect{0, kTop + 20, 40, kTop + 40}, kBlack), 0);

    dec.uart = false;
    rows = draw();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(records[1].rowRect.top, kTop + 20);
}

// A printed name column draws the same pixels and leaves the pane's hit-test
// state alone.
TEST_F(NamePaneRows, PrintedColumnKeepsThePaneState)
{
    records = {makeRecord(0x1, u"S0"), makeRecord(0xF, u"Bus1", true)};
    draw();
    const QImage screen = *surface->image();
    const std::vector<BusRecord> before = records;
    nx::Surface page(kWidth, kHeight + 100);
    page.fillRect(nx::Rect{0, 0, kWidth, kHeight + 100}, kFace);
    const auto rows = drawNameColumn(page, nx::Rect{0, kTop + 100, kWidth, kHeight + 100}, records, input);
    EXPECT_EQ(rows.size(), 6u);
    EXPECT_EQ(page.image()->copy(0, 100, kWidth, kHeight), screen);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].rowRect, before[i].rowRect);
        EXPECT_EQ(records[i].members[1].rowTop, before[i].members[1].rowTop);
    }
}
