#include "nx/view/rows.h"

#include <gtest/gtest.h>

using namespace nx::view;

namespace {

BusRecord record(std::uint32_t mask, bool expanded = false)
{
    BusRecord r;
    r.SetMembers(mask);
    r.expanded = expanded ? 1 : 0;
    return r;
}

} // namespace

TEST(Rows, ExpandedEightMemberBusInAHundredPixels)
{
    const std::vector<BusRecord> records{record(0xFF, true)};
    const auto rows = layoutRows(records, 0, 37, 137);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].kind, RowKind::Bus);
    for (int k = 1; k < 5; ++k) {
        EXPECT_EQ(rows[k].kind, RowKind::Member);
        EXPECT_EQ(rows[k].member, k - 1);
        EXPECT_EQ(rows[k].top, 37 + 20 * k);
    }
    EXPECT_EQ(rows[4].top + rows[4].height, 137); // the fourth member ends at the bottom
}

TEST(Rows, MsbOnTopAndFirstVisibleRow)
{
    BusRecord bus = record(0xF, true);
    bus.displayOrder = 1;
    const std::vector<BusRecord> records{record(0x1), bus, record(0x2)};
    const auto rows = layoutRows(records, 2, 0, 1000);
    // Rows: 0 signal, 1 bus, 2..5 members 3,2,1,0, 6 signal; drawing starts at row 2.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].member, 3);
    EXPECT_EQ(rows[0].top, 0);
    EXPECT_EQ(rows[3].member, 0);
    EXPECT_EQ(rows[4].kind, RowKind::Signal);
    EXPECT_EQ(rows[4].record, 2);
    EXPECT_EQ(rows[4].number, 6);
}

TEST(Rows, AnalogHeightAndDecodedRows)
{
    BusRecord analog = record(0x3);
    analog.displayStyle = 0;
    analog.analogHeight = 60;
    BusRecord line = record(0x4);
    line.isUartRx = 1;
    const std::vector<BusRecord> records{analog, line, record(0x8)};
    const auto rows = layoutRows(records, 0, 0, 1000, [](const BusRecord& r) { return r.isUartRx != 0; });
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].height, 60);
    EXPECT_EQ(rows[2].kind, RowKind::Decoded);
    EXPECT_EQ(rows[2].top, 80);
    EXPECT_EQ(rows[3].top, 100);
    // A 79-pixel area holds only the analog row: no partial rows.
    EXPECT_EQ(layoutRows(records, 0, 0, 79).size(), 1u);
}

TEST(Rows, VerticalScrollRange)
{
    BusRecord decoded = record(0x4);
    decoded.isIicData = 1;
    EXPECT_EQ(scrollRowCount({record(0xFF)}), 1);       // collapsed bus
    EXPECT_EQ(scrollRowCount({record(0xFF, true)}), 9); // expanded 8 members
    EXPECT_EQ(scrollRowCount({decoded}), 1);            // decoded rows are not counted
    EXPECT_EQ(scrollRowCount({record(0x1, true)}), 1);  // one member never expands
}
