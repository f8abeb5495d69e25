// The MAXRECTS packer: splitting, pruning, freeing with joins, the search
// heuristics and batch insertion, and a seeded property test of its free
// list against a texel map.
#include "graphicslib/maxRectsBinPack.h"
#include "rect_print.h"

#include "baselib/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace
{
using Rects = std::vector<wxRect>;

// Drives a rectangle packer in two ways and compares its free and used lists with independent
// expectations. The tables set both lists by hand, run one operation and compare the results in
// full, including their order. The random tests run long seeded sequences of placements and frees,
// then rebuild the bin texel by texel from the used list and hold the free list against that map.
// The free rectangles may overlap one another, so the checks look at what they cover together and
// at the largest sizes they offer, not at their summed area.
enum class Op
{
    Place,
    Free,
    FindBestLongSideFit
};

// One operation on a hand-set state. Both lists are given before and after, so a row also catches
// a change the operation should not have made, such as a search that alters the free list.
struct PackerCase
{
    const char* name;
    int binWidth;
    int binHeight;
    Rects freeBefore;
    Rects usedBefore;
    Op op;
    wxRect rect; // placed or freed; for a search its size is requested
    Rects freeAfter;
    Rects usedAfter;
    wxRect found; // the search result
    // True when the operation must log exactly one "not in use" warning; false means none at all,
    // so a needless warning fails the row too.
    bool warns;
};

// Writes the fields directly instead of placing rectangles one by one, so a row can start from a
// state no short sequence would give. Nothing checks that the two lists agree with each other or
// fill the bin; that is up to the row.
MaxRectsBinPack Packer(int width, int height, const Rects& free, const Rects& used)
{
    MaxRectsBinPack packer;
    packer.binWidth = width;
    packer.binHeight = height;
    packer.freeRectangles = free;
    packer.usedRectangles = used;
    return packer;
}
} // namespace

// Runs each row on a fresh packer. The list comparisons are ordered: in the first row the 10 x 10
// corner leaves the piece below, (0, 10, 100, 90), ahead of the piece to the right, (10, 0, 90,
// 100), and the reverse order would fail.
TEST(MaxRectsBinPack, PlacesFreesAndSearchesAsTabled)
{
    // An all-zero rectangle is the packer's answer for "no place found". It is also what placing
    // and freeing rows expect, since those leave the search result untouched.
    const wxRect none(0, 0, 0, 0);
    // In the long side row a 10 x 10 request leaves 10 and 2 in the 20 x 12 rectangle, and 10 and
    // 1 in both 20 x 11 ones. The long leftovers tie at 10, the short leftover 1 beats 2, and of
    // the last two the earlier in the list wins, giving (50, 0).
    const PackerCase cases[] = {
        {"placing in an empty bin splits below, then right", 100, 100, {{0, 0, 100, 100}}, {},
         Op::Place, {0, 0, 10, 10}, {{0, 10, 100, 90}, {10, 0, 90, 100}}, {{0, 0, 10, 10}}, none,
         false},
        {"of two equal free rectangles after a split the later stays", 100, 100,
         {{0, 0, 10, 10}, {50, 0, 10, 10}, {0, 0, 10, 20}}, {}, Op::Place, {0, 10, 10, 10},
         {{50, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 10, 10, 10}}, none, false},
        {"a placement that touches no free rectangle only prunes", 100, 100,
         {{0, 0, 30, 30}, {0, 0, 10, 10}}, {}, Op::Place, {60, 60, 5, 5}, {{0, 0, 30, 30}},
         {{60, 60, 5, 5}}, none, false},
        {"freeing below a free rectangle of the same x and width joins them", 10, 20,
         {{0, 0, 10, 10}}, {{0, 10, 10, 10}}, Op::Free, {0, 10, 10, 10}, {{0, 0, 10, 20}}, {}, none,
         false},
        {"freeing beside a free rectangle of the same height joins them", 30, 10,
         {{10, 0, 20, 10}}, {{0, 0, 10, 10}}, Op::Free, {0, 0, 10, 10}, {{0, 0, 30, 10}}, {}, none,
         false},
        {"freeing the last used rectangle makes the split bin whole again", 100, 100,
         {{0, 10, 100, 90}, {10, 0, 90, 100}}, {{0, 0, 10, 10}}, Op::Free, {0, 0, 10, 10},
         {{0, 0, 100, 100}}, {}, none, false},
        {"freeing on an empty used list changes nothing", 20, 10, {{0, 0, 10, 10}}, {}, Op::Free,
         {10, 0, 10, 10}, {{0, 0, 10, 10}}, {}, none, true},
        {"freeing a never placed rectangle changes nothing", 100, 100,
         {{0, 10, 100, 90}, {10, 0, 90, 100}}, {{0, 0, 10, 10}}, Op::Free, {50, 50, 10, 10},
         {{0, 10, 100, 90}, {10, 0, 90, 100}}, {{0, 0, 10, 10}}, none, true},
        {"best long side fit: equal long leftovers, the smaller short one wins", 100, 100,
         {{0, 0, 20, 12}, {50, 0, 20, 11}, {0, 50, 20, 11}}, {}, Op::FindBestLongSideFit,
         {0, 0, 10, 10}, {{0, 0, 20, 12}, {50, 0, 20, 11}, {0, 50, 20, 11}}, {}, {50, 0, 10, 10},
         false},
        {"best long side fit: nothing fits", 100, 100, {{0, 0, 20, 12}}, {},
         Op::FindBestLongSideFit, {0, 0, 30, 10}, {{0, 0, 20, 12}}, {}, none, false},
    };
    for (const PackerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MaxRectsBinPack packer = Packer(c.binWidth, c.binHeight, c.freeBefore, c.usedBefore);
        // Must exist before the operation runs, because the warning count below is read from what
        // it captured.
        TLogCapture log;
        wxRect found = none;
        switch (c.op)
        {
        case Op::Place:
            packer.PlaceRect(c.rect);
            break;
        case Op::Free:
            packer.FreeRect(c.rect);
            break;
        case Op::FindBestLongSideFit:
        {
            // Outputs the search requires. They are not compared here; the heuristics table checks
            // scores through ScoreRect.
            int bestShort = 0;
            int bestLong = 0;
            found = packer.FindPositionForNewNodeBestLongSideFit(c.rect.width, c.rect.height,
                                                                  bestShort, bestLong);
            break;
        }
        }
        EXPECT_EQ(packer.freeRectangles, c.freeAfter);
        EXPECT_EQ(packer.usedRectangles, c.usedAfter);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(log.Count(eLogWarning, "is not in use in this packer"), c.warns ? 1 : 0);
    }
}

// With both lists empty there is no free space to search, so an insert fails even in a 64 x 64
// bin. Space comes back by way of a free, and a free needs its rectangle on the used list.
TEST(MaxRectsBinPack, ClearedPackerFindsNothingUntilSpaceIsFreed)
{
    MaxRectsBinPack packer(64, 64);
    packer.PlaceRect(wxRect(0, 0, 8, 8));
    packer.Clear();
    EXPECT_TRUE(packer.freeRectangles.empty());
    EXPECT_TRUE(packer.usedRectangles.empty());
    EXPECT_EQ(packer.Insert(4, 4, MaxRectsBinPack::RectBestLongSideFit), wxRect(0, 0, 0, 0));

    // PlaceRect records the rectangle without asking whether free space covers it. That is what
    // lets the following FreeRect find it in use and turn it into the sole free rectangle, which
    // then takes a 4 x 4 insert exactly.
    packer.PlaceRect(wxRect(8, 8, 4, 4));
    EXPECT_TRUE(packer.freeRectangles.empty());
    packer.FreeRect(wxRect(8, 8, 4, 4));
    EXPECT_EQ(packer.freeRectangles, Rects{wxRect(8, 8, 4, 4)});
    EXPECT_EQ(packer.Insert(4, 4, MaxRectsBinPack::RectBestLongSideFit), wxRect(8, 8, 4, 4));
}

// Checks the chosen position and both scores for each heuristic. Lower scores win, with the second
// deciding when the first ties, and each free list holds a tempting rectangle that must lose.
TEST(MaxRectsBinPack, HeuristicsChooseAndScoreAsTabled)
{
    struct HeuristicCase
    {
        const char* name;
        MaxRectsBinPack::FreeRectChoiceHeuristic method;
        bool rotations;
        Rects free;
        // Filled in the contact point row alone, where touching a used neighbour adds to the
        // score.
        Rects used;
        int width, height;
        wxRect node;
        // Their meaning depends on the method: short then long leftover, long then short, area
        // left then short leftover, or bottom edge then x. Contact length is negated so that more
        // contact scores lower, and its second score stays at INT_MAX.
        int score1, score2;
    };
    // The contact row puts 20 x 20 at (0, 80): 20 along the left bin edge, 20 along the bottom and
    // 20 against the used rectangle at x = 20 give -60, against -40 for the top left corner. In
    // the area row 30 x 30 and 45 x 20 both leave 900 - 400 = 500, and the second wins with a
    // short leftover of 0 against 10.
    const HeuristicCase cases[] = {
        {"short side: equal short leftovers, the smaller long one", MaxRectsBinPack::RectBestShortSideFit,
         false, {{0, 0, 30, 25}, {40, 0, 22, 40}, {0, 50, 22, 30}}, {}, 20, 20, {0, 50, 20, 20}, 2, 10},
        {"long side: equal in both leftovers, the first", MaxRectsBinPack::RectBestLongSideFit, false,
         {{0, 0, 30, 30}, {40, 0, 25, 30}, {70, 0, 25, 30}}, {}, 20, 20, {40, 0, 20, 20}, 10, 5},
        {"area: equal area left, the smaller short leftover", MaxRectsBinPack::RectBestAreaFit, false,
         {{0, 0, 30, 30}, {50, 0, 45, 20}, {0, 50, 20, 50}}, {}, 20, 20, {50, 0, 20, 20}, 500, 0},
        {"bottom-left: equal bottom edges, the leftmost", MaxRectsBinPack::RectBottomLeft, false,
         {{0, 30, 50, 50}, {60, 10, 30, 30}, {40, 10, 20, 60}}, {}, 20, 20, {40, 10, 20, 20}, 30, 40},
        {"contact point: bin corner and a used neighbour", MaxRectsBinPack::RectContactPointRule, false,
         {{0, 0, 30, 30}, {50, 0, 50, 50}, {0, 80, 20, 20}}, {{20, 80, 30, 20}}, 20, 20,
         {0, 80, 20, 20}, -60, INT_MAX},
        {"rotation: only the swapped size fits", MaxRectsBinPack::RectBestLongSideFit, true,
         {{0, 0, 10, 30}}, {}, 30, 10, {0, 0, 10, 30}, 0, 0},
        {"nothing fits: largest scores", MaxRectsBinPack::RectBestAreaFit, false, {{0, 0, 10, 30}},
         {}, 30, 10, {0, 0, 0, 0}, INT_MAX, INT_MAX},
    };
    for (const HeuristicCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MaxRectsBinPack packer = Packer(100, 100, c.free, c.used);
        packer.allowRotations = c.rotations;
        // Starting at 0 shows that the search writes both scores even when nothing fits, as the
        // last row expects INT_MAX in each.
        int score1 = 0;
        int score2 = 0;
        EXPECT_EQ(packer.ScoreRect(c.width, c.height, c.method, score1, score2), c.node);
        EXPECT_EQ(score1, c.score1);
        EXPECT_EQ(score2, c.score2);
        EXPECT_EQ(packer.freeRectangles, c.free) << "a search changes nothing";
    }
}

// The batch picks the best score among the remaining rectangles each round, not the list order.
// The first round has short leftovers 40, 0 and 50, so 100 x 40 goes first; in the 100 x 60 that
// remains, 60 x 60 leaves 0 and beats 50 x 50 with 10.
TEST(MaxRectsBinPack, BatchInsertPlacesBestScoringFirstUntilNoneFits)
{
    MaxRectsBinPack packer(100, 100);
    Rects rects = {{0, 0, 60, 60}, {0, 0, 100, 40}, {0, 0, 50, 50}};
    // A stale entry, which the batch insert must drop: the output list holds the new placements
    // alone.
    Rects placed = {{1, 2, 3, 4}};
    packer.Insert(rects, placed, MaxRectsBinPack::RectBestShortSideFit);

    EXPECT_EQ(placed, (Rects{{0, 0, 100, 40}, {0, 40, 60, 60}}));
    // What could not be placed stays in the input list. The last free space is 40 wide, too narrow
    // for 50 x 50.
    EXPECT_EQ(rects, Rects{wxRect(0, 0, 50, 50)});
    EXPECT_EQ(packer.usedRectangles, placed);
    EXPECT_EQ(packer.FindGreatestRect(), wxRect(60, 40, 40, 60));
    // 100 * 40 + 60 * 60 = 7600 used texels of 10000.
    EXPECT_FLOAT_EQ(packer.Occupancy(), 0.76f);

    // A packer given no bin size must still answer with zeros; an occupancy computed as 0 / 0
    // would be NaN and fail the comparison below.
    EXPECT_EQ(MaxRectsBinPack().FindGreatestRect(), wxRect(0, 0, 0, 0));
    EXPECT_EQ(MaxRectsBinPack().Occupancy(), 0.0f);
}

namespace
{
// Checks the packer against a texel map of its bin: used rectangles lie in
// the bin and never share a texel, free rectangles lie in the bin and cover
// exactly the texels no used rectangle covers.
::testing::AssertionResult FreeSpaceMatchesTexels(const MaxRectsBinPack& packer)
{
    const int w = packer.binWidth;
    const int h = packer.binHeight;
    // Counts per texel, so that a second used rectangle on the same texel shows up. The free map
    // below needs just a flag, because free rectangles may overlap.
    std::vector<int> used(static_cast<size_t>(w * h), 0);
    std::vector<char> free(static_cast<size_t>(w * h), 0);
    // Has to pass before a rectangle is drawn into a map, since the loops index y * w + x without
    // a check of their own.
    auto inBin = [&](const wxRect& r) {
        return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= w &&
               r.y + r.height <= h;
    };
    for (const wxRect& r : packer.usedRectangles)
    {
        if (!inBin(r))
            return ::testing::AssertionFailure() << "used rectangle outside the bin";
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                if (++used[static_cast<size_t>(y * w + x)] > 1)
                    return ::testing::AssertionFailure() << "texel " << x << "," << y << " used twice";
    }
    for (const wxRect& r : packer.freeRectangles)
    {
        if (!inBin(r))
            return ::testing::AssertionFailure() << "free rectangle outside the bin";
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                free[static_cast<size_t>(y * w + x)] = 1;
    }
    for (int i = 0; i < w * h; ++i)
    {
        // Equal flags are the error in both directions: both set means a texel is free and used,
        // both clear means space was lost.
        if ((used[static_cast<size_t>(i)] != 0) == (free[static_cast<size_t>(i)] != 0))
            return ::testing::AssertionFailure()
                   << "texel " << i % w << "," << i / w << (free[static_cast<size_t>(i)] ? " free and used" : " neither free nor used");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult NoFreeRectangleInsideAnother(const MaxRectsBinPack& packer)
{
    // Containment is one-way, so both orders of a pair are tried. A contained rectangle adds no
    // space and merely lengthens later searches.
    const Rects& free = packer.freeRectangles;
    for (size_t i = 0; i < free.size(); ++i)
        for (size_t j = 0; j < free.size(); ++j)
            if (i != j && IsContainedIn(free[i], free[j]))
                return ::testing::AssertionFailure() << "free rectangle " << i << " lies inside " << j;
    return ::testing::AssertionSuccess();
}
} // namespace

// Mixes placements and frees in a 64 x 64 bin and checks the lists after each successful step,
// once without and once with rotation.
TEST(MaxRectsBinPack, RandomPlacementsAndFreesKeepTheFreeListExact)
{
    for (const bool rotations : {false, true})
    {
        SCOPED_TRACE(rotations ? "with rotation" : "without rotation");
        // Fixed seeds repeat the same sequence on each run, so a reported step number can be
        // reached again. Remainders of the raw generator output are used because the standard
        // distributions may differ between libraries.
        std::mt19937 random(rotations ? 20240611u : 7u);
        MaxRectsBinPack packer(64, 64, rotations);
        int placed = 0;
        int freed = 0;
        for (int step = 0; step < 4000; ++step)
        {
            // The test for an empty used list comes first, which also keeps the remainder by its
            // size in the other branch from dividing by zero.
            const bool place = packer.usedRectangles.empty() || random() % 100 < 55;
            if (place)
            {
                const int w = 1 + static_cast<int>(random() % 20);
                const int h = 1 + static_cast<int>(random() % 20);
                wxRect node;
                if (random() % 2 == 0)
                {
                    // The atlas's way: best long side fit, then PlaceRect.
                    int bestShort = 0;
                    int bestLong = 0;
                    node = packer.FindPositionForNewNodeBestLongSideFit(w, h, bestShort, bestLong);
                    if (node.width != 0)
                        packer.PlaceRect(node);
                }
                else
                {
                    // Gives 0 to 4, so the cast relies on the five heuristics being numbered that
                    // way.
                    const auto method =
                        static_cast<MaxRectsBinPack::FreeRectChoiceHeuristic>(random() % 5);
                    node = packer.Insert(w, h, method);
                }
                // A full or fragmented bin may refuse the request. Such a step is not counted and
                // skips the checks.
                if (node.width == 0)
                    continue;
                ++placed;
                ASSERT_TRUE(NoFreeRectangleInsideAnother(packer)) << "step " << step;
            }
            else
            {
                const size_t index = random() % packer.usedRectangles.size();
                packer.FreeRect(packer.usedRectangles[index]);
                ++freed;
            }
            ASSERT_TRUE(FreeSpaceMatchesTexels(packer)) << "step " << step;
        }
        // Enough of both to have filled and fragmented the bin.
        EXPECT_GT(placed, 1000);
        // About 45 percent of 4000 steps, some 1800, try to free.
        EXPECT_GT(freed, 1000);
    }
}

namespace
{
// For each width 1..binWidth, the tallest rectangle of that width the free
// list offers (0 when none).
std::vector<int> TallestFreeByWidth(const MaxRectsBinPack& packer)
{
    // Indexed by width, with entry 0 unused. Free rectangles of 10 x 5 and 4 x 20 give 20 for
    // widths 1 to 4 and 5 for widths 5 to 10.
    std::vector<int> tallest(static_cast<size_t>(packer.binWidth) + 1, 0);
    for (const wxRect& r : packer.freeRectangles)
        for (int w = 1; w <= std::min(r.width, packer.binWidth); ++w)
            tallest[static_cast<size_t>(w)] = std::max(tallest[static_cast<size_t>(w)], r.height);
    return tallest;
}

// The same from the used rectangles alone: every position of the bin and
// every width, the height the texels free below that row allow.
std::vector<int> TallestPlaceableByWidth(const MaxRectsBinPack& packer)
{
    const int w = packer.binWidth;
    const int h = packer.binHeight;
    std::vector<char> used(static_cast<size_t>(w * h), 0);
    for (const wxRect& r : packer.usedRectangles)
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                used[static_cast<size_t>(y * w + x)] = 1;
    // freeBelow[y][x]: free texels from (x, y) downwards.
    std::vector<int> freeBelow(static_cast<size_t>(w * h), 0);
    // Runs from the bottom row up, because each texel adds one to the value of the texel below it.
    // Used texels keep 0.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            if (!used[static_cast<size_t>(y * w + x)])
                freeBelow[static_cast<size_t>(y * w + x)] =
                    1 + (y + 1 < h ? freeBelow[static_cast<size_t>((y + 1) * w + x)] : 0);
    std::vector<int> tallest(static_cast<size_t>(w) + 1, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Widening to the right can only lower the height, which is the smallest column so
            // far: columns of 5, 3 and 4 free texels allow heights 5, 3 and 3 for widths 1 to 3.
            // At 0 no wider rectangle can start here, so the loop stops.
            int height = INT_MAX;
            for (int width = 1; x + width <= w; ++width)
            {
                height = std::min(height, freeBelow[static_cast<size_t>(y * w + x + width - 1)]);
                if (height == 0)
                    break;
                tallest[static_cast<size_t>(width)] =
                    std::max(tallest[static_cast<size_t>(width)], height);
            }
        }
    return tallest;
}
} // namespace

// After every free, a rectangle of any size fits the free list exactly
// when some place of the bin holds it clear of the used rectangles: the
// free leaves no free space out of the rectangles a search can find.
TEST(MaxRectsBinPack, AfterEveryFreeWhatFitsIsWhatTheUsedRectanglesLeave)
{
    struct FitCase
    {
        unsigned seed;
        int binWidth;
        int binHeight;
        int largestSide; // of a placed rectangle
        bool rotations;
    };
    const FitCase cases[] = {
        {1u, 16, 16, 6, false},   {2u, 24, 20, 8, false}, {3u, 32, 32, 10, false},
        {4u, 32, 24, 12, true},   {5u, 40, 40, 9, false}, {6u, 20, 40, 7, true},
        {7u, 32, 32, 5, false},   {8u, 48, 32, 14, false},
    };
    for (const FitCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed << ", bin " << c.binWidth << " x "
                                          << c.binHeight);
        std::mt19937 random(c.seed);
        MaxRectsBinPack packer(c.binWidth, c.binHeight, c.rotations);
        int freed = 0;
        for (int step = 0; step < 1200; ++step)
        {
            if (packer.usedRectangles.empty() || random() % 100 < 55)
            {
                const int w = 1 + static_cast<int>(random() % static_cast<unsigned>(c.largestSide));
                const int h = 1 + static_cast<int>(random() % static_cast<unsigned>(c.largestSide));
                const auto method =
                    static_cast<MaxRectsBinPack::FreeRectChoiceHeuristic>(random() % 5);
                // The result is not needed: a refused insert is simply a step without effect, and
                // the checks run after frees.
                packer.Insert(w, h, method);
                continue;
            }
            const size_t index = random() % packer.usedRectangles.size();
            packer.FreeRect(packer.usedRectangles[index]);
            ++freed;
            // Covering the right texels is not enough. Two stacked 10 x 10 free rectangles cover a
            // 10 x 20 space, yet a search for 10 x 20 would fail; comparing the tallest height for
            // each width exposes such a missing join.
            ASSERT_EQ(TallestFreeByWidth(packer), TallestPlaceableByWidth(packer))
                << "step " << step << ", free " << freed;
            ASSERT_TRUE(NoFreeRectangleInsideAnother(packer)) << "step " << step;
            ASSERT_TRUE(FreeSpaceMatchesTexels(packer)) << "step " << step;
        }
        // 45 percent of 1200 steps is about 540 frees, so 400 leaves room for chance.
        EXPECT_GT(freed, 400);
    }
}
