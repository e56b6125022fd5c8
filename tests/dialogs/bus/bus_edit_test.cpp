// Bus Setup's edits on a bus list: add, delete with decoder records around,
// group and channel toggles, the OK check and the name limit.
#include <nx/setup/bus_edit.h>
#include <nx/setup/bus_list_check.h>
#include <nx/setup/name_text.h>

#include <gtest/gtest.h>

#include <iterator>

using namespace nx::setup;

namespace {

// Maps a channel index to its mask bit, e.g. bit(7) is 0x80.
constexpr std::uint32_t bit(int channel) { return 1u << channel; }
// A k and B k interleave in the mask: A(2) is bit 4 and B(3) is bit 7.
constexpr int A(int k) { return 2 * k; }
constexpr int B(int k) { return 2 * k + 1; }

// A record with isUserBus = 0, used to check that edits skip it while the name check still covers
// it.
BusRecord decoderRecord(int channel, std::int32_t id)
{
    BusRecord r;
    r.SetMembers(bit(channel));
    r.isUserBus = 0;
    r.isUartRx = 1;
    r.id = id;
    r.name = u"RXD Data";
    return r;
}

} // namespace

// On an empty list, Add returns the index of the new bus, 0. The bus has no members, so the check
// reports NoMembers at that index.
TEST(BusEdit, AddOnAnEmptyListGivesBus1WithNoMembersWhichOkRefuses)
{
    CNXSignal list;
    EXPECT_EQ(addUserBus(list), 0);
    const BusRecord& bus = *list.at(0);
    EXPECT_EQ(bus.name, u"Bus1");
    EXPECT_EQ(bus.id, 0);
    EXPECT_EQ(bus.memberCount, 0);
    EXPECT_EQ(bus.channelMask, 0u);
    EXPECT_EQ(bus.displayStyle, 1);
    EXPECT_EQ(bus.displayFormat, 2);
    EXPECT_EQ(bus.displayOrder, 0);
    EXPECT_EQ(bus.color, 0x0000FF00u);
    EXPECT_EQ(bus.isUserBus, 1);

    const BusListCheck check = checkBusList(list);
    EXPECT_EQ(check.problem, BusProblem::NoMembers);
    EXPECT_EQ(check.index, 0);
    EXPECT_STREQ(problemMessage(check.problem), "Every group must have at least on assigned signal!");
}

TEST(BusEdit, NameAndMemberCheckTakesTheFirstFailingRecord)
{
    struct Case {
        const char16_t* name;
        std::uint32_t mask;
        BusProblem problem;
    };
    // The case bus sits at index 1 behind a valid one, so any failure reports index 1 and a pass
    // reports -1. Tab, CR, LF and U+3000 all count as an empty name.
    const Case cases[] = {
        {u"Data", bit(0), BusProblem::None},
        {u" Data", bit(0), BusProblem::None}, // a leading space passes
        {u"   ", bit(0), BusProblem::NoName},
        {u"", bit(0), BusProblem::NoName},
        {u"\t\r\n", bit(0), BusProblem::NoName},
        {u"\u3000", bit(0), BusProblem::NoName},
        {u"   ", 0, BusProblem::NoName}, // the name is checked first
        {u"x", 0, BusProblem::NoMembers},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        CNXSignal list;
        appendUserBus(list, u"Good", bit(3));
        appendUserBus(list, c.name, c.mask);
        const BusListCheck check = checkBusList(list);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.index, c.problem == BusProblem::None ? -1 : 1);
        EXPECT_EQ(list.at(1)->name, c.name); // never trimmed
    }
    EXPECT_STREQ(problemMessage(BusProblem::NoName), "Every group must have name!");
}

// The " " name on the decoder record at index 1 fails the check, even though that record is never
// edited here.
TEST(BusEdit, DecoderRecordsAreCheckedToo)
{
    CNXSignal list;
    appendUserBus(list, u"Bus1", bit(0));
    list.records().push_back(decoderRecord(2, 1));
    list.records().back().name = u" ";
    EXPECT_EQ(checkBusList(list).problem, BusProblem::NoName);
    EXPECT_EQ(checkBusList(list).index, 1);
}

// Group A is the even bits. A0 is a member, so the first toggle clears all of group A and leaves
// B3. The second toggle adds A0..A15, giving 17 members, with A15 at slot 15 and B3 last.
TEST(BusEdit, GroupCellRemovesTheWholeGroupWhenAnyIsAMemberElseAddsIt)
{
    BusRecord bus;
    bus.SetMembers(bit(A(0)) | bit(B(3)));
    toggleGroup(bus, Group::A);
    EXPECT_EQ(bus.channelMask, bit(B(3)));
    EXPECT_EQ(bus.memberCount, 1);
    EXPECT_EQ(bus.members[0].channel, B(3));

    toggleGroup(bus, Group::A);
    EXPECT_EQ(bus.channelMask, 0x55555555u | bit(B(3)));
    EXPECT_EQ(bus.memberCount, 17);
    EXPECT_EQ(bus.members[15].channel, A(15));
    EXPECT_EQ(bus.members[16].channel, B(3));

    toggleGroup(bus, Group::B);
    EXPECT_EQ(bus.channelMask, 0x55555555u);
    toggleGroup(bus, Group::B);
    EXPECT_EQ(bus.channelMask, 0xFFFFFFFFu);
}

// Members are rebuilt from the mask after each toggle. A2 (bit 4) is listed before B0 (bit 1), so
// the order is not raw bit order. Indices outside 0..31 leave the mask unchanged.
TEST(BusEdit, ChannelToggleRebuildsMembersInValueOrder)
{
    BusRecord bus;
    bus.SetMembers(bit(B(0)));
    toggleChannel(bus, A(2)); // bit 4
    EXPECT_EQ(bus.channelMask, bit(1) | bit(4));
    ASSERT_EQ(bus.memberCount, 2);
    EXPECT_EQ(bus.members[0].channel, 4); // A2 before B0
    EXPECT_EQ(bus.members[1].channel, 1);
    toggleChannel(bus, B(2)); // bit 5
    EXPECT_EQ(bus.channelMask, bit(1) | bit(4) | bit(5));
    toggleChannel(bus, A(2));
    EXPECT_EQ(bus.channelMask, bit(1) | bit(5));
    toggleChannel(bus, 32); // not a channel
    toggleChannel(bus, -1);
    EXPECT_EQ(bus.channelMask, bit(1) | bit(5));
}

// deleteUserBus returns the new selection. Deleting First shifts Second to index 1, which is
// chosen. Deleting Third leaves no user bus after it, so the result is -1.
TEST(BusEdit, DeleteMovesTheSelectionToTheNextUserBusOrNone)
{
    // user 0, decoder, user 2, user 3, decoder, decoder
    CNXSignal list;
    appendUserBus(list, u"First", bit(0));
    list.records().push_back(decoderRecord(2, 10));
    appendUserBus(list, u"Second", bit(1));
    appendUserBus(list, u"Third", bit(3));
    list.records().push_back(decoderRecord(4, 11));
    list.records().push_back(decoderRecord(6, 12));
    EXPECT_EQ(userRows(list), (std::vector<int>{0, 2, 3}));

    // First goes: the decoder record now at 0 is skipped.
    EXPECT_EQ(deleteUserBus(list, 0), 1);
    EXPECT_EQ(list.at(1)->name, u"Second");
    // The last user bus, with decoder records after it: no selection.
    EXPECT_EQ(deleteUserBus(list, 2), -1);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list.at(2)->id, 11); // decoder records untouched
    EXPECT_EQ(list.at(3)->id, 12);
    // Neither a decoder record nor no selection is deleted.
    EXPECT_EQ(deleteUserBus(list, 0), 0);
    EXPECT_EQ(deleteUserBus(list, -1), -1);
    EXPECT_EQ(list.size(), 4u);
}

// fitName keeps at most 63 UTF-16 units. A surrogate pair that starts at unit 62 would be cut in
// half, so it is dropped whole, leaving 62. A pair at units 61 and 62 ends within the limit and
// stays.
TEST(NameText, NamesAreCutToSixtyThreeCodeUnitsWithoutBreakingACharacter)
{
    const std::u16string fits(63, u'x');
    EXPECT_TRUE(nameFits(fits));
    EXPECT_EQ(fitName(fits), fits);
    EXPECT_FALSE(nameFits(fits + u"y"));
    EXPECT_EQ(fitName(fits + u"y"), fits);

    // A surrogate pair at units 62 and 63 goes whole.
    const std::u16string pair = std::u16string(62, u'x') + u"\U0001F600";
    ASSERT_EQ(pair.size(), 64u);
    EXPECT_EQ(fitName(pair), std::u16string(62, u'x'));
    // One that ends at unit 62 stays.
    const std::u16string ending = std::u16string(61, u'x') + u"\U0001F600";
    EXPECT_EQ(fitName(ending), ending);

    // trimmed strips spaces, tabs and newlines at both ends and keeps inner spaces.
    EXPECT_EQ(trimmed(u"  a b \t"), u"a b");
    EXPECT_EQ(trimmed(u" \n "), u"");
}
