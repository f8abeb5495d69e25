// Geometry over outlines: point lists and polygons, inside tests, crossing
// tests, picking, directions, and coordinates far beyond a 32-bit product.
#include "qscommon/geometryFunctions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Checks the geometry functions against tables of small, hand-worked shapes, then repeats the
// arithmetic on coordinates whose products need more than 32 bits. Two shared outlines, a
// ten-by-ten square and the same square with a notch, serve several tests, and List turns them
// into the TPolygonList that the list forms take. Outlines are closed implicitly, from the last
// point back to the first, and y grows downwards. Random points are compared with a formula
// computed here in 64 bits, which must stay independent of the functions under test.
const wxPoint Div = PolygonDivider;
const TPolygon kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
// The notch opens at the bottom edge, and its tip (5, 5) lies level with the points (2, 5) and (7,
// 5) of the inside tests, so a horizontal scan through them meets a vertex.
const TPolygon kNotched{{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}};

// Adds the polygons in order, empty ones included, so a position in the braces is also the polygon
// index the functions take and report.
TPolygonList List(const std::vector<TPolygon>& polygons)
{
    TPolygonList list;
    for (const TPolygon& polygon : polygons)
        list.push_back(polygon);
    return list;
}

TEST(GeometryTest, PointListsSplitAndJoinAtTheDividingPoint)
{
    TPolygonList polygons;
    polygons.push_back(TPolygon{{99, 99}}); // replaced
    // Two dividers in a row add no empty polygon. The result is false because (5, 5) alone has
    // fewer than three points, yet that polygon is still delivered.
    EXPECT_FALSE(CreatePolygonsFromPointList({{0, 0}, {10, 0}, {10, 10}, Div, Div, {5, 5}}, polygons));
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(*polygons[0], (TPolygon{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(*polygons[1], (TPolygon{{5, 5}}));

    // The result speaks for every polygon, not just the last: in the fourth row the middle one has
    // two points, so the call gives false although the third is complete. Input without any real
    // point gives true and no polygons.
    const struct
    {
        std::vector<wxPoint> points;
        size_t polygons;
        bool result;
    } cases[] = {
        {{}, 0, true},
        {{Div, Div}, 0, true},
        {{Div, {0, 0}, {1, 0}, {1, 1}, Div}, 1, true},
        {{{0, 0}, {1, 0}, {1, 1}, Div, {5, 5}, {6, 6}, Div, {0, 0}, {1, 0}, {1, 1}}, 3, false},
        {{{0, 0}, {1, 0}}, 1, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CreatePolygonsFromPointList(c.points, polygons), c.result) << c.points.size();
        EXPECT_EQ(polygons.size(), c.polygons) << c.points.size();
    }

    // Back to a point list: one dividing point between non-empty polygons,
    // nothing for an empty one.
    std::vector<wxPoint> points{{7, 7}};
    CreatePointListFromPolygons(List({{{0, 0}, {1, 0}, {1, 1}}, {}, {{5, 5}, {6, 5}, {6, 6}}, {}}), points);
    EXPECT_EQ(points, (std::vector<wxPoint>{{0, 0}, {1, 0}, {1, 1}, Div, {5, 5}, {6, 5}, {6, 6}}));
    CreatePointListFromPolygons(TPolygonList(), points);
    EXPECT_TRUE(points.empty());

    const TPolygonList two = List({kSquare, kNotched});
    EXPECT_EQ(GetAbsolutePointNr(two, 0, 2), 2);
    // The dividing point is counted as well: four points of the square, one divider and index 3
    // give 8. For polygon 5 the sum is 4 + 1 + 5 + 1 + 0 = 11.
    EXPECT_EQ(GetAbsolutePointNr(two, 1, 3), 8);
    EXPECT_EQ(GetAbsolutePointNr(two, 5, 0), 11); // counts the polygons there are
    EXPECT_EQ(GetPointFromPolygon(two, 1, 3), wxPoint(5, 5));
    for (const auto& [p, i] : std::vector<std::pair<int, int>>{{2, 0}, {0, 4}, {-1, 0}, {0, -1}})
        EXPECT_EQ(GetPointFromPolygon(two, p, i), wxPoint(-1, -1)) << p << "," << i;
}

TEST(GeometryTest, InsideTests)
{
    // Crossings are counted over the whole list. A ray to the right from (50, 50) meets the inner
    // and the outer square, two edges, so the point is outside; from (20, 50) it meets three
    // edges, so that point is inside.
    const TPolygonList nested = List({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{40, 40}, {60, 40}, {60, 60}, {40, 60}}});
    const struct
    {
        const char* what;
        wxPoint point;
        bool inside;
        TPolygonList polygons;
    } cases[] = {
        {"square middle", {5, 5}, true, List({kSquare})},
        {"on the left edge", {0, 5}, false, List({kSquare})},
        {"on the right edge", {10, 5}, false, List({kSquare})},
        {"on the top edge", {5, 0}, false, List({kSquare})},
        {"on a vertex", {10, 10}, false, List({kSquare})},
        {"outside", {15, 5}, false, List({kSquare})},
        {"left of the notch vertex", {2, 5}, true, List({kNotched})},
        {"right of the notch vertex", {7, 5}, true, List({kNotched})},
        {"in the notch", {5, 8}, false, List({kNotched})},
        {"between nested squares", {20, 50}, true, nested},
        {"in the inner square", {50, 50}, false, nested},
        {"two points", {1, 0}, false, List({{{0, 0}, {2, 0}}})},
        {"no polygon", {0, 0}, false, TPolygonList()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPointInsidePolygon(c.point, c.polygons), c.inside) << c.what;
    EXPECT_TRUE(IsPointInsidePolygon(wxPoint(5, 5), kSquare));
    EXPECT_FALSE(IsPointInsidePolygon(wxPoint(5, 5), TPolygon{{0, 0}, {10, 10}}));
}

TEST(GeometryTest, CrossingTests)
{
    // Touching an edge counts as a cut, running along it does not. The whole top edge scores 2
    // because its ends touch the left and right sides; from (2, 0) to (8, 0) neither side is
    // reached, so the count is 0.
    const struct
    {
        const char* what;
        wxPoint a, b;
        bool cuts;
        int count;
    } cases[] = {
        {"through the square", {0, 5}, {20, 5}, true, 2},
        {"inside the top edge", {2, 0}, {8, 0}, false, 0},
        {"ending on the right edge", {5, 5}, {10, 5}, true, 1},
        {"the whole top edge", {0, 0}, {10, 0}, true, 2},
        {"inside", {2, 2}, {8, 8}, false, 0},
        {"outside", {20, 0}, {20, 10}, false, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(LineCuts(c.a, c.b, kSquare), c.cuts) << c.what;
        // The triangle in front is out of reach of every row, so the list form must go on to the
        // second polygon to find the cut.
        EXPECT_EQ(LineCuts(c.a, c.b, List({TPolygon{{50, 50}, {60, 50}, {60, 60}}, kSquare})), c.cuts) << c.what;
        EXPECT_EQ(GetNumCuts(c.a, c.b, kSquare), c.count) << c.what;
    }
    EXPECT_FALSE(LineCuts({0, 5}, {20, 5}, TPolygon{}));
    EXPECT_FALSE(LineCuts({0, 5}, {20, 5}, TPolygon{{5, 5}}));
    // LineCuts accepts an outline of two points, while GetNumCuts counts nothing in it.
    EXPECT_TRUE(LineCuts({0, 5}, {20, 5}, TPolygon{{5, 0}, {5, 10}}));
    EXPECT_EQ(GetNumCuts({0, 5}, {20, 5}, TPolygon{{5, 0}, {5, 10}}), 0);

    EXPECT_TRUE(LinesCut({0, 0}, {10, 10}, {0, 10}, {10, 0}));
    EXPECT_TRUE(LinesCut({0, 0}, {10, 10}, {5, 5}, {10, 0})); // touching
    EXPECT_FALSE(LinesCut({0, 0}, {10, 0}, {5, 0}, {20, 0})); // collinear
    EXPECT_FALSE(LinesCut({0, 0}, {10, 10}, {0, 1}, {9, 10}));
    // y grows downwards: a point below a rightward line is of class 1.
    EXPECT_EQ(Rotation({0, 0}, {10, 0}, {5, 5}), 1);
    EXPECT_EQ(Rotation({0, 0}, {10, 0}, {5, -5}), -1);
    EXPECT_EQ(Rotation({0, 0}, {10, 0}, {20, 0}), 0);
}

TEST(GeometryTest, PickingPointsSegmentsAndRectangles)
{
    const TPolygonList two = List({kSquare, {{100, 100}, {200, 100}, {200, 200}}});
    int polygon = -1, index = -1;
    // The reach is two pixels on each axis separately: (198, 102) is two off from (200, 100) in
    // both x and y and still hits, while 197 is three off in x.
    EXPECT_TRUE(GetPointAt({198, 102}, two, polygon, index));
    EXPECT_EQ(polygon, 1);
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(GetPointAt({197, 102}, two, polygon, index));
    EXPECT_EQ(GetPointAt({12, 12}, kSquare), 2);
    EXPECT_EQ(GetPointAt({13, 12}, kSquare), -1);

    // The repeated (100, 10) forms an edge of zero length. It is never hit but still takes up an
    // index: the steep edge starts at point 2, so a new point on it is inserted at 3.
    const TPolygon shapes{{0, 0}, {100, 10}, {100, 10}, {90, 200}};
    const struct
    {
        const char* what;
        wxPoint point;
        bool hit;
        int insert;
        wxPoint foot;
    } cases[] = {
        // Flat edge (0,0)-(100,10): measured in y.
        {"on the flat edge", {50, 5}, true, 1, {50, 5}},
        {"a pixel off, rounded", {50, 6}, true, 1, {50, 5}},
        {"two pixels off", {50, 7}, false, 0, {}},
        {"before the flat edge", {-1, 0}, false, 0, {}},
        // Steep edge (100,10)-(90,200) after the zero-length one.
        {"on the steep edge", {95, 105}, true, 3, {95, 105}},
        {"beside the steep edge", {96, 105}, true, 3, {95, 105}},
        // Closing edge (90,200)-(0,0).
        {"on the closing edge", {45, 100}, true, 4, {45, 100}},
        {"away from every edge", {50, 100}, false, 0, {}},
    };
    for (const auto& c : cases)
    {
        // The outputs are compared only after a hit; what a miss leaves in them is not settled
        // here.
        int insert = -1;
        wxPoint foot(-7, -7);
        EXPECT_EQ(GetSegmentAt(c.point, shapes, insert, foot), c.hit) << c.what;
        if (c.hit)
        {
            EXPECT_EQ(insert, c.insert) << c.what;
            EXPECT_EQ(foot, c.foot) << c.what;
        }
    }
    // A zero-length edge alone is never hit.
    int insert = -1;
    wxPoint foot;
    EXPECT_FALSE(GetSegmentAt({5, 5}, TPolygon{{5, 5}}, insert, foot));
    EXPECT_TRUE(GetSegmentAt({150, 100}, two, polygon, insert, foot));
    EXPECT_EQ(polygon, 1);
    EXPECT_EQ(insert, 1);

    const std::vector<wxRect> rects{{0, 0, 10, 10}, {5, 5, 10, 10}};
    // Where rectangles overlap, the first in the list wins. The right edge is exclusive, so x = 10
    // misses a rectangle that starts at 0 with width 10.
    EXPECT_EQ(RectHit({7, 7}, rects), 0);
    EXPECT_EQ(RectHit({12, 12}, rects), 1);
    EXPECT_EQ(RectHit({10, 2}, rects), -1);
}

TEST(GeometryTest, BoundingBoxesLinesAndDirections)
{
    EXPECT_EQ(GetBoundingBox(TPolygon{{3, 4}}), wxRect(3, 4, 1, 1));
    EXPECT_EQ(GetBoundingBox(TPolygonList()), wxRect(0, 0, 0, 0));
    EXPECT_EQ(GetBoundingBox(List({{}, {}})), wxRect(0, 0, 0, 0));
    // Both extremes belong to the box: x from -5 to 10 gives a width of 16, y from 0 to 20 a
    // height of 21.
    EXPECT_EQ(GetBoundingBox(List({kSquare, {{-5, 20}}})), wxRect(-5, 0, 16, 21));
    EXPECT_EQ(GetBoundingBox(kNotched), wxRect(0, 0, 11, 11));

    EXPECT_EQ(MapPointToLine({0, 0}, {10, 0}, {4, 7}), wxPoint(4, 0));
    EXPECT_EQ(MapPointToLine({0, 0}, {10, 10}, {10, 0}), wxPoint(5, 5));
    EXPECT_EQ(MapPointToLine({3, 3}, {3, 3}, {10, 0}), wxPoint(3, 3));
    // These results are those of a test against the box spanned by the two ends: (2, 2) and (10,
    // 10) lie off the diagonal but within the box, (11, 5) lies outside it.
    EXPECT_TRUE(PointOnLine({10, 0}, {0, 10}, {2, 2}));
    EXPECT_TRUE(PointOnLine({10, 0}, {0, 10}, {10, 10}));
    EXPECT_FALSE(PointOnLine({10, 0}, {0, 10}, {11, 5}));
    EXPECT_DOUBLE_EQ(GetDotProduct({1.5, 2}, {2, -3}), -3.0);

    // Angles are whole degrees, counterclockwise on screen, so (1, -1) is 45. Straight right is
    // 360 rather than 0, no direction at all is 270, and fractions are cut off: (2, -1) lies at
    // about 26.57 degrees and gives 26.
    const struct
    {
        float dx, dy;
        int angle;
    } angles[] = {
        {1, 0, 360}, {0, 0, 270}, {-1, 0, 180}, {1, -1, 45}, {1, 1, 315},
        {0, -3, 90}, {0, 3, 270}, {-1, -1, 135}, {-1, 1, 225}, {2, -1, 26},
    };
    for (const auto& a : angles)
        EXPECT_EQ(GetAngle(a.dx, a.dy), a.angle) << a.dx << "," << a.dy;
    EXPECT_EQ(GetAngle(NAN, 1), 180);
}

// Coordinates near 100,000: every product of two differences lies beyond
// 32 bits. The results equal those of a plain 64-bit computation.
TEST(GeometryTest, LargeCoordinatesAgainstA64BitReference)
{
    // The differences stay within 200,000 and fit an int; widening one factor before multiplying
    // makes the whole product 64-bit. A negative value maps to class 1.
    const auto reference = [](const wxPoint& a, const wxPoint& b, const wxPoint& c) {
        const int64_t v = int64_t{c.x - a.x} * (b.y - a.y) - int64_t{c.y - a.y} * (b.x - a.x);
        return v < 0 ? 1 : v == 0 ? 0 : -1;
    };
    std::mt19937 random(3);
    std::uniform_int_distribution<int> coordinate(-100000, 100000);
    for (int i = 0; i < 2000; ++i)
    {
        const wxPoint a(coordinate(random), coordinate(random));
        const wxPoint b(coordinate(random), coordinate(random));
        const wxPoint c(coordinate(random), coordinate(random));
        ASSERT_EQ(Rotation(a, b, c), reference(a, b, c));
        const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
        ASSERT_EQ(SquaredDistance(a, b), dx * dx + dy * dy);
        ASSERT_EQ(ManhattanDistance(a, b), std::llabs(dx) + std::llabs(dy));
        ASSERT_EQ(TruncatedDistance(a, b), static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy))));
    }
    // A point just inside a huge square, a line just missing its corner.
    const TPolygon big{{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}};
    EXPECT_TRUE(IsPointInsidePolygon(wxPoint(99999, -99999), big));
    // The corner (100000, -100000) has x - y = 200000. This line keeps x - y = 200001 and misses
    // it by one; the next keeps 200000 and touches it, which counts as a cut.
    EXPECT_FALSE(LineCuts({99999, -100002}, {100002, -99999}, big));
    EXPECT_TRUE(LineCuts({99999, -100001}, {100001, -99999}, big));
    EXPECT_EQ(GetBoundingBox(big), wxRect(-100000, -100000, 200001, 200001));

    // The ends of the integer range neither overflow nor wrap.
    const wxPoint low(INT_MIN, INT_MIN), high(INT_MAX, INT_MAX);
    EXPECT_EQ(Rotation(low, high, wxPoint(INT_MIN, INT_MAX)), 1);
    // The true sum is twice the square of 4294967295, more than 64 signed bits hold, so the result
    // stops at the maximum. The box below likewise stops at INT_MAX for its width and height.
    EXPECT_EQ(SquaredDistance(low, high), INT64_MAX);
    EXPECT_EQ(ManhattanDistance(low, high), 2 * (int64_t{INT_MAX} - INT_MIN));
    EXPECT_EQ(GetBoundingBox(TPolygon{low, high}), wxRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_NEAR(MapPointToLine(low, high, wxPoint(0, 0)).x, 0, 1);
}

} // namespace
