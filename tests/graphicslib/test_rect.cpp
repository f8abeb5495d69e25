// Rectangle functions: intersection and the strip rule for both rectangle
// types, adjacency, combination and edge joins.
#include "graphicslib/rect.h"
#include "rect_print.h"

#include "baselib/log.h"

#include <gtest/gtest.h>

// Table-driven checks pass pairs of rectangles to each helper and compare the returned flag or
// rectangle, plus what is left in the output argument where there is one. TRect values are written
// as left, top, right, bottom but wxRect values as x, y, width, height, so the same four numbers
// can mean different areas in the two kinds of table. The loops name the current row through
// SCOPED_TRACE, so a failure tells which case broke.
TEST(RectFunctions, IntersectRectOfBothTypes)
{
    struct TCase
    {
        const char* name;
        TRect a, b, out;
        bool result;
    };
    const TCase tcases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
        {"sharing only an edge", {0, 0, 10, 10}, {10, 0, 20, 10}, TRect::Empty(), false},
        {"apart", {0, 0, 10, 10}, {30, 30, 40, 40}, TRect::Empty(), false},
    };
    for (const TCase& c : tcases)
    {
        SCOPED_TRACE(c.name);
        // Starts with values no case expects, so a failed intersection has to write the empty
        // rectangle itself to pass.
        TRect out(1, 2, 3, 4);
        EXPECT_EQ(IntersectRect(out, c.a, c.b), c.result);
        EXPECT_EQ(out, c.out);
    }

    struct WxCase
    {
        const char* name;
        wxRect a, b, out;
        bool result;
    };
    // The overlap covers columns and rows 5 to 9, hence position 5 and size 5. With a shared edge
    // the first rectangle ends at column 9 and the second starts at 10, so no pixel is common.
    const WxCase wxcases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, true},
        {"sharing only an edge", {0, 0, 10, 10}, {10, 0, 10, 10}, {0, 0, 0, 0}, false},
        {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true},
    };
    for (const WxCase& c : wxcases)
    {
        SCOPED_TRACE(c.name);
        wxRect out(1, 2, 3, 4);
        EXPECT_EQ(IntersectRect(out, c.a, c.b), c.result);
        EXPECT_EQ(out, c.out);
    }
}

TEST(RectFunctions, SubtractRectAppliesOnlyToItsStripCases)
{
    struct Case
    {
        const char* name;
        TRect b;
        bool result;
        TRect out;
    };
    const TRect a(0, 0, 10, 10);
    // Unlike IntersectRect, a false result must leave the output as it was; this marker shows
    // whether it was written.
    const TRect untouched(7, 7, 7, 7);
    const Case cases[] = {
        {"top below a's top, spanning a", {-5, 5, 15, 20}, true, {0, 5, 10, 20}},
        {"top below a's top, not spanning a", {-5, 5, 5, 20}, false, untouched},
        {"spanning a, not reaching its bottom", {-5, -5, 15, 5}, true, {0, 0, 10, 10}},
        {"reaching a's bottom, not spanning it", {2, -5, 8, 15}, true, {2, 0, 8, 15}},
        {"spanning a and reaching its bottom", {-5, -5, 15, 15}, false, untouched},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TRect out = untouched;
        EXPECT_EQ(SubtractRect(out, a, c.b), c.result);
        EXPECT_EQ(out, c.out);
    }

    // A wxRect's right and bottom are its last column and row.
    wxRect out(7, 7, 7, 7);
    EXPECT_TRUE(SubtractRect(out, wxRect(0, 0, 10, 10), wxRect(-5, 5, 20, 10)));
    EXPECT_EQ(out, wxRect(0, 5, 10, 10));
    // The output still holds the previous result here, so the next check proves that a refused
    // call leaves it alone.
    EXPECT_FALSE(SubtractRect(out, wxRect(0, 0, 10, 10), wxRect(-5, -5, 20, 20)));
    EXPECT_EQ(out, wxRect(0, 5, 10, 10));
}

TEST(RectFunctions, AdjacencyAndEdgeJoins)
{
    // ExtendJoin stretches a across b, so the roles are not interchangeable: the edge of a must
    // lie within the edge of b that it touches. In the first row a is 5 wide and 5 high, b above
    // it is 10 high, and the result keeps x 5 and width 5 but grows to height 15.
    struct Case
    {
        const char* name;
        wxRect a, b;
        bool adjacent;
        bool joinable;
        wxRect joined;
    };
    const wxRect none(0, 0, 0, 0);
    const Case cases[] = {
        {"b above a", {5, 10, 5, 5}, {0, 0, 20, 10}, true, true, {5, 0, 5, 15}},
        {"b below a", {5, 0, 5, 10}, {0, 10, 20, 10}, true, true, {5, 0, 5, 20}},
        {"b left of a", {10, 2, 5, 5}, {0, 0, 10, 10}, true, true, {0, 2, 15, 5}},
        {"b right of a", {0, 2, 10, 5}, {10, 0, 10, 10}, true, true, {0, 2, 20, 5}},
        {"touching only at a corner", {0, 0, 10, 10}, {10, 10, 10, 10}, true, false, none},
        {"a wider than the edge it touches", {0, 10, 30, 5}, {0, 0, 20, 10}, true, false, none},
        {"one pixel apart", {0, 0, 10, 10}, {11, 0, 10, 10}, false, false, none},
        {"overlapping", {0, 0, 10, 10}, {5, 5, 10, 10}, true, false, none},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The distance runs from the last pixel of one rectangle to the first of the other:
        // touching ones are 9 and 10, which is 1. The row with one pixel between them has 9 and
        // 11, so it needs the 2 passed after the loop.
        EXPECT_EQ(Adjacent(c.a, c.b, 1), c.adjacent);
        EXPECT_EQ(ExtendJoinable(c.a, c.b), c.joinable);
        EXPECT_EQ(ExtendJoin(c.a, c.b), c.joined);
    }
    EXPECT_TRUE(Adjacent(wxRect(0, 0, 10, 10), wxRect(11, 0, 10, 10), 2));
}

TEST(RectFunctions, CombineLogsInsteadOfThrowing)
{
    TLogCapture log;
    EXPECT_EQ(Combine(wxRect(0, 0, 10, 10), wxRect(5, 5, 10, 10), 1, true), wxRect(5, 5, 5, 5));
    // Rectangles that only touch give a zero-width result at the shared edge, x 10, and this
    // counts as success.
    EXPECT_EQ(Combine(wxRect(0, 0, 10, 10), wxRect(10, 0, 10, 10), 1, false), wxRect(10, 0, 0, 10));
    // Checked before the failing call, so the single error counted below can only come from that
    // call.
    EXPECT_TRUE(log.Records().empty());

    // From column 9 to column 12 is a distance of 3, beyond the allowed 1.
    EXPECT_EQ(Combine(wxRect(0, 0, 10, 10), wxRect(12, 0, 10, 10), 1, false), wxRect(0, 0, 0, 0));
    EXPECT_EQ(log.Count(eLogError, "combined(a,b): a and b don't satisfy adjacency requirements "
                                   "(are the coords normalized?)"),
              1);
}
