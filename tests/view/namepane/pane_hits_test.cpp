#include "pane_fixture.h"

#include <nx/namepane/pane_hits.h>

using namespace nx::namepane;

namespace {

using NamePaneHits = PaneFixture;

} // namespace

// A click on a member row selects that member only: every other record and
// member is deselected, the bus row included.
TEST_F(NamePaneHits, ClickOnMemberSelectsOnlyThatMember)
{
    records = {makeRecord(0x1, u"S0"), makeRecord(0xF, u"Bus1", true), makeRecord(0xF0, u"Bus2", true)};
    records[0].selected = 1;
    records[1].selected = 1;
    records[1].members[0].selected = 1;
    records[2].members[3].selected = 1;
    draw();
    const int y = records[1].members[2].rowTop + 5;
    selectAt(records, 60, y);
    EXPECT_TRUE(records[1].members[2].selected);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(records[i].selected) << i;
        for (int k = 0; k < 4; ++k) {
            if (i != 1 || k != 2) {
                EXPECT_FALSE(records[i].members[k].selected) << i << "/" << k;
            }
        }
    }

    // The member's own rows edges are outside it: rowTop and rowTop + 20 select nothing.
    const int top = records[1].members[2].rowTop;
    for (const int edgeY : {top, top + 20}) {
        selectAt(records, 60, edgeY);
        EXPECT_FALSE(records[1].members[2].selected) << edgeY;
    }

    // A click on a record row selects the record and no member.
    selectAt(records, 60, records[2].rowRect.top + 3);
    EXPECT_TRUE(records[2].selected);
    EXPECT_FALSE(records[1].selected);
}

TEST_F(NamePaneHits, RowsAboveTheFirstVisibleRowCannotBeSelected)
{
    records = {makeRecord(0x1, u"S0"), makeRecord(0x2, u"S1"), makeRecord(0xF, u"Bus1", true)};
    draw();
    const NXRect oldFirst = records[0].rowRect;
    const int oldMemberTop = records[2].members[0].rowTop;
    input.firstVisibleRow = 4; // S0, S1, Bus1 and member 0 scroll away
    draw();
    // Nothing at all is selected by a click where member 0 used to be.
    selectAt(records, 60, oldMemberTop + 5);
    EXPECT_FALSE(records[2].members[0].selected);
    // Where S0 used to be, member 1 is now.
    selectAt(records, 60, oldFirst.top + 5);
    EXPECT_FALSE(records[0].selected);
    EXPECT_TRUE(records[2].members[1].selected);
    EXPECT_EQ(recordAt(records, 60, oldFirst.top + 5), -1);
}

TEST_F(NamePaneHits, RowEdgeIsWithinTwoPixelsOfTheBottom)
{
    records = {makeRecord(0x1, u"S0"), makeRecord(0x2, u"S1")};
    draw();
    const int bottom = records[0].rowRect.bottom; // == records[1].rowRect.top
    struct Case {
        int y;
        int expected;
    };
    for (const Case c : {Case{bottom - 3, -1}, Case{bottom - 2, 0}, Case{bottom, 0}, Case{bottom + 2, 0},
                         Case{bottom + 3, -1}, Case{records[1].rowRect.bottom + 1, 1}}) {
        EXPECT_EQ(rowEdgeAt(records, c.y), c.expected) << "y " << c.y;
    }
    records[0].onScreen = 0;
    EXPECT_EQ(rowEdgeAt(records, bottom), -1);
}

TEST_F(NamePaneHits, HeightDragOnlyForAnalogBuses)
{
    BusRecord analog = makeRecord(0xFF, u"A8");
    analog.displayStyle = 0;
    BusRecord digital = makeRecord(0xFF, u"D8");
    BusRecord single = makeRecord(0x1, u"S0");
    single.displayStyle = 0;
    records = {analog, digital, single};
    draw();
    BusRecord& a = records[0];
    const int top = a.rowRect.top;
    struct Case {
        int y;
        int height;
    };
    for (const Case c : {Case{top + 57, 57}, Case{top + 5, 20}, Case{top - 40, 20}, Case{top + 20, 20},
                         Case{top + 21, 21}}) {
        EXPECT_TRUE(dragRowHeight(a, c.y));
        EXPECT_EQ(a.analogHeight, c.height) << "y " << c.y;
    }
    for (BusRecord* r : {&records[1], &records[2]}) {
        r->analogHeight = 33;
        EXPECT_FALSE(dragRowHeight(*r, r->rowRect.top + 80));
        EXPECT_EQ(r->analogHeight, 33);
    }
}

TEST_F(NamePaneHits, DoubleClickTogglesTheRecordUnderThePoint)
{
    records = {makeRecord(0x1, u"S0"), makeRecord(0xF, u"Bus1")};
    draw();
    EXPECT_EQ(toggleExpandedAt(records, 10, records[1].rowRect.top + 10), 1);
    EXPECT_TRUE(records[1].expanded);
    EXPECT_EQ(draw().size(), 6u);
    EXPECT_EQ(toggleExpandedAt(records, 10, records[1].rowRect.top + 10), 1);
    EXPECT_FALSE(records[1].expanded);
    EXPECT_EQ(toggleExpandedAt(records, 10, kHeight - 5), -1); // below the last row
    EXPECT_EQ(toggleExpandedAt(records, kWidth, records[1].rowRect.top + 10), -1); // right edge excluded
}
