/*
 * Checks that a list of polygons held by pointer owns its elements and behaves like a standard
 * sequence. Lists are filled from small triangles whose first point is the given offset, so that
 * point tells which polygon stands where. One test copies and self-assigns, the other erases,
 * indexes and walks backwards.
 */
#include "baselib/polygonlist.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
TPolygonList::Polygon Square(int offset)
{
    return {wxPoint(offset, offset), wxPoint(offset + 1, offset), wxPoint(offset + 1, offset + 1)};
}
}

TEST(PolygonList, CopyIsDeepAndSelfAssignmentKeepsContent)
{
    TPolygonList source;
    source.push_back(Square(0));
    source.push_back(new TPolygonList::Polygon(Square(10)));
    TPolygonList copy;
    copy.push_back(Square(99));
    copy = source;
    ASSERT_EQ(copy.size(), 2u);
    (*copy[0])[0] = wxPoint(-5, -5);
    EXPECT_EQ((*source[0])[0], wxPoint(0, 0));
    // The pointers must differ while the polygons compare equal: that is what makes the copy deep.
    EXPECT_NE(copy[1], source[1]);
    EXPECT_EQ(*copy[1], *source[1]);

    TPolygonList& alias = copy;
    copy = alias;
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ((*copy[0])[0], wxPoint(-5, -5));
}

TEST(PolygonList, EraseKeepsOrderAndAtChecksRange)
{
    TPolygonList list;
    for (int i = 0; i < 3; ++i)
        list.push_back(Square(i * 10));
    list.erase(list.begin());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ((*list.front())[0], wxPoint(10, 10));
    EXPECT_EQ((*list.back())[0], wxPoint(20, 20));
    EXPECT_EQ(list.at(1), list[1]);
    EXPECT_THROW(list.at(2), std::out_of_range);
    EXPECT_THROW(list.at(-1), std::out_of_range);
    int reversed = 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        reversed = reversed * 100 + (**it)[0].x;
    // Walking back gives 20, then 10: 20 * 100 + 10 = 2010.
    EXPECT_EQ(reversed, 2010);
    list.clear();
    EXPECT_TRUE(list.empty());
    // Leaks of the dropped polygons are reported by the leak checker of the
    // sanitizer build.
}
