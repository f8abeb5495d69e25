// The view's geometry on a plain paint control: which scroll direction a
// walking or standing character starts or keeps, the steps after it and
// towards a target, and the walking sound's balance across the view.
#include "qsplayer/control/gameControlScroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

namespace
{
using namespace gamescroll;

// A view of `visible` over a worktop of `worktop`, scrolled to `at`.
TPaintControl ViewAt(const wxSize& worktop, const wxSize& visible, const wxPoint& at)
{
    TPaintControl control;
    control.InitControl(worktop.x, worktop.y);
    control.SetVisibleSize(visible.x, visible.y);
    control.AdjustWindowHorizontal(static_cast<float>(at.x));
    control.AdjustWindowVertical(static_cast<float>(at.y));
    return control;
}

TScrollSubject At(const wxPoint& position, bool walking = false, int direction = 0)
{
    TScrollSubject subject;
    subject.position = position;
    subject.walking = walking;
    subject.direction = direction;
    return subject;
}

TEST(GameScroll, WalkingDirectionDecidesWhichScrollStartsOrStays)
{
    // Horizontal: a 1280 wide worktop seen 640 wide. Right: view at 0, the
    // character beyond its right edge; left: view at 640, the character
    // left of it. Vertical likewise on a 960 high worktop.
    const TPaintControl atLeft = ViewAt({1280, 960}, {640, 480}, {0, 0});
    const TPaintControl atRight = ViewAt({1280, 960}, {640, 480}, {640, 480});
    const TScrollView left = TScrollView::Of(atLeft);
    const TScrollView right = TScrollView::Of(atRight);
    struct TCase
    {
        bool walking;
        int direction;
        bool startRight, keepRight, startLeft, keepLeft;
        bool startUp, keepUp, startDown, keepDown;
    } cases[] = {
        {false, 180, true, true, true, true, true, true, true, true},
        {true, 0, true, true, false, false, true, true, false, true},
        {true, 90, true, true, true, true, true, true, false, false},
        {true, 91, false, false, true, true, true, true, false, false},
        {true, 179, false, false, true, true, true, true, false, false},
        {true, 180, false, false, true, true, true, true, true, true},
        {true, 181, false, false, true, true, false, false, true, true},
        {true, 269, false, false, true, true, false, false, true, true},
        {true, 270, true, true, true, true, false, false, true, true},
        {true, 359, true, true, false, false, false, false, true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.walking ? "walking " : "standing ") + std::to_string(c.direction));
        EXPECT_EQ(HorizontalDirection(0, left, At({700, 100}, c.walking, c.direction), 0), c.startRight ? 2 : 0);
        EXPECT_EQ(HorizontalDirection(2, left, At({700, 100}, c.walking, c.direction), 0), c.keepRight ? 2 : 0);
        EXPECT_EQ(HorizontalDirection(0, right, At({600, 700}, c.walking, c.direction), 0), c.startLeft ? 1 : 0);
        EXPECT_EQ(HorizontalDirection(1, right, At({600, 700}, c.walking, c.direction), 0), c.keepLeft ? 1 : 0);
        EXPECT_EQ(VerticalDirection(0, right, At({900, 400}, c.walking, c.direction), 0), c.startUp ? 3 : 0);
        EXPECT_EQ(VerticalDirection(3, right, At({900, 400}, c.walking, c.direction), 0), c.keepUp ? 3 : 0);
        EXPECT_EQ(VerticalDirection(0, left, At({100, 500}, c.walking, c.direction), 0), c.startDown ? 4 : 0);
        EXPECT_EQ(VerticalDirection(4, left, At({100, 500}, c.walking, c.direction), 0), c.keepDown ? 4 : 0);
    }
}

TEST(GameScroll, AnEdgeWhoseRuleDoesNotHoldLeavesTheOtherEdgeToTest)
{
    // A view in the middle of the worktop and a distance that puts the
    // subject beyond both edges of each axis: walking away from the first
    // edge tested (right, top) starts the scroll at the other one.
    const TPaintControl middle = ViewAt({1280, 960}, {640, 480}, {300, 200});
    const TScrollView view = TScrollView::Of(middle);
    const int beyondBoth = 2000;
    struct TCase
    {
        bool walking;
        int direction;
        int horizontal, vertical;
    } cases[] = {
        {false, 0, 2, 3},  {true, 0, 2, 3},   {true, 90, 2, 3},   {true, 180, 1, 3},
        {true, 200, 1, 4}, {true, 270, 2, 4}, {true, 359, 2, 4},  {true, 135, 1, 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.walking ? "walking " : "standing ") + std::to_string(c.direction));
        const TScrollSubject subject = At({600, 400}, c.walking, c.direction);
        EXPECT_EQ(HorizontalDirection(0, view, subject, beyondBoth), c.horizontal);
        EXPECT_EQ(VerticalDirection(0, view, subject, beyondBoth), c.vertical);
    }
}

TEST(GameScroll, TheSpriteRectangleAndTheDistanceDecideWhenFollowingStarts)
{
    const TPaintControl control = ViewAt({1280, 960}, {640, 480}, {0, 0});
    const TScrollView view = TScrollView::Of(control);
    // The position alone: 601 + 40 - 1 is the view's last column plus one
    // (640), not beyond the visible width; 602 is.
    EXPECT_EQ(HorizontalDirection(0, view, At({601, 100}), 40), 0);
    EXPECT_EQ(HorizontalDirection(0, view, At({602, 100}), 40), 2);
    // A sprite reaching past the edge starts it while the position is at
    // 500.
    TScrollSubject sprite = At({500, 100});
    sprite.spriteRect = wxRect(560, 50, 82, 60);
    EXPECT_EQ(HorizontalDirection(0, view, sprite, 0), 2);
    // An empty rectangle (no picture) is the position alone.
    sprite.spriteRect = wxRect(900, 50, 0, 60);
    EXPECT_EQ(HorizontalDirection(0, view, sprite, 0), 0);
    // A distance of INT_MAX: every character lies beyond both edges; the
    // sums do not overflow.
    EXPECT_EQ(HorizontalDirection(0, view, At({0, 0}), INT_MAX), 2);
    const TPaintControl middle = ViewAt({1280, 960}, {640, 480}, {300, 200});
    EXPECT_EQ(VerticalDirection(0, TScrollView::Of(middle), At({INT_MAX, INT_MAX}), INT_MAX), 3);
}

TEST(GameScroll, FollowingMovesWhileTheCharacterIsPastTheMiddle)
{
    TPaintControl control = ViewAt({1280, 960}, {640, 480}, {0, 0});
    int horizontal = 2;
    int vertical = 0;
    // 321 + 320 > 640: one step right.
    EXPECT_TRUE(FollowStep(control, At({321, 100}), horizontal, vertical, 12.5));
    EXPECT_DOUBLE_EQ(control.GetFloatScrollPos().x, 12.5);
    EXPECT_EQ(horizontal, 2);
    // 332 + 320 - 12.5 is no longer past 640: the direction ends.
    EXPECT_FALSE(FollowStep(control, At({332, 100}), horizontal, vertical, 12.5));
    EXPECT_EQ(horizontal, 0);
    // At the right end of the worktop nothing is left to scroll.
    TPaintControl end = ViewAt({1280, 960}, {640, 480}, {640, 0});
    horizontal = 2;
    EXPECT_FALSE(FollowStep(end, At({1270, 100}), horizontal, vertical, 5));
    EXPECT_EQ(horizontal, 0);
    // Vertically the sprite's centre counts: (2 * 300 + 101 - 1) / 2 = 350.
    TPaintControl low = ViewAt({1280, 960}, {640, 480}, {0, 100});
    TScrollSubject sprite = At({100, 900});
    sprite.spriteRect = wxRect(80, 300, 40, 101);
    horizontal = 0;
    vertical = 3;
    EXPECT_FALSE(FollowStep(low, sprite, horizontal, vertical, 5));
    EXPECT_EQ(vertical, 0);
    sprite.spriteRect.y = 0;
    vertical = 3;
    EXPECT_TRUE(FollowStep(low, sprite, horizontal, vertical, 5));
    EXPECT_DOUBLE_EQ(low.GetFloatScrollPos().y, 95);
}

TEST(GameScroll, ScrollingToATargetStopsExactlyOnIt)
{
    struct TCase
    {
        int from, target;
        int moves; // steps before the one that lands
    } cases[] = {{0, 100, 3}, {300, 100, 6}, {100, 100, 0}, {0, 5000, 22}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.target));
        TPaintControl control = ViewAt({1280, 960}, {640, 480}, {c.from, 0});
        int moves = 0;
        while (TargetStep(control, wxPoint(c.target, 0), 30.0) && moves < 100)
            ++moves;
        EXPECT_EQ(moves, c.moves);
        // Beyond the worktop the view stops at its end.
        EXPECT_EQ(control.GetScrollPos().x, std::min(c.target, 640));
        EXPECT_FALSE(TargetStep(control, wxPoint(c.target, 0), 30.0));
    }
}

TEST(GameScroll, AScrollAreaThatEndsBeforeTheTargetReachesIt)
{
    // The worktop is 1280 wide but only 0..800 may be scrolled over: the
    // view stops at 160 and the target counts as reached there (the last
    // step that moved it was cut short by the area's edge).
    TPaintControl control;
    control.SetVisibleSize(640, 480);
    control.SetWorktopArea(wxRect(0, 0, 800, 480), 1280, 480);
    int moves = 0;
    while (TargetStep(control, wxPoint(1000, 0), 50.0) && moves < 100)
        ++moves;
    EXPECT_EQ(moves, 4);
    EXPECT_EQ(control.GetScrollPos().x, 160);
    // Before time has passed (step 0) the target is not reached yet.
    TPaintControl waiting = ViewAt({1280, 960}, {640, 480}, {0, 0});
    EXPECT_TRUE(TargetStep(waiting, wxPoint(100, 0), 0.0));
}

TEST(GameScroll, HalvesRoundDownAndWideValuesSaturate)
{
    EXPECT_EQ(FloorHalf(-3), -2);
    EXPECT_EQ(FloorHalf(-4), -2);
    EXPECT_EQ(FloorHalf(3), 1);
    EXPECT_EQ(ClampToInt(int64_t{INT_MAX} + 5), INT_MAX);
    EXPECT_EQ(ClampToInt(int64_t{INT_MIN} - 5), INT_MIN);
}

TEST(GameScroll, WalkingSoundBalanceRunsAcrossTheView)
{
    struct TCase
    {
        int64_t x;
        int width;
        int balance;
    } cases[] = {{0, 640, -100}, {320, 640, 0}, {640, 640, 100}, {-50, 640, -100}, {5000, 640, 100},
                 {161, 640, -49}, {100, 0, 0},   {100, -20, 0},   {INT_MAX, INT_MAX, 100}};
    for (const TCase& c : cases)
        EXPECT_EQ(WalkingSoundBalance(c.x, c.width), c.balance) << c.x << " of " << c.width;
}

} // namespace
