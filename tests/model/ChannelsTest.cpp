/*
 * Tests the channel tables: rows list the even channels 0 to 30 first, then the odd ones 1 to 31,
 * and rowOfChannel inverts channelOfRow. Even channels are labelled A0 to A15 and odd ones B0 to
 * B15. Signal names start as these labels and can be set for channels 0 to 31 only.
 */
#include "nx/model/Channels.h"

#include <gtest/gtest.h>

TEST(Channels, RowTablesAreInverseAndListGroupAFirst)
{
    EXPECT_EQ(channelOfRow[0], 0);
    EXPECT_EQ(channelOfRow[1], 2);
    EXPECT_EQ(channelOfRow[15], 30);
    EXPECT_EQ(channelOfRow[16], 1);
    EXPECT_EQ(channelOfRow[31], 31);
    EXPECT_EQ(rowOfChannel[1], 16);
    EXPECT_EQ(rowOfChannel[2], 1);
    EXPECT_EQ(rowOfChannel[30], 15);
    // Checks the inverse for every row, not just the sampled entries above.
    for (int row = 0; row < kChannelCount; ++row)
        EXPECT_EQ(rowOfChannel[channelOfRow[row]], row);
}

TEST(Channels, DefaultNamesAndLabels)
{
    resetSignalNames();
    EXPECT_EQ(signalNames[0], u"A0");
    EXPECT_EQ(signalNames[1], u"B0");
    EXPECT_EQ(signalNames[5], u"B2");
    EXPECT_EQ(signalNames[30], u"A15");
    EXPECT_EQ(signalNames[31], u"B15");
    // Channels outside 0 to 31 get an empty label.
    EXPECT_EQ(channelLabel(32), u"");
    EXPECT_EQ(channelLabel(-1), u"");
}

TEST(Channels, NameEditsAreRangeChecked)
{
    resetSignalNames();
    EXPECT_TRUE(setSignalName(3, u"SDA"));
    EXPECT_EQ(getSignalName(3), u"SDA");
    // channelLabel keeps the fixed label after a rename, and resetSignalNames restores the edited
    // name to it.
    EXPECT_EQ(channelLabel(3), u"B1");
    EXPECT_FALSE(setSignalName(32, u"x"));
    EXPECT_FALSE(setSignalName(-1, u"x"));
    EXPECT_EQ(getSignalName(40), u"");
    resetSignalNames();
    EXPECT_EQ(getSignalName(3), u"B1");
}
