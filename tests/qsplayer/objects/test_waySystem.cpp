// The way system: visibility, the search for the shortest chain of way
// points, shortening at both ends, walking step by step and the size table,
// on a square scene with an obstacle in the middle:
//
//        0                                400
//      0 +-----------------------------------+
//        |                                   |
//        |            B (200,100)     E (350,60), size 80
//        |         +--------+                |
//        | A (100,200)  ##  |    C (300,200) |
//        |         +--------+ (160..240)     |
//        |                   D (260,330)     |
//    400 +-----------------------------------+
//
// Relations: A<->B, B<->C, A<->D, D<->C, and C->E one way only. The upper
// side A-B-C (282) is shorter than the lower A-D-C (342), but D lies nearer
// to C, so the search meets the lower side first.
#include "literal_waysearch.h"
#include "wayfixture.h"

#include "qscommon/geometryFunctions.h"
#include "qsplayer/objects/waySystemGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using wayfixture::TPointSpec;

enum
{
    A,
    B,
    C,
    D,
    E
};

class WaySystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQuorvellanGame::ResetForTests();
        game = std::make_unique<TQuorvellanGame>();
        scene = wayfixture::MakeWaySystem(*game, wayfixture::BoxBorder({{0, 0, 400, 400}, {160, 160, 240, 240}}),
                                          {
                                              {{100, 200}, -1, {B, D}},
                                              {{200, 100}, -1, {A, C}},
                                              {{300, 200}, -1, {B, D, E}},
                                              {{260, 330}, -1, {A, C}},
                                              {{350, 60}, 80, {}},
                                          });
        ASSERT_TRUE(ways.SetWaySystem(scene.record));
    }
    void TearDown() override
    {
        ways = TGWaySystem();
        scene = {};
        game.reset();
        TQuorvellanGame::ResetForTests();
    }

    // The way as point letters.
    std::string Way() const
    {
        std::string text;
        for (const TTPoint& point : ways.GetWay())
        {
            for (size_t i = 0; i < scene.points.size(); ++i)
            {
                if (scene.points[i] == point)
                    text += static_cast<char>('A' + i);
            }
        }
        return text;
    }
    const TTPoint& P(int index) const { return scene.points[static_cast<size_t>(index)]; }

    std::unique_ptr<TQuorvellanGame> game;
    wayfixture::TBuiltWaySystem scene;
    TGWaySystem ways;
};

TEST_F(WaySystemTest, SetWaySystemReadsPointsAndBordersAndNeedsMoreThanTwoBorderPoints)
{
    EXPECT_EQ(ways.GetWayPoints().size(), 5u);
    EXPECT_EQ(ways.GetBorders().size(), 2u);
    EXPECT_EQ(ways.GetWayIndex(), -1);

    const struct
    {
        std::vector<wxPoint> border;
        bool result;
    } cases[] = {
        {{}, false},
        {{{0, 0}, {10, 0}}, false},
        // Dividing points count: three entries, though no polygon has 3 points.
        {{{0, 0}, {-10000, -10000}, {10, 0}}, true},
        {{{0, 0}, {10, 0}, {10, 10}}, true},
    };
    for (const auto& c : cases)
    {
        TQuorvellanObject record = game->CreateObject(eWaySystems, TQuorvellanObject(), -1);
        record.SetValue(Fld::WaySystemBorder, c.border, eSendEventNever);
        TGWaySystem other;
        EXPECT_EQ(other.SetWaySystem(record), c.result) << c.border.size();
        EXPECT_TRUE(other.GetWayPoints().empty());
    }
}

TEST_F(WaySystemTest, NearestAndVisiblePoints)
{
    EXPECT_EQ(ways.GetPointNextTo({190, 110}), P(B));
    // Visibility: the obstacle hides C and E from the left.
    std::vector<TTPoint> visible;
    EXPECT_EQ(ways.GetAllPointsNextTo({90, 200}, visible), P(A));
    EXPECT_EQ(visible, (std::vector<TTPoint>{P(A), P(B), P(D)}));
    EXPECT_TRUE(ways.CheckCrossBorders({90, 200}, {300, 200}));
    EXPECT_FALSE(ways.CheckCrossBorders({90, 200}, {200, 100}));

    // Inside the obstacle nothing is visible.
    visible.clear();
    EXPECT_TRUE(ways.GetAllPointsNextTo({200, 200}, visible).IsEmpty());
    EXPECT_TRUE(visible.empty());

    // A tie goes to the first point in list order.
    const wayfixture::TBuiltWaySystem twins = wayfixture::MakeWaySystem(
        *game, wayfixture::BoxBorder({{0, 0, 100, 100}}), {{{40, 50}, -1, {}}, {{60, 50}, -1, {}}});
    TGWaySystem other;
    ASSERT_TRUE(other.SetWaySystem(twins.record));
    EXPECT_EQ(other.GetPointNextTo({50, 50}), twins.points[0]);
    visible.clear();
    EXPECT_EQ(other.GetAllPointsNextTo({50, 50}, visible), twins.points[0]);

    TGWaySystem empty;
    EXPECT_TRUE(empty.GetPointNextTo({0, 0}).IsEmpty());
}

TEST_F(WaySystemTest, ConnectionFollowsTheDirectionOfRelations)
{
    EXPECT_TRUE(ways.IsConnected(P(A), P(E)));
    EXPECT_TRUE(ways.IsConnected(P(E), P(E)));
    EXPECT_FALSE(ways.IsConnected(P(E), P(A)));

    // From near E the only visible start point is E, which leads nowhere.
    EXPECT_FALSE(ways.CalculateWay(P(C), {345, 65}, {-1, -1}));
    EXPECT_TRUE(ways.GetWay().empty());
    EXPECT_FALSE(ways.FindWay(P(E), P(C)));
    EXPECT_TRUE(ways.FindWay(P(A), P(E)));
    EXPECT_EQ(Way(), "ABCE");
}

TEST_F(WaySystemTest, NothingVisibleGivesNoWay)
{
    EXPECT_FALSE(ways.CalculateWay(P(C), {200, 200}, {-1, -1}));
    EXPECT_TRUE(ways.GetWay().empty());
    EXPECT_EQ(ways.GetWayIndex(), -1);
    // An empty way that ends at a way point has no destination.
    EXPECT_TRUE(ways.IsWalkingToWayPoint());
    EXPECT_EQ(ways.GetDestination(), wxPoint(-1, -1));
}

TEST_F(WaySystemTest, TheShorterSideOfTheDiamondWinsThoughTheLongerIsMetFirst)
{
    EXPECT_TRUE(ways.FindWay(P(A), P(C)));
    EXPECT_EQ(Way(), "ABC");
    EXPECT_EQ(ways.GetWayIndex(), 0);
    EXPECT_TRUE(ways.IsWalkingToWayPoint());
    EXPECT_EQ(ways.GetDestination(), P(C).GetPoint(Fld::PointPosition));
    // The same search word for word.
    literalway::TLiteralWaySearch literal;
    const std::vector<TId> expected = literal.Search(P(A), P(C));
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[1], P(B).GetId());
    // Relations are tried nearest to the target first.
    TGWaySystem::destinationForCmp = P(C).GetPoint(Fld::PointPosition);
    EXPECT_TRUE(TGWaySystem::ClosestPoint(&P(D), &P(B)));
    EXPECT_FALSE(TGWaySystem::ClosestPoint(&P(B), &P(D)));
    EXPECT_FALSE(TGWaySystem::ClosestPoint(&P(B), &P(B)));
}

TEST_F(WaySystemTest, StartOnTheTargetPoint)
{
    // Exactly on it: the single entry is dropped.
    EXPECT_FALSE(ways.CalculateWay(P(A), {100, 200}, {-1, -1}));
    EXPECT_TRUE(ways.GetWay().empty());
    EXPECT_TRUE(ways.IsWalkingToWayPoint());
    EXPECT_FALSE(ways.CalculateWay(P(A), {100, 200}, {120, 300}));
    EXPECT_TRUE(ways.GetWay().empty());
    EXPECT_FALSE(ways.IsWalkingToWayPoint());
    // Beside it: the way is that one point.
    EXPECT_TRUE(ways.CalculateWay(P(A), {95, 200}, {-1, -1}));
    EXPECT_EQ(Way(), "A");
    EXPECT_EQ(ways.GetDestination(), wxPoint(100, 200));
}

TEST_F(WaySystemTest, TheWayIsShortenedAtBothEnds)
{
    // From the left: A is nearest, B visible too, so the way begins at B;
    // C sees the destination below it, so E is left out and the walk goes
    // on straight from C.
    ASSERT_TRUE(ways.CalculateWay(P(E), {90, 200}, {300, 330}));
    EXPECT_EQ(Way(), "BC");
    EXPECT_FALSE(ways.IsWalkingToWayPoint());
    EXPECT_EQ(ways.GetDestination(), wxPoint(300, 330));
    EXPECT_EQ(ways.GetDirectionToNextDestination({300, 200}), 270);

    // A destination no way entry sees: the walk ends at the last entry.
    ASSERT_TRUE(ways.CalculateWay(P(E), {90, 200}, {200, 200}));
    EXPECT_EQ(Way(), "BCE");
    EXPECT_TRUE(ways.IsWalkingToWayPoint());
    EXPECT_EQ(ways.GetDestination(), wxPoint(350, 60));

    // Without a destination the walk ends at the target point.
    ASSERT_TRUE(ways.CalculateWay(P(E), {90, 200}, {-1, -1}));
    EXPECT_EQ(Way(), "BCE");
}

TEST_F(WaySystemTest, WalkingAWayVisitsEveryEntryAndEndsAtTheDestination)
{
    ASSERT_TRUE(ways.CalculateWay(P(E), {90, 200}, {300, 330}));
    wxRealPoint position(90, 200);
    int direction = -1;
    std::vector<wxRealPoint> positions;
    std::vector<int> directions;
    bool finished = false;
    for (int i = 0; i < 1000 && !finished; ++i)
    {
        finished = ways.GetNextPosition(position, &direction, 7.0f);
        positions.push_back(position);
        if (directions.empty() || directions.back() != direction)
            directions.push_back(direction);
    }
    ASSERT_TRUE(finished);
    // B and C are stood on exactly, in that order, and the walk ends on the
    // destination.
    const auto b = std::find(positions.begin(), positions.end(), wxRealPoint(200, 100));
    const auto c = std::find(positions.begin(), positions.end(), wxRealPoint(300, 200));
    EXPECT_LT(b, c);
    EXPECT_NE(c, positions.end());
    EXPECT_EQ(positions.back(), wxRealPoint(300, 330));
    // Up and right to B, down and right to C, straight down at the end.
    EXPECT_EQ(directions, (std::vector<int>{GetAngle(110, -100), 315, 270}));
}

TEST_F(WaySystemTest, StraightSteps)
{
    ways.SetDestination({150, 50});
    EXPECT_FALSE(ways.IsWalkingToWayPoint());
    EXPECT_EQ(ways.GetDestination(), wxPoint(150, 50));
    wxRealPoint position(100, 50);
    int direction = -1;
    // An exactly rightward step reports 360, not 0.
    EXPECT_FALSE(ways.GetNextPosition(position, &direction, 10.0f));
    EXPECT_EQ(direction, 360);
    EXPECT_DOUBLE_EQ(position.x, 110.0);
    EXPECT_DOUBLE_EQ(position.y, 50.0);
    // The direction, once fixed, is not written again.
    direction = -1;
    EXPECT_FALSE(ways.GetNextPosition(position, &direction, 10.0f));
    EXPECT_EQ(direction, -1);
    // A step longer than the rest lands exactly on the goal.
    position = wxRealPoint(145.5, 50.25);
    EXPECT_TRUE(ways.GetNextPosition(position, &direction, 10.0f));
    EXPECT_EQ(position.x, 150.0);
    EXPECT_EQ(position.y, 50.0);
    // A walk without any goal is over at once.
    TGWaySystem idle;
    EXPECT_TRUE(idle.GetNextPosition(position, &direction, 10.0f));
}

// A step that is not a number, 0 or less leaves the position; one of the
// rest of the way or more (infinity too) lands on the goal; the position
// stays finite. The shortest step that moves is twice the spacing of
// doubles at the walk's largest coordinate over the share of the axis
// moved most along.
TEST_F(WaySystemTest, StepsThatAreNotFiniteOrNotForward)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct TCase
    {
        float step;
        wxRealPoint after;
        bool finished;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), {100, 50}, false},
        {0.0f, {100, 50}, false},
        {-10.0f, {100, 50}, false},
        {-inf, {100, 50}, false},
        {inf, {130, 90}, true},
        {std::numeric_limits<float>::max(), {130, 90}, true},
        {50.0f, {130, 90}, true},
        {25.0f, {115, 70}, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.step);
        ways.SetDestination({130, 90});
        wxRealPoint position(100, 50);
        int direction = -1;
        EXPECT_EQ(ways.GetNextPosition(position, &direction, c.step), c.finished);
        EXPECT_DOUBLE_EQ(position.x, c.after.x);
        EXPECT_DOUBLE_EQ(position.y, c.after.y);
    }

    // (30, 40) to go, 4/5 of the step on y, 130 the largest coordinate:
    // twice its spacing of doubles, 2^-45, over 4/5.
    ways.SetDestination({130, 90});
    EXPECT_DOUBLE_EQ(ways.GetShortestStep(wxRealPoint(100, 50)), 2.0 * std::ldexp(1.0, -45) * 50.0 / 40.0);
    // Straight down from 130 to 200: the shortest step, 2^-44, moves; a
    // tenth of it is lost.
    ways.SetDestination({100, 200});
    const double shortest = ways.GetShortestStep(wxRealPoint(100, 130));
    EXPECT_DOUBLE_EQ(shortest, std::ldexp(1.0, -44));
    for (const double factor : {1.0, 0.1})
    {
        wxRealPoint position(100, 130);
        ways.GetNextPosition(position, nullptr, static_cast<float>(shortest * factor));
        EXPECT_EQ(position != wxRealPoint(100, 130), factor == 1.0) << factor;
    }
    // Standing on the goal any step gets on; a walk without a goal is over.
    EXPECT_EQ(ways.GetShortestStep(wxRealPoint(100, 200)), 0.0);
    EXPECT_EQ(TGWaySystem().GetShortestStep(wxRealPoint(100, 50)), 0.0);
}

TEST_F(WaySystemTest, SizeTableFromTheWayPoints)
{
    EXPECT_EQ(ways.GetNoLines(), 0);
    EXPECT_EQ(ways.GetCalculatedSize({0, 100}), 100);
    ways.SetNoLines(400);
    EXPECT_EQ(ways.GetNoLines(), 400);
    // The one scaling point (E, 80) sizes every line.
    EXPECT_EQ(ways.GetCalculatedSize({0, 0}), 80);
    EXPECT_EQ(ways.GetCalculatedSize({0, 399}), 80);
    TTPoint a = P(A);
    a.SetValue(Fld::PointSize, 40, eSendEventNever);
    EXPECT_EQ(ways.GetCalculatedSize({0, 200}), 80); // not rebuilt by itself
    ways.UpdateSizeSystem();
    EXPECT_EQ(ways.GetCalculatedSize({0, 60}), 80);
    EXPECT_EQ(ways.GetCalculatedSize({0, 200}), 40);
}

// A way of total length 0 (the target at the start point's position) is
// kept: the search does not take a later, longer way for a better one.
TEST_F(WaySystemTest, AWayOfLengthZeroIsKept)
{
    const wayfixture::TBuiltWaySystem same = wayfixture::MakeWaySystem(
        *game, wayfixture::BoxBorder({{0, 0, 100, 100}}),
        {{{10, 10}, -1, {1, 2}}, {{10, 10}, -1, {}}, {{50, 50}, -1, {1}}});
    ASSERT_TRUE(ways.FindWay(same.points[0], same.points[1]));
    ASSERT_EQ(ways.GetWay().size(), 2u);
    EXPECT_EQ(ways.GetWay()[1], same.points[1]);
    // Started at -1 as described, the search forgets it for the detour.
    literalway::TLiteralWaySearch literal;
    EXPECT_EQ(literal.Search(same.points[0], same.points[1], -1).size(), 3u);
    EXPECT_EQ(literal.Search(same.points[0], same.points[1], 0).size(), 2u);
}

// Sixty points at one position, each related to every other, and the way
// out only from point 1: every order of the cluster is a shortest way, so
// the described search, which keeps looking for a strictly shorter one,
// would try them all. The search here takes the first in its order at once.
TEST_F(WaySystemTest, ManyPointsAtOnePositionCostNoSearchThroughTheirOrders)
{
    constexpr int kCluster = 60;
    std::vector<TPointSpec> specs(kCluster + 1);
    for (int i = 0; i < kCluster; ++i)
    {
        specs[static_cast<size_t>(i)].position = wxPoint(50, 50);
        for (int to = 0; to < kCluster; ++to)
        {
            if (to != i)
                specs[static_cast<size_t>(i)].relations.push_back(i == 0 ? kCluster - to : to);
        }
    }
    specs[1].relations.push_back(kCluster);
    specs[kCluster].position = wxPoint(90, 50);
    const wayfixture::TBuiltWaySystem cluster =
        wayfixture::MakeWaySystem(*game, wayfixture::BoxBorder({{0, 0, 100, 100}}), specs);
    ASSERT_TRUE(ways.FindWay(cluster.points[0], cluster.points[kCluster]));
    const std::vector<TTPoint> expected{cluster.points[0], cluster.points[kCluster - 1], cluster.points[1],
                                        cluster.points[kCluster]};
    EXPECT_EQ(ways.GetWay(), expected);
}

// On seeded random graphs of up to 10 points the search finds the same way
// as the depth-first search word for word: positions on a coarse grid give
// many ways of equal length and relations at equal distance from the
// target; in half of the graphs points may share a position (edges of
// length 0).
TEST_F(WaySystemTest, SameWayAsTheDescribedSearchOnRandomGraphs)
{
    int compared = 0;
    int found = 0;
    for (unsigned seed = 1; seed <= 400; ++seed)
    {
        std::mt19937 random(seed);
        const int count = 2 + static_cast<int>(random() % 9);
        const bool shared = seed % 2 == 0;
        const int grid = shared ? 3 : 5;
        std::vector<TPointSpec> specs;
        std::vector<wxPoint> used;
        while (static_cast<int>(specs.size()) < count)
        {
            const wxPoint position(static_cast<int>(random() % grid) * 30, static_cast<int>(random() % grid) * 40);
            if (!shared && std::find(used.begin(), used.end(), position) != used.end())
                continue;
            used.push_back(position);
            specs.push_back({position, -1, {}});
        }
        const unsigned density = 2 + random() % 5; // in tenths
        for (TPointSpec& spec : specs)
        {
            for (int to = 0; to < count; ++to)
            {
                if (random() % 10 < density)
                    spec.relations.push_back(to);
            }
            // Now and then a relation twice.
            if (!spec.relations.empty() && random() % 8 == 0)
                spec.relations.push_back(spec.relations[random() % spec.relations.size()]);
            std::shuffle(spec.relations.begin(), spec.relations.end(), random);
        }
        const wayfixture::TBuiltWaySystem graph =
            wayfixture::MakeWaySystem(*game, wayfixture::BoxBorder({{-10, -10, 200, 200}}), specs);
        const int start = static_cast<int>(random() % static_cast<unsigned>(count));
        const int target = static_cast<int>(random() % static_cast<unsigned>(count));
        const TTPoint& from = graph.points[static_cast<size_t>(start)];
        const TTPoint& to = graph.points[static_cast<size_t>(target)];

        literalway::TLiteralWaySearch literal;
        const std::vector<TId> expected = literal.Search(from, to, shared ? 0 : -1);
        TGWaySystem fast;
        EXPECT_EQ(fast.FindWay(from, to), !expected.empty()) << "seed " << seed;
        std::vector<TId> actual;
        for (const TTPoint& point : fast.GetWay())
            actual.push_back(point.GetId());
        std::vector<std::string> a, e;
        for (const TId& id : actual)
            a.push_back(id.ToString().utf8_string());
        for (const TId& id : expected)
            e.push_back(id.ToString().utf8_string());
        EXPECT_EQ(a, e) << "seed " << seed;
        EXPECT_EQ(fast.IsConnected(from, to), literal.IsConnected(from, to)) << "seed " << seed;
        ++compared;
        found += expected.size() > 2 ? 1 : 0;
    }
    EXPECT_EQ(compared, 400);
    // Enough of the graphs need way points between start and target.
    EXPECT_GT(found, 100);
}

} // namespace
