/*
 * Tests BusRecord's defaults, its row height and its name, and how SetMembers turns a 32-bit
 * channel mask into an ordered member list. Set bits on even channels come first, in ascending
 * order, then set bits on odd channels. Member k supplies bit k of the bus value, so this order is
 * also the value's bit order. SetMembers rewrites only the first memberCount entries.
 */
#include "nx/model/BusRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Reads only the first memberCount entries; the entries after them are ignored.
std::vector<int> memberChannels(const BusRecord& r)
{
    std::vector<int> out;
    for (int i = 0; i < r.memberCount; ++i)
        out.push_back(r.members[i].channel);
    return out;
}

// Bus value the plain way: member k supplies value bit k.
std::uint32_t busValue(const BusRecord& r, std::uint32_t word)
{
    // For members {2, 1} and word 0x2, channel 1 is member 1, so it sets value bit 1 and gives 2.
    std::uint32_t v = 0;
    for (int k = 0; k < r.memberCount; ++k)
        v |= ((word >> r.members[k].channel) & 1u) << k;
    return v;
}
} // namespace

TEST(BusRecord, Defaults)
{
    BusRecord r;
    EXPECT_EQ(r.name, u"Bus");
    EXPECT_EQ(r.isUserBus, 1);
    EXPECT_EQ(r.memberCount, 32);
    EXPECT_EQ(r.channelMask, 0u);
    EXPECT_EQ(r.displayStyle, 1);
    EXPECT_EQ(r.displayFormat, 2);
    EXPECT_EQ(r.displayOrder, 0);
    EXPECT_EQ(r.analogHeight, 20);
    EXPECT_EQ(r.color, 0x0000FF00u);
    EXPECT_EQ(r.rowRect, NXRect{});
    // All 32 default members read channel 0, even though memberCount is 32.
    for (const CNXPin& p : r.members) {
        EXPECT_EQ(p.channel, 0);
        EXPECT_EQ(p.rowTop, 0);
    }
}

TEST(BusRecord, SetMembersOrdersGroupAThenGroupB)
{
    struct Case {
        std::uint32_t mask;
        std::vector<int> channels;
    };
    const Case cases[] = {
        {0x3, {0, 1}},
        {0x6, {2, 1}},
        {0x80000020, {5, 31}},
        {0, {}},
    };
    for (const Case& c : cases) {
        BusRecord r;
        r.SetMembers(c.mask);
        EXPECT_EQ(r.channelMask, c.mask);
        EXPECT_EQ(memberChannels(r), c.channels) << std::hex << c.mask;
    }
    BusRecord all;
    all.SetMembers(0xFFFFFFFF);
    ASSERT_EQ(all.memberCount, 32);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(all.members[k].channel, 2 * k);
        EXPECT_EQ(all.members[16 + k].channel, 2 * k + 1);
    }
}

TEST(BusRecord, SetMembersLeavesEntriesPastCountAlone)
{
    BusRecord r;
    r.SetMembers(0xFFFFFFFF);
    r.SetMembers(0x1);
    EXPECT_EQ(r.memberCount, 1);
    // The entries past the new count still hold the full list's channels: members[1] is 2 and
    // members[31] is 31.
    EXPECT_EQ(r.members[1].channel, 2);
    EXPECT_EQ(r.members[31].channel, 31);
}

TEST(BusRecord, MemberOrderIsValueBitOrder)
{
    BusRecord ab;
    ab.SetMembers(0x3); // A0, B0
    EXPECT_EQ(busValue(ab, 0x2), 2u);
    BusRecord ba;
    ba.SetMembers(0x6); // A1 is member 0, B0 member 1
    EXPECT_EQ(busValue(ba, 0x2), 2u);
}

TEST(BusRecord, RowHeight)
{
    BusRecord r;
    r.SetMembers(0x1);
    r.displayStyle = 0;
    r.analogHeight = 80;
    // A single member gives 20 whatever the style; style 0 with two members uses analogHeight, but
    // a height of 5 still gives 20, and style 1 gives 20.
    EXPECT_EQ(r.rowHeight(), 20); // one member: always 20
    r.SetMembers(0x3);
    EXPECT_EQ(r.rowHeight(), 80);
    r.analogHeight = 5;
    EXPECT_EQ(r.rowHeight(), 20);
    r.analogHeight = 80;
    r.displayStyle = 1;
    EXPECT_EQ(r.rowHeight(), 20);
}

TEST(BusRecord, NameRoundTrip)
{
    BusRecord r;
    r.SetName(u"Data");
    EXPECT_EQ(r.GetName(), u"Data");
}
