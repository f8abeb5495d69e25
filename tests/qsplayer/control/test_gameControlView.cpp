// The game control's view over the running scene: following the scroll
// character, scrolling to a target, centring, the conditions under which
// nothing moves, and the placing of the interfaces around the scene area.
#include "gameFixture.h"
#include "support/changeCounter.h"

#include "datastruct/datagrp.h"
#include "qsplayer/control/gameControlEvth.h"
#include "qsplayer/objects/interfaceEvth.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
using gametest::GameTest;

// The master control's edge-scrolling flag and the scroll character, as
// edge scrolling and a change of the scroll character would set them.
struct TControlAccess : THGameControl
{
    static void SetScrolling(TGameControl& control, bool scrolling)
    {
        control.*(&TControlAccess::m_scrolling) = scrolling;
    }
    static void SetScrollCharacter(TGameControl& control, TGCharacter* character)
    {
        control.*(&TControlAccess::m_pScrollCharacter) = character;
    }
};

class GameView : public GameTest
{
protected:
    // The hero at (100, 300) on a 1280 x 960 scene seen 640 x 480, the
    // view at (0, 0), scrolling at 0.125 px/ms; the first view step has
    // started its stopwatch.
    void SetUp() override
    {
        Hero(wxPoint(100, 300));
        Start();
        Control().SetScrollSpeed(0.125f);
        Control().MoveScene();
    }
    // One view step `ms` after the previous one.
    bool Step(int64_t ms)
    {
        game.clock.Advance(ms);
        return Control().MoveScene();
    }
    void ScrollTo(const wxPoint& target)
    {
        Game().SetValue(Fld::GameScrollToPoint, target, eSendEventNever);
        Game().SetValue(Fld::GameScrollTo, true, eSendEventNever);
    }
};

TEST_F(GameView, TheTimeSinceTheLastStepGivesTheStep)
{
    MoveHero(wxPoint(1200, 300));
    Control().MoveScene(); // the direction starts, no time has passed
    EXPECT_EQ(Game().GetInt(Fld::GameScrollDirectionHorizontal), 2);
    EXPECT_TRUE(Step(500));
    EXPECT_DOUBLE_EQ(View().x, 62.5);
    // Longer than 500 ms (a stall, a loading pause): one pixel.
    EXPECT_TRUE(Step(501));
    EXPECT_DOUBLE_EQ(View().x, 63.5);
    EXPECT_EQ(Game().GetPoint(Fld::GameScrollPosition), wxPoint(63, 0));
}

TEST_F(GameView, ScrollingToATargetEndsOnItAndRestoresEdgeScrolling)
{
    for (bool edges : {true, false})
    {
        SCOPED_TRACE(edges ? "scroll on edges" : "no edge scrolling");
        scene.SetValue(Fld::SceneScrollOnEdges, edges, eSendEventNever);
        Scene().SetIsScrollable(false);
        ScrollTo(wxPoint(300, 100));
        int steps = 0;
        while (Step(400) && steps < 20)
            ++steps;
        EXPECT_EQ(steps, 6); // 50 px a step: 50 .. 300 on x (100 on y after two)
        EXPECT_EQ(Scene().GetScrollPos(), wxPoint(300, 100));
        EXPECT_FALSE(Game().GetBool(Fld::GameScrollTo));
        EXPECT_EQ(Scene().IsScrollable(), edges);
        // And back to the left.
        ScrollTo(wxPoint(0, 0));
        while (Step(400) && steps < 40)
            ++steps;
        EXPECT_EQ(Scene().GetScrollPos(), wxPoint(0, 0));
        EXPECT_FALSE(Game().GetBool(Fld::GameScrollTo));
    }
}

// A scroll to a target at the game's scroll speed: one of 0 or less never
// gets there, so the view is set on the target at once with a warning and
// what waits on the scroll goes on; any speed above 0 scrolls.
TEST_F(GameView, AScrollSpeedThatCannotMoveSetsTheViewOnItsTarget)
{
    struct TCase
    {
        const char* name;
        int speed;  // GameScrollSpeed, pixels a second
        int frames; // of 20 ms until the scroll ends; -1: still scrolling after 600
    } cases[] = {
        {"0", 0, 1},
        {"negative", -300, 1},
        {"the most negative", INT_MIN, 1},
        {"1 pixel a second", 1, -1},
        {"the largest", INT_MAX, 1},
        {"the default", 300, 51},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.log.Clear();
        Scene().AdjustWindowHorizontal(0.0f);
        Scene().AdjustWindowVertical(0.0f);
        Game().SetValue(Fld::GameScrollSpeed, c.speed, eSendEventNever);
        Control().SetScrollSpeed(static_cast<float>(c.speed) / 1000.0f);
        ScrollTo(wxPoint(300, 100));
        int frames = 0;
        while (frames < 600 && Game().GetBool(Fld::GameScrollTo))
        {
            Step(20);
            ++frames;
        }
        const bool stopped = c.speed <= 0;
        EXPECT_EQ(game.log.Count(eLogWarning, wxString::Format("The scene cannot scroll at a speed of %d pixels a "
                                                               "second; the view is set on its target.",
                                                               c.speed)),
                  stopped ? 1 : 0);
        if (c.frames < 0)
        {
            EXPECT_TRUE(Game().GetBool(Fld::GameScrollTo));
            EXPECT_GT(View().x, 0.0);
            Game().SetValue(Fld::GameScrollTo, false, eSendEventNever);
            continue;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_FALSE(Game().GetBool(Fld::GameScrollTo));
        EXPECT_EQ(Scene().GetScrollPos(), wxPoint(300, 100));
        EXPECT_EQ(Game().GetPoint(Fld::GameScrollPosition), wxPoint(300, 100));
    }
}

TEST_F(GameView, NothingMovesUnderEachStopCondition)
{
    TQuorvellanObject menu = Make(eScenes, Game(), Fld::GameSceneLinks, "menu");
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    TQuorvellanObject other = Make(eScenes, Game(), Fld::GameSceneLinks, "other");
    struct TCase
    {
        const char* name;
        bool toTarget;
        void (*set)(GameView&, const TQuorvellanObject& menu, const TQuorvellanObject& other, bool on);
    } cases[] = {
        {"fading, to a target", true,
         [](GameView& t, const TQuorvellanObject&, const TQuorvellanObject&, bool on) {
             t.Scene().SetFadingToNewScene(on);
         }},
        {"fading, following", false,
         [](GameView& t, const TQuorvellanObject&, const TQuorvellanObject&, bool on) {
             t.Scene().SetFadingToNewScene(on);
         }},
        {"no scroll character, to a target", true,
         [](GameView& t, const TQuorvellanObject&, const TQuorvellanObject&, bool on) {
             TControlAccess::SetScrollCharacter(t.Control(), on ? nullptr : &t.HeroCharacter());
         }},
        {"no scroll character, following", false,
         [](GameView& t, const TQuorvellanObject&, const TQuorvellanObject&, bool on) {
             TControlAccess::SetScrollCharacter(t.Control(), on ? nullptr : &t.HeroCharacter());
         }},
        {"edge scrolling, following", false,
         [](GameView& t, const TQuorvellanObject&, const TQuorvellanObject&, bool on) {
             TControlAccess::SetScrolling(t.Control(), on);
         }},
        {"hero on another scene, following", false,
         [](GameView& t, const TQuorvellanObject&, const TQuorvellanObject& other, bool on) {
             t.hero.SetLink(Fld::CharacterScene, on ? other : t.scene, false);
         }},
        {"menu, to a target", true,
         [](GameView& t, const TQuorvellanObject& menu, const TQuorvellanObject&, bool on) {
             t.Scene().ShowScene(on ? menu : t.scene, false);
             t.SetWorktop(wxSize(1280, 960));
         }},
        {"follow switched off", false,
         [](GameView& t, const TQuorvellanObject&, const TQuorvellanObject&, bool on) {
             t.Game().SetValue(Fld::GameScrollCenterCharacter, !on, eSendEventNever);
         }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene().AdjustWindowHorizontal(0.0f);
        Scene().AdjustWindowVertical(0.0f);
        if (c.toTarget)
            ScrollTo(wxPoint(400, 0));
        else
        {
            Game().SetValue(Fld::GameScrollTo, false, eSendEventNever);
            Game().SetValue(Fld::GameScrollDirectionHorizontal, 2, eSendEventNever);
            MoveHero(wxPoint(1200, 300));
        }
        c.set(*this, menu, other, true);
        EXPECT_FALSE(Step(400));
        EXPECT_EQ(Scene().GetScrollPos(), wxPoint(0, 0));
        // The stopwatch restarted: the step after the condition ends is
        // only that step's time.
        c.set(*this, menu, other, false);
        EXPECT_TRUE(Step(80));
        EXPECT_EQ(Scene().GetScrollPos(), wxPoint(10, 0));
    }
}

TEST_F(GameView, CentringUsesTheHalvesRoundedDown)
{
    MoveHero(wxPoint(700, 500));
    Control().CenterScene();
    EXPECT_EQ(Scene().GetScrollPos(), wxPoint(380, 260));
    EXPECT_EQ(Game().GetPoint(Fld::GameScrollPosition), wxPoint(380, 260));
    // A visible size of -3 (interfaces wider than the game area would
    // make it so without the lower limit of 0): its half is -2.
    Scene().SetVisibleSize(-3, -3);
    MoveHero(wxPoint(100, 100));
    Control().CenterScene();
    EXPECT_DOUBLE_EQ(View().x, 102);
    EXPECT_DOUBLE_EQ(View().y, 102);
    // A hero on another scene leaves the view and the directions alone.
    Game().SetValue(Fld::GameScrollDirectionHorizontal, 1, eSendEventNever);
    TQuorvellanObject other = Make(eScenes, Game(), Fld::GameSceneLinks, "other");
    hero.SetLink(Fld::CharacterScene, other, false);
    Control().CenterScene();
    EXPECT_EQ(Game().GetInt(Fld::GameScrollDirectionHorizontal), 1);
}

TEST_F(GameView, AScrollCharacterLeavingTheViewStartsFollowingButKeepsASetDirection)
{
    MoveHero(wxPoint(900, 300));
    Game().SetValue(Fld::GameScrollDirectionHorizontal, 0, eSendEventNever);
    Control().ScrollToCharacterIfNeeded(hero);
    EXPECT_EQ(Game().GetInt(Fld::GameScrollDirectionHorizontal), 2);
    // A set direction is not cleared, even when the hero is back in view.
    MoveHero(wxPoint(300, 300));
    Game().SetValue(Fld::GameScrollDirectionHorizontal, 1, eSendEventNever);
    Control().ScrollToCharacterIfNeeded(hero);
    EXPECT_EQ(Game().GetInt(Fld::GameScrollDirectionHorizontal), 1);
    // Another character than the scroll character changes nothing.
    MoveHero(wxPoint(300, 900));
    Game().SetValue(Fld::GameScrollDirectionVertical, 0, eSendEventNever);
    Control().ScrollToCharacterIfNeeded(scene);
    EXPECT_EQ(Game().GetInt(Fld::GameScrollDirectionVertical), 0);
    Control().ScrollToCharacterIfNeeded(hero);
    EXPECT_EQ(Game().GetInt(Fld::GameScrollDirectionVertical), 4);
}

TEST_F(GameView, SkippingACutSceneJumpsToTheScrollTarget)
{
    ScrollTo(wxPoint(500, 200));
    Game().SetValue(Fld::GameScrollCenterCharacter, false, eSendEventNever);
    Control().SetOnScrollDestination();
    EXPECT_EQ(Scene().GetScrollPos(), wxPoint(500, 200));
    EXPECT_FALSE(Game().GetBool(Fld::GameScrollTo));
    // Following the hero: centred on him after the jump.
    ScrollTo(wxPoint(500, 200));
    Game().SetValue(Fld::GameScrollCenterCharacter, true, eSendEventNever);
    Control().SetOnScrollDestination();
    EXPECT_EQ(Scene().GetScrollPos(), wxPoint(0, 60));
    EXPECT_EQ(Game().GetPoint(Fld::GameScrollPosition), wxPoint(0, 60));
}

// --- interfaces ---

// A game whose hero shows the interfaces made for him; Place() starts it
// and gives every active interface a 100 x 50 picture at (30, 40).
struct TPlacement : gametest::TGameSetup
{
    TPlacement() { Hero(wxPoint(100, 300)); }
    void Place()
    {
        Start();
        for (TGInterface* interface : Control().GetActiveInterfaces())
        {
            interface->SetWorktopSize(100, 50);
            interface->SetOrigin(30, 40);
        }
        Control().AdjustInterfacesOnScreen(false, nullptr);
    }
    TQuorvellanObject Bar(int displacement, int size)
    {
        TQuorvellanObject record = Interface("bar", displacement, size, hero);
        record.SetValue(Fld::InterfaceOffset, wxPoint(-20, 470), eSendEventNever);
        return record;
    }
    // "x,y wxh": where an interface went and how much of it shows.
    std::string Placed(const TQuorvellanObject& record)
    {
        const TGInterface& interface = *Control().GetInterface(record);
        const wxPoint at = record.GetPoint(Fld::InterfacePosition);
        EXPECT_EQ(interface.GetOrigin(), at);
        return Area(at, interface.GetVisibleSize());
    }
    std::string SceneArea() { return Area(Scene().GetOrigin(), Scene().GetVisibleSize()); }
    static std::string Area(const wxPoint& at, const wxSize& size)
    {
        return std::to_string(at.x) + "," + std::to_string(at.y) + " " + std::to_string(size.x) + "x" +
               std::to_string(size.y);
    }
};

TEST(InterfacePlacement, EachDisplacementTakesItsPartOfTheArea)
{
    struct TCase
    {
        int displacement, size;
        const char* interface; // position and visible size
        const char* scene;     // origin and visible size
    } cases[] = {
        {0, 0, "0,0 100x50", "0,50 640x430"},     {0, 80, "0,0 100x50", "0,80 640x400"},
        {1, 0, "0,430 100x50", "0,0 640x430"},    {1, 80, "0,430 100x50", "0,0 640x400"},
        {2, 0, "0,0 100x50", "100,0 540x480"},    {2, 80, "0,0 100x50", "80,0 560x480"},
        {3, 0, "540,0 100x50", "0,0 540x480"},    {3, 80, "540,0 100x50", "0,0 560x480"},
        {4, 80, "-20,470 100x10", "0,0 640x480"}, {5, 80, "30,40 100x50", "0,0 640x480"},
        {9, 80, "0,0 100x50", "0,0 640x480"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.displacement) + " size " + std::to_string(c.size));
        TPlacement game;
        const TQuorvellanObject bar = game.Bar(c.displacement, c.size);
        game.Place();
        EXPECT_EQ(game.Placed(bar), c.interface);
        EXPECT_EQ(game.SceneArea(), c.scene);
    }
}

TEST(InterfacePlacement, StackedInterfacesShareTheAreaAndHiddenOnesTakeNothing)
{
    TPlacement game;
    const TQuorvellanObject top = game.Bar(0, 0);
    const TQuorvellanObject bottom = game.Bar(1, 80);
    const TQuorvellanObject left = game.Bar(2, 0);
    TQuorvellanObject hidden = game.Bar(0, 200);
    hidden.SetValue(Fld::InterfaceVisible, false, eSendEventNever);
    const TQuorvellanObject right = game.Bar(3, 0);
    game.Place();
    EXPECT_EQ(game.Placed(top), "0,0 100x50");
    EXPECT_EQ(game.Placed(bottom), "0,430 100x50");
    // Sideways parts keep y at 0: they lie under the top part.
    EXPECT_EQ(game.Placed(left), "0,0 100x50");
    EXPECT_EQ(game.Placed(right), "540,0 100x50");
    EXPECT_EQ(game.SceneArea(), "100,50 440x350");
    // Hidden interfaces (the game's switch) and a menu scene: the scene
    // gets the whole game area.
    game.Game().SetValue(Fld::GameHideInterfaces, true, eSendEventNever);
    game.Control().AdjustInterfacesOnScreen(false, nullptr);
    EXPECT_EQ(game.SceneArea(), "0,0 640x480");
    game.Game().SetValue(Fld::GameHideInterfaces, false, eSendEventNever);
    game.Control().AdjustInterfacesOnScreen(false, nullptr);
    EXPECT_EQ(game.SceneArea(), "100,50 440x350");
    TQuorvellanObject menu = game.Make(eScenes, game.Game(), Fld::GameSceneLinks, "menu");
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    game.Scene().ShowScene(menu, false);
    EXPECT_EQ(game.SceneArea(), "0,0 640x480");
}

TEST(InterfacePlacement, InterfacesLargerThanTheAreaLeaveTheSceneNothing)
{
    TPlacement game;
    const TQuorvellanObject huge = game.Bar(0, INT_MAX);
    const TQuorvellanObject under = game.Bar(1, INT_MAX);
    game.Place();
    EXPECT_EQ(game.Placed(huge), "0,0 100x50");
    // The bottom part's place is formed from sums beyond the int range.
    EXPECT_EQ(game.Placed(under), "0,430 100x50");
    EXPECT_EQ(game.SceneArea(), "0,2147483647 640x0");
    // The view stays inside the scene.
    EXPECT_EQ(game.Scene().GetScrollPos(), wxPoint(0, 0));
}

TEST(InterfacePlacement, ARelativeInterfaceAtTheMouseStaysInsideTheArea)
{
    struct TCase
    {
        wxPoint mouse;
        const char* placed;
    } cases[] = {
        {{200, 200}, "190,195 100x50"}, {{0, 200}, "0,195 100x50"},   {{639, 200}, "540,195 100x50"},
        {{200, 0}, "190,0 100x50"},     {{200, 479}, "190,430 100x50"},
    };
    TPlacement game;
    const TQuorvellanObject menu = game.Bar(5, 0);
    TQuorvellanObject record = menu;
    record.SetValue(Fld::InterfaceOffset, wxPoint(10, 5), eSendEventNever);
    game.Place();
    TGInterface* interface = game.Control().GetInterface(menu);
    for (const TCase& c : cases)
    {
        game.Control().ProcessMessage(eEvtMouseMove, c.mouse);
        game.Control().AdjustInterfacesOnScreen(true, interface);
        EXPECT_EQ(game.Placed(menu), c.placed) << c.mouse.x << "," << c.mouse.y;
    }
    // Without following the mouse it stays where it is.
    game.Control().ProcessMessage(eEvtMouseMove, wxPoint(300, 300));
    game.Control().AdjustInterfacesOnScreen(false, interface);
    EXPECT_EQ(game.Placed(menu), "190,430 100x50");
    // A given interface that is not active places nothing.
    TGInterface stranger;
    game.Control().AdjustInterfacesOnScreen(true, &stranger);
    EXPECT_EQ(game.Placed(menu), "190,430 100x50");
}

TEST(InterfacePlacement, APositionChangeIsAnnouncedOnce)
{
    TPlacement game;
    const TQuorvellanObject bar = game.Bar(1, 80);
    game.Place();
    TChangeCounter events(bar);
    game.Control().AdjustInterfacesOnScreen(false, nullptr);
    EXPECT_EQ(events.Count(Fld::InterfacePosition), 0);
    game.Control().SetWindowSize(640, 400);
    game.Control().AdjustInterfacesOnScreen(false, nullptr);
    EXPECT_EQ(events.Count(Fld::InterfacePosition), 1);
    EXPECT_EQ(game.Placed(bar), "0,350 100x50");
}

} // namespace
