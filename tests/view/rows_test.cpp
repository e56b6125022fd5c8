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

TEST(Rows, BandsFollowTheirRecordsRowsAndTheRestComeLast)
{
    BusRecord line = record(0x4);
    line.isUartRx = 1;
    const std::vector<BusRecord> records{record(0x1), line, record(0x30, true), record(0x8)};
    auto decoded = [](const BusRecord& r) { return r.isUartRx != 0; };
    // Band 0 after the line (and its decoded row), band 1 at the end, band
    // 2 after the first record, band 3 after the expanded bus's members.
    const BandPlaces places{1, -1, 0, 2};
    const auto rows = layoutRows(records, 0, 0, 1000, decoded, places);
    const std::vector<std::pair<RowKind, int>> expected{
        {RowKind::Signal, 0}, {RowKind::Band, 2},  {RowKind::Signal, 1}, {RowKind::Decoded, 1},
        {RowKind::Band, 0},   {RowKind::Bus, 2},   {RowKind::Member, 2}, {RowKind::Member, 2},
        {RowKind::Band, 3},   {RowKind::Signal, 3}, {RowKind::Band, 1}};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].kind, expected[k].first) << k;
        EXPECT_EQ(rows[k].kind == RowKind::Band ? rows[k].member : rows[k].record, expected[k].second) << k;
        EXPECT_EQ(rows[k].number, static_cast<int>(k));
        EXPECT_EQ(rows[k].top, 20 * static_cast<int>(k));
    }
    EXPECT_EQ(rows[10].record, 3); // the end band belongs to the last record
    // Scrolled down by four rows, and cut at the first row that does not fit.
    const auto scrolled = layoutRows(records, 4, 0, 110, decoded, places);
    ASSERT_EQ(scrolled.size(), 5u);
    EXPECT_EQ(scrolled[0].kind, RowKind::Band);
    EXPECT_EQ(scrolled[0].top, 0);
    EXPECT_EQ(scrolled[4].kind, RowKind::Band);
    EXPECT_EQ(scrolled[4].member, 3);
    // Without records every band is at the end.
    const auto none = layoutRows({}, 0, 0, 1000, {}, BandPlaces{3, -1});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[1].member, 1);
    EXPECT_EQ(none[1].record, -1);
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
