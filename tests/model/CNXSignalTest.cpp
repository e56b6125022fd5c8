/*
 * Tests the bus list CNXSignal. A new bus gets the name "BusN" with the smallest N from 1 up that
 * no exact, case-sensitive name uses, and the smallest id that no bus holds. RemoveById keeps the
 * order of the rest, IndexOfId and at report -1 or nullptr for anything out of range, and copy
 * assignment replaces the target's records with independent copies.
 */
#include "nx/model/CNXSignal.h"

#include <gtest/gtest.h>

namespace {
// Each added bus first gets a generated name that SetName then overwrites, so only the given names
// count.
CNXSignal listNamed(std::initializer_list<const char16_t*> names)
{
    CNXSignal list;
    for (const char16_t* n : names) {
        list.AddBus(0, 0, 1, 2);
        list.back().SetName(n);
    }
    return list;
}
} // namespace

TEST(CNXSignal, AddOnEmptyListGivesBus1WithId0)
{
    CNXSignal list;
    // A mask of 0 gives a bus with no members.
    EXPECT_EQ(list.AddBus(0, 0, 1, 2), 1);
    ASSERT_EQ(list.size(), 1u);
    const BusRecord& r = list.back();
    EXPECT_EQ(r.name, u"Bus1");
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.memberCount, 0);
    EXPECT_EQ(r.displayStyle, 1);
    EXPECT_EQ(r.displayFormat, 2);
    EXPECT_EQ(r.displayOrder, 0);
    EXPECT_EQ(r.color, 0x0000FF00u);
}

TEST(CNXSignal, DefaultBusAndTheNextOne)
{
    CNXSignal list;
    // The default bus takes all 32 channels and starts expanded.
    AddDefaultBus(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.back().name, u"Bus1");
    EXPECT_EQ(list.back().id, 0);
    EXPECT_EQ(list.back().memberCount, 32);
    EXPECT_EQ(list.back().expanded, 1);
    EXPECT_EQ(list.back().channelMask, 0xFFFFFFFFu);
    list.AddBus(0, 0, 1, 2);
    EXPECT_EQ(list.back().name, u"Bus2");
    EXPECT_EQ(list.back().id, 1);
}

TEST(CNXSignal, NextBusNameFillsGapsAndIsCaseSensitive)
{
    // "bus1" does not count because matching is case-sensitive, and "Bus10" does not occupy 1 or
    // 3.
    EXPECT_EQ(listNamed({u"Bus1", u"Bus3"}).NextBusName(), u"Bus2");
    EXPECT_EQ(listNamed({u"bus1"}).NextBusName(), u"Bus1");
    EXPECT_EQ(listNamed({u"Clock", u"Bus2"}).NextBusName(), u"Bus1");
    EXPECT_EQ(listNamed({u"Bus1", u"Bus2", u"Bus10"}).NextBusName(), u"Bus3");
}

TEST(CNXSignal, RemoveByIdKeepsOrderAndFreesTheId)
{
    CNXSignal list;
    for (int i = 0; i < 3; ++i)
        list.AddBus(1u << i, 0, 1, 2);
    list.RemoveById(0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(0)->id, 1);
    EXPECT_EQ(list.at(1)->id, 2);
    // Id 0 was freed by the removal, so the new bus reuses it even though ids 1 and 2 are in use.
    list.AddBus(0, 0, 1, 2);
    EXPECT_EQ(list.back().id, 0);
    list.RemoveById(42); // nothing matches
    EXPECT_EQ(list.size(), 3u);
}

TEST(CNXSignal, IndexOfIdAndPositionChecks)
{
    CNXSignal list;
    EXPECT_EQ(list.IndexOfId(0), -1);
    list.AddBus(1, 0, 1, 2);
    list.AddBus(2, 0, 1, 2);
    // Ids are handed out 0, 1 in order, so id 1 sits at position 1.
    EXPECT_EQ(list.IndexOfId(1), 1);
    EXPECT_EQ(list.IndexOfId(-1), -1);
    EXPECT_EQ(list.IndexOfId(7), -1);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(2), nullptr);
    list.RemoveAll();
    EXPECT_TRUE(list.empty());
}

TEST(CNXSignal, CopyReplacesRecordsWithIndependentCopies)
{
    CNXSignal source;
    source.AddBus(0x3, 1, 0, 1);
    source.back().SetName(u"Pair");
    CNXSignal target;
    target.AddBus(0, 0, 1, 2);
    target.AddBus(0, 0, 1, 2);
    // The target's two records are dropped and replaced by the source's single record.
    target = source;
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target.back().name, u"Pair");
    EXPECT_EQ(target.back().channelMask, 0x3u);
    // Renaming the copy leaves the source unchanged, so the records are not shared.
    target.back().SetName(u"Changed");
    EXPECT_EQ(source.back().name, u"Pair");
}
